// tunebox_info.cpp - the tune player's reports as log lines (see
// tunebox_info.h).
#include "frontend/tunebox_info.h"

#include "core/log.h"
#include "machine/c64.h"

// Turns what the tune player reports into text, one callback per kind of report. The callbacks
// keep no state, so none depends on another having run, and the player reaches them through the
// record at the end.
int tunebox_info_init(void)
{
    return 0;
}

void tunebox_info_name(const char *text)
{
    log_write_plain("Name: %s", text);
}

void tunebox_info_author(const char *text)
{
    log_write_plain("Author: %s", text);
}

void tunebox_info_copyright(const char *text)
{
    log_write_plain("Copyright by: %s", text);
}

void tunebox_info_video_standard(int standard)
{
    // Any value but MACHINE_SYNC_PAL is logged as NTSC.
    log_write_plain("Using %s sync", standard == MACHINE_SYNC_PAL ? "PAL" : "NTSC");
}

void tunebox_info_sid_model(int model)
{
    // Only 0 reads as MOS6581; 1, 2 or a negative number gives MOS8580.
    log_write_plain("Using %s emulation", model == 0 ? "MOS6581" : "MOS8580");
}

void tunebox_info_irq_source(const char *text)
{
}

void tunebox_info_current_tune(int tune)
{
    log_write_plain("Playing Tune: %i", tune);
}

void tunebox_info_default_tune(int tune)
{
    log_write_plain("Default Tune: %i", tune);
}

void tunebox_info_tune_count(int count)
{
    log_write_plain("Number of Tunes: %i", count);
}

void tunebox_info_play_time(unsigned seconds)
{
}

// Filled by position, so the order must follow the struct's members: swapping two int callbacks,
// such as current and default tune, would still compile but mislabel both lines.
const tunebox_info_hooks tunebox_info_log_hooks = {
    tunebox_info_init,         tunebox_info_name,         tunebox_info_author,
    tunebox_info_copyright,    tunebox_info_video_standard, tunebox_info_sid_model,
    tunebox_info_irq_source,   tunebox_info_current_tune, tunebox_info_default_tune,
    tunebox_info_tune_count,   tunebox_info_play_time,
};
