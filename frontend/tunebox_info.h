// tunebox_info.h - what the tune player reports, shown as log lines.
//
// The program has no tune-player window: each report of the tune being
// played becomes one information line without a log name, and the reports
// that would only update a display (the play time, the interrupt source)
// show nothing.
#pragma once

#include "machine/psid.h"

int tunebox_info_init(void);
void tunebox_info_name(const char *text);
void tunebox_info_author(const char *text);
void tunebox_info_copyright(const char *text);
void tunebox_info_video_standard(int standard);
void tunebox_info_sid_model(int model);
void tunebox_info_irq_source(const char *text);
void tunebox_info_current_tune(int tune);
void tunebox_info_default_tune(int tune);
void tunebox_info_tune_count(int count);
void tunebox_info_play_time(unsigned seconds);

// The record the tune player is given at start-up.
extern const tunebox_info_hooks tunebox_info_log_hooks;
