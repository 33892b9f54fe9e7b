// ui_status.cpp - the status bar's state and setters (see ui_status.h).
#include "core/ui_status.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Nothing shown but the message part until the drive and tape layers say
// otherwise.
ui_status_state ui_status_initial(void)
{
    ui_status_state state{};
    // Zeroed state would give every drive part 0, the message part, so a drive reported before any
    // layout would repaint the message. The value -1 marks a drive as not shown.
    for (int &part : state.drive_part)
        part = -1;
    state.part_count = 1;
    return state;
}

ui_status_state ui_status = ui_status_initial();
const ui_status_hooks *ui_status_bar_hooks = nullptr;

void ui_status_repaint(int part)
{
    // A hidden drive passes its drive_part of -1 here, so setters can call this without checking
    // whether the drive is shown.
    if (part >= 0 && ui_status_bar_hooks != nullptr && ui_status_bar_hooks->repaint_part != nullptr)
        ui_status_bar_hooks->repaint_part(part);
}

void ui_status_relayout(void)
{
    // The parts are renumbered before the hook runs, so a bar that reads the state from its
    // relayout hook finds the new part numbers and count.
    status_bar_layout_parts();
    if (ui_status_bar_hooks != nullptr && ui_status_bar_hooks->relayout != nullptr)
        ui_status_bar_hooks->relayout();
}

bool ui_status_drive_valid(int drive)
{
    return drive >= 0 && drive < UI_STATUS_DRIVES;
}

// The file part of an image name: after the last '/' or '\' (names from a
// Windows settings file keep their backslashes).
const char *ui_status_file_part(const char *name)
{
    // A name without a separator comes back whole, and one that ends in a separator gives an empty
    // string. The result points into name and lives only as long as it does.
    const char *part = name;
    for (const char *p = name; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\')
            part = p + 1;
    }
    return part;
}

} // namespace

void ui_status_set_hooks(const ui_status_hooks *hooks)
{
    // Only the pointer is kept, so the record must outlive its use here. Nothing is repainted by
    // this call.
    ui_status_bar_hooks = hooks;
}

const ui_status_state *ui_status_get(void)
{
    return &ui_status;
}

void ui_status_reset(void)
{
    // The hooks are not part of the state, so an open bar stays connected and is laid out afresh.
    ui_status = ui_status_initial();
    ui_status_relayout();
}

int status_bar_layout_parts(void)
{
    // n is the number of the last part given out, with 0 being the message. With a tape and only
    // drive 9 in the mask, n starts at 1, drive index 1 gets part 2, drive_list[0] becomes 1 and
    // part_count is 3.
    int n = ui_status.tape_present ? 1 : 0;
    ui_status.drive_list_count = 0;
    for (int drive = 0; drive < UI_STATUS_DRIVES; drive++) {
        ui_status.drive_part[drive] = -1;
        if (!(ui_status.drive_mask & (1 << drive)))
            continue;
        n++;
        ui_status.drive_part[drive] = n;
        ui_status.drive_list[ui_status.drive_list_count++] = drive;
    }
    ui_status.part_count = n + 1;
    return ui_status.part_count;
}

void ui_status_part_edges(int width, int part_count, int *right_edges)
{
    for (int part = 0; part < part_count; part++) {
        // For width 500 and 4 parts the edges are 170, 280, 390 and 500. For width 200 the first
        // two come out negative and are set to 0, leaving 90 and 200.
        int edge = width - (part_count - 1 - part) * UI_STATUS_PART_WIDTH;
        right_edges[part] = edge > 0 ? edge : 0;
    }
}

int ui_status_drive_of_part(int part)
{
    // Undoes the numbering of the layout: with a tape, part 2 gives k = 0, while the tape's part 1
    // and the message give negative values.
    int k = part - 1 - (ui_status.tape_present ? 1 : 0);
    if (k < 0 || k >= ui_status.drive_list_count)
        return -1;
    return ui_status.drive_list[k];
}

