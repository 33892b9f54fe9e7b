// video_chip_settings.cpp - a video chip's display settings and options:
// double scan, Scale2x and double size (see video_settings.h).

#include "video/video_settings.h"

#include <deque>
#include <string>

#include "core/cmdline.h"
#include "core/resources.h"
#include "video/video_host.h"
#include "video/video_output.h"

namespace {

// One record per chip name, at a fixed address: the settings store and the
// option table keep pointers to its names and values.
struct video_chip_settings {
    std::string chip;
    // Two levels of pointer, so chip_output follows the raster's field afresh on each call. It
    // stays null until video_register_chip_settings fills it in.
    video_output **output;           // the raster's field: a re-opened output is seen
    const video_chip_features *features;
    int double_scan;
    int double_size;
    int scale2x;
    // The resource and option tables are given c_str() pointers into these strings, so they must
    // not be changed once registered.
    std::string double_scan_name, scale2x_name, double_size_name;
    std::string dsize_on, dsize_off, dscan_on, dscan_off, scale2x_on, scale2x_off;
};

// A deque because push_back leaves existing records where they are, and nothing here removes one.
// Both the pointers handed out and the indexes passed as param therefore stay valid when another
// chip is added.
std::deque<video_chip_settings> chip_settings;

// Finds or creates the record, so settings and options may be registered in either order and still
// share one set of names.
video_chip_settings *chip_settings_for(const char *chip_name)
{
    for (video_chip_settings &s : chip_settings)
        if (s.chip == chip_name)
            return &s;
    std::string c = chip_name;
    // With the chip name "VICII" this gives the setting VICIIDoubleSize and the options
    // -VICIIdsize, which sets it to 1, and +VICIIdsize, which sets it to 0.
    chip_settings.push_back(video_chip_settings{
        c, nullptr, nullptr, 0, 0, 0, c + "DoubleScan", c + "Scale2x", c + "DoubleSize",
        "-" + c + "dsize", "+" + c + "dsize", "-" + c + "dscan", "+" + c + "dscan",
        "-" + c + "scale2x", "+" + c + "scale2x"});
    return &chip_settings.back();
}

// param is the index that registration took from chip_settings_index; it is not range-checked.
video_chip_settings &chip_settings_at(int param)
{
    return chip_settings[static_cast<size_t>(param)];
}

// Matches by address, so s must point into the deque itself; a copy of a record gives -1.
int chip_settings_index(const video_chip_settings *s)
{
    for (size_t i = 0; i < chip_settings.size(); i++)
        if (&chip_settings[i] == s)
            return static_cast<int>(i);
    return -1;
}

// Null when the chip was registered without an output field or when that field is empty at the
// moment. The setters then only store the value.
video_output *chip_output(const video_chip_settings &s)
{
    return s.output ? *s.output : nullptr;
}

int chip_set_double_scan(int value, int param)
{
    video_chip_settings &s = chip_settings_at(param);
    s.double_scan = value;
    video_output *output = chip_output(s);
    if (output) {
        output->render->doublescan = value;
        // Every line of the canvas changes; the dirty rectangle knows nothing of it.
        video_output_refresh_all(output);
    }
    return 0;
}

int chip_set_scale2x(int value, int param)
{
    video_chip_settings &s = chip_settings_at(param);
    s.scale2x = value;
    video_output *output = chip_output(s);
    if (output) {
        output->render->scale2x = value;
        video_output_refresh_all(output);
    }
    return 0;
}

// Whether a size mode doubles one direction: its factor must be above 1,
// and a chip with a limit doubles only a picture within it (a wide screen
// doubled would not fit any canvas).
bool chip_doubles(int factor, int limit, unsigned visible)
{
    // A limit of 0 or less means no limit, and a size equal to the limit still doubles. With
    // factor 2 and limit 400, a visible size of 400 is doubled and 401 is not.
    return factor > 1 && !(limit > 0 && visible > static_cast<unsigned>(limit));
}

// Picks the chip's single or double mode, then decides width and height separately against the
// visible part of the draw buffer.
int chip_set_double_size(int value, int param)
{
    video_chip_settings &s = chip_settings_at(param);
    video_output *output = chip_output(s);
    if (output && s.features) {
        const video_chip_features *f = s.features;
        const video_chip_mode &mode = value ? f->double_mode : f->single_mode;
        video_render_settings *render = output->render;
        const video_screen_buffer *db = output->draw_buffer;
        render->rendermode = mode.render_mode;
        render->doublesizex = chip_doubles(mode.size_x, f->double_size_width_limit,
                                           db->visible_width);
        render->doublesizey = chip_doubles(mode.size_y, f->double_size_height_limit,
                                           db->visible_height);
        // The 2x2 renderer needs a doubled width. When the width limit refused it, the mode drops
        // to 1x2 if the height is still doubled, else to 1x1.
        if (render->rendermode == VIDEO_RENDER_RGB_2X2 && !render->doublesizex)
            render->rendermode = render->doublesizey ? VIDEO_RENDER_RGB_1X2
                                                     : VIDEO_RENDER_RGB_1X1;
        // Compares with the old setting, which is why s.double_size is stored only after this
        // block.
        if (value != s.double_size && output->initialised && output->viewport->update > 0)
            video_output_compute_viewport(output);
    }
    s.double_size = value;
    return 0;
}

} // namespace

