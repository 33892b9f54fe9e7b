// offscreen_app.h - the Qt application of a widget test on the offscreen
// platform, made once per process (the toolkit allows only one).
#pragma once

#include <QApplication>

#include <cstdlib>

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