void ui_status_format_drive(int drive, char *buffer, size_t size)
{
    double track = ui_status_drive_valid(drive) ? ui_status.drive_track[drive] : 0.0;
    snprintf(buffer, size, "%d: Track: %.1f", drive + UI_STATUS_FIRST_UNIT, track);
}

void ui_status_format_counter(char *buffer, size_t size)
{
    snprintf(buffer, size, "%03i", ui_status.tape_counter);
}

// ---- setters ---------------------------------------------------------------------

void status_bar_put_text(const char *text)
{
    if (text == nullptr)
        text = "";
    size_t length = strlen(text);
    // text[length] is the first byte dropped. If a two-byte character fills bytes 1022 and 1023,
    // the cut moves from 1023 to 1022 and the whole character goes.
    if (length > static_cast<size_t>(UI_STATUS_TEXT_MAX)) {
        length = UI_STATUS_TEXT_MAX;
        // A cut inside a UTF-8 sequence would leave half a character: the
        // cut moves back to the start of that character.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80)
            length--;
    }
    memcpy(ui_status.text, text, length);
    ui_status.text[length] = '\0';
    ui_status_repaint(UI_STATUS_TEXT_PART);
}

void ui_show_status_text(const char *text)
{
    status_bar_put_text(text);
}

void ui_set_drive_status_enabled(int drive_mask, const int *led_colors)
{
    // Bits beyond the known drives are stored, but the layout ignores them. The colour array is
    // kept by pointer and must stay valid.
    ui_status.drive_mask = drive_mask;
    ui_status.led_colors = led_colors;
    ui_status_relayout();
}

void ui_show_drive_track(int drive, int first_unit, double track)
{
    if (!ui_status_drive_valid(drive))
        return;
    // The track is stored for a hidden drive too, so it is right once the drive gets a part.
    ui_status.drive_track[drive] = track;
    ui_status_repaint(ui_status.drive_part[drive]);
}

void ui_show_drive_led(int drive, int state)
{
    if (!ui_status_drive_valid(drive))
        return;
    ui_status.drive_led[drive] = state;
    ui_status_repaint(ui_status.drive_part[drive]);
}

void ui_show_drive_image(int drive, const char *image_name)
{
    std::string text;
    if (image_name == nullptr || image_name[0] == '\0')
        text = "Detached device " + std::to_string(drive + UI_STATUS_FIRST_UNIT);
    else
        text = std::string("Attached ") + ui_status_file_part(image_name) + " to device "
               + std::to_string(drive + UI_STATUS_FIRST_UNIT);
    status_bar_put_text(text.c_str());
}

void ui_show_tape_present(int present)
{
    ui_status.tape_present = present;
    // A tape coming or going shifts each drive part by one, so repainting a single part would not
    // do.
    ui_status_relayout();
}

void ui_show_tape_motor(int motor)
{
    ui_status.tape_motor = motor;
    // Without a tape, part 1 belongs to the first shown drive, if there is one.
    if (ui_status.tape_present)
        ui_status_repaint(UI_STATUS_TAPE_PART);
}

void ui_show_tape_control(int control)
{
    ui_status.tape_control = control;
    if (ui_status.tape_present)
        ui_status_repaint(UI_STATUS_TAPE_PART);
}

void ui_show_tape_counter(int counter)
{
    // The datasette reports its counter many times a frame; only a change
    // costs a repaint.
    if (counter == ui_status.tape_counter)
        return;
    ui_status.tape_counter = counter;
    if (ui_status.tape_present)
        ui_status_repaint(UI_STATUS_TAPE_PART);
}

void ui_show_tape_image(const char *image_name)
{
    if (image_name == nullptr || image_name[0] == '\0') {
        status_bar_put_text("Detached tape");
        return;
    }
    std::string text = std::string("Attached tape ") + ui_status_file_part(image_name);
    status_bar_put_text(text.c_str());
}

void ui_show_recording_state(int on)
{
    status_bar_put_text(on ? "Recording started..." : "Recording stopped!");
}

void ui_show_playback_state(int on)
{
    status_bar_put_text(on ? "Playback started..." : "Playback stopped!");
}
