// ui_info_texts.cpp - the fixed texts of the Help menu (see ui_info_texts.h).
//
// They live in the program, not in files beside it, so that an installation
// with its data directory missing still tells the user its terms.
#include "frontend/ui_info_texts.h"

#include <cstdio>

#include "frontend/console_model.h"

namespace {

// Finds a fixed help text by its menu command number and passes its title, caption and body to the
// console text viewer. The table is constant and searched from top to bottom, so a new text needs
// only a row with a command number not yet used.
const ui_info_text ui_info_texts[] = {
    {40194, "Contributors", "Who made QARN?",
     "QARN, the cycle-exact Commodore 64 emulator, is written and kept by\n"
     "the QARN maintainers.\n"
     "\n"
     "Without ROM images of its own, QARN starts with the free replacement\n"
     "ROMs of the open-roms package, made by its own authors.\n"
     "\n"
     "The Commodore 64, its chips and its ROMs are the work of Commodore\n"
     "Business Machines and MOS Technology; QARN contains none of their\n"
     "ROM images.\n"},
    {40195, "License", "Under which terms may QARN be used?",
     "QARN is free to use, to copy and to pass on, alone or with its source\n"
     "code, under the terms that come with that source code.\n"
     "\n"
     "ROM images of the Commodore 64 and of its drives are not part of\n"
     "QARN and do not come under these terms: they are the user's to supply,\n"
     "under whatever terms their owners set.\n"
     "\n"
     "Disk, tape and cartridge images, snapshots and recordings made with\n"
     "QARN belong to whoever made them.\n"},
    {40196, "No warranty", "Is there a warranty for QARN?",
     "QARN comes with ABSOLUTELY NO WARRANTY, to the extent the law allows:\n"
     "not of fitness for any purpose, not of correctness, not of safety for\n"
     "the files it reads and writes.\n"
     "\n"
     "It is provided \"as is\"; the whole risk of its quality and behaviour is\n"
     "with you. Should it prove faulty, you bear the cost of any service,\n"
     "repair or correction.\n"
     "\n"
     "In no event will anyone who made or passed on QARN be liable to you\n"
     "for any damage arising from its use or from being unable to use it,\n"
     "lost or spoilt data included.\n"},
};

} // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed. The table has no end row; the loop takes its length from the array itself.
const ui_info_text *ui_find_info_text(int command)
{
    for (const ui_info_text &info : ui_info_texts)
        if (info.command == command)
            return &info;
    return nullptr;
}

// The lookup comes first, so a command without a text returns -1 with no viewer opened, and a
// caller can use that result to try something else. A return of 0 means the text was handed to the
// viewer.
int ui_show_info_text(ui_window *window, int command)
{
    const ui_info_text *info = ui_find_info_text(command);
    if (info == nullptr)
        return -1;
    console_show_text(window, info->title, info->caption, info->text);
    return 0;
}
