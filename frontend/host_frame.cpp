// host_frame.cpp - the host's part of every frame, and the signals that end
// the program.

#include "frontend/host.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "core/log.h"
#include "frontend/joystick_host.h"
#include "frontend/mouse_host.h"
#include "frontend/ui.h"
#include "machine/kbdbuf.h"

namespace {

void (*host_frame_observer)(void) = nullptr;

// Written by the handler, read once a frame: the exit routine logs and
// shuts down, which a signal handler must not do itself.
volatile sig_atomic_t host_pending_signal = 0;

void host_note_signal(int signum)
{
    host_pending_signal = signum;
}

// A crash: the state can no longer be trusted, so only an async-signal-safe
// line, and out without the shut-down chain.
void host_crash_signal(int signum)
{
    char line[32] = "Received signal ";
    size_t length = 16;
    if (signum >= 10)
        line[length++] = static_cast<char>('0' + signum / 10 % 10);
    line[length++] = static_cast<char>('0' + signum % 10);
    line[length++] = '.';
    line[length++] = '\n';
    ssize_t written = write(STDERR_FILENO, line, length);
    (void)written;
    _exit(255);
}

void host_set_handler(int signum, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signum, &action, nullptr);
}

} // namespace

void host_handle_pending_signal(void)
{
    if (host_pending_signal != 0) {
        log_write_plain("Received signal %d.", static_cast<int>(host_pending_signal));
        host_exit(-1);
    }
}

void host_frame_poll_events(void)
{
    host_handle_pending_signal();
    ui_drain_messages();
    mouse_host_poll();
    keybuf_push_pending();
    joystick_host_poll();
    if (host_frame_observer != nullptr)
        host_frame_observer();
}

void host_set_frame_observer(void (*observer)(void))
{
    host_frame_observer = observer;
}

void host_install_signal_handlers(int core_dump)
{
    host_set_handler(SIGINT, host_note_signal);
    host_set_handler(SIGTERM, host_note_signal);
    if (!core_dump) {
        host_set_handler(SIGSEGV, host_crash_signal);
        host_set_handler(SIGILL, host_crash_signal);
    }
}