int video_register_chip_settings(const char *chip_name, video_output **output,
                                 video_chip_features *features)
{
    if (!features)
        return 0;
    // Comes before the fields of features are read, so that anything it changes there counts in
    // the set-up and tables below.
    video_host_fullscreen_caps_init(features);
    video_chip_settings *s = chip_settings_for(chip_name);
    s->output = output;
    s->features = features;
    s->double_size = features->double_size_factory;

    // An existing output starts in the single-size mode even if the factory value is double; the
    // double mode is applied only by chip_set_double_size. The clear must come first, or it could
    // undo the fields set after it.
    if (output && *output) {
        video_render_settings *render = (*output)->render;
        video_render_settings_clear(render);
        render->features = features;
        render->rendermode = features->single_mode.render_mode;
        render->doublesizex = features->single_mode.size_x > 1;
        render->doublesizey = features->single_mode.size_y > 1;
    }

    // Handed to each setter as param, which is how one function serves several chips.
    int index = chip_settings_index(s);
    const resource_declaration double_scan[] = {
        resource_int(s->double_scan_name.c_str(), 1, &s->double_scan, chip_set_double_scan,
                     index),
        resource_end(),
    };
    const resource_declaration scale2x[] = {
        resource_int(s->scale2x_name.c_str(), 0, &s->scale2x, chip_set_scale2x, index),
        resource_end(),
    };
    const resource_declaration double_size[] = {
        resource_int(s->double_size_name.c_str(), features->double_size_factory,
                     &s->double_size, chip_set_double_size, index),
        resource_end(),
    };
    // Only settings the chip allows are registered. A failure returns at once and leaves the
    // tables added before it in place.
    if (features->double_scan_allowed && resource_add_table(double_scan) < 0)
        return -1;
    if (features->scale2x_allowed && resource_add_table(scale2x) < 0)
        return -1;
    if (features->double_size_allowed && resource_add_table(double_size) < 0)
        return -1;
    return 0;
}

// The options refer to settings by name, using the strings of the shared record. Without features
// nothing is added and the call still succeeds.
int video_register_chip_options(const char *chip_name, const video_chip_features *features)
{
    if (!features)
        return 0;
    video_chip_settings *s = chip_settings_for(chip_name);
    const option_declaration double_size[] = {
        option_set(s->dsize_on.c_str(), s->double_size_name.c_str(), 1, "Enable double size"),
        option_set(s->dsize_off.c_str(), s->double_size_name.c_str(), 0, "Disable double size"),
        option_end(),
    };
    const option_declaration double_scan[] = {
        option_set(s->dscan_on.c_str(), s->double_scan_name.c_str(), 1, "Enable double scan"),
        option_set(s->dscan_off.c_str(), s->double_scan_name.c_str(), 0, "Disable double scan"),
        option_end(),
    };
    const option_declaration scale2x[] = {
        option_set(s->scale2x_on.c_str(), s->scale2x_name.c_str(), 1, "Enable Scale2x"),
        option_set(s->scale2x_off.c_str(), s->scale2x_name.c_str(), 0, "Disable Scale2x"),
        option_end(),
    };
    // The same flags gate the settings, so with the same features no option names a setting that
    // was left out.
    if (features->double_size_allowed && cmdline_add_table(double_size) < 0)
        return -1;
    if (features->double_scan_allowed && cmdline_add_table(double_scan) < 0)
        return -1;
    if (features->scale2x_allowed && cmdline_add_table(scale2x) < 0)
        return -1;
    return 0;
}
