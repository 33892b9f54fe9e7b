// ui_info_texts.h - the three fixed texts of the Help menu: who made QARN,
// the terms it comes under, and the absence of any warranty.
#pragma once

#include "frontend/ui.h"

struct ui_info_text {
    int command; // 40194 contributors, 40195 licence, 40196 warranty
    const char *title;
    const char *caption;
    const char *text;
};

// The text of a command, or none for a command that has no text.
const ui_info_text *ui_find_info_text(int command);
// Shows it in the text viewer; -1 when the command has no text.
int ui_show_info_text(ui_window *window, int command);
