// offscreen_app.h - the Qt application of a widget test on the offscreen
// platform, made once per process (the toolkit allows only one).
#pragma once

#include <QApplication>

#include <cstdlib>

#include "frontend/ui.h"

inline void offscreen_app_ensure(void)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (QApplication::instance() != nullptr)
        return;
    // The toolkit keeps references to its argument count and list.
    static int argc = 1;
    static char name[] = "qarn-widget-test";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A front end with one window, whose message boxes go to show; every other
// slot is absent, so the rest stays headless.
inline ui_backend scripted_box_backend(const char *name,
                                       int (*show)(const char *text, const char *title, int style))
{
    ui_backend backend = {};
    backend.name = name;
    backend.show_message_box = show;
    // Boxes reach the backend only while a window is there to own them.
    backend.window_count = [] { return 1; };
    return backend;
}
