// file_dialog_qt.h - the file dialogs on Qt's own (non-native) file dialog.
//
// The dialogs of disks, tapes and autostart have a panel beside the file
// list: the contents of the image selected in it (a disk's directory, a
// tape's entries), where a double click picks the program to start, and
// the controls that create a blank image in the folder shown. Each kind of
// file starts in its own folder with its last name; the filter offered
// first is the newest one of the last eight the user ended a dialog with.
// Widget names for tests: "imageContents", "createImage", "newImageName",
// "newImageId", "newImageType", "saveRoms", "saveDisks".
#pragma once

#include <QStringList>

class QWidget;

// A file to open (a new string, heap_free), or none when cancelled.
// mask: ui_file_dialog.h's filter bits; kind: ui_file_kind. With
// program_index, a double click in the contents list stores the line's
// index (0 the header) there and confirms the dialog.
char *file_dialog_qt_open(QWidget *owner, const char *title, int mask, int kind,
                          int *program_index);

// A file to write, or none. filters as Qt reads them; a name typed
// without an extension takes the chosen filter's. dir_kind: the start
// folder's kind (ui_file_kind).
char *file_dialog_qt_save(QWidget *owner, const char *title, const QStringList &filters,
                          int kind);

// The snapshot save dialog with its two check boxes (both unchecked at
// the start): a new string or none; the boxes' states in the flags.
char *file_dialog_qt_save_snapshot(QWidget *owner, int *save_roms, int *save_disks);
