// main.cpp - the qarn executable: the emulator with its desktop front end
// ("-console" runs it without one).
#include "app/startup.h"
#include "host/host.h"
#include "frontend/qt/ui_qt.h"

int main(int argc, char **argv)
{
    ui_qt_install();
    // A failed start-up ends through the exit routine too, run before the
    // toolkit's own exit-time clean-up.
    if (emulator_main(argc, argv) < 0)
        host_exit(255);
    return 0;
}
