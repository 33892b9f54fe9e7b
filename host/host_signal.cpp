// host_signal.cpp - the signals that end the program, and its exit routine.

#include "host/host.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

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

void (*host_exit_routine)(void) = nullptr;

} // namespace

void host_handle_pending_signal(void)
{
    if (host_pending_signal != 0) {
        char line[32];
        snprintf(line, sizeof line, "Received signal %d.", static_cast<int>(host_pending_signal));
        host_report_line(line);
        host_exit(-1);
    }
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

void host_set_exit_routine(void (*routine)(void))
{
    host_exit_routine = routine;
}

void host_on_interrupt(void)
{
    // Once: host_exit runs it before the run time's exit handlers, which
    // then call it again.
    static bool done = false;
    if (done)
        return;
    done = true;
    signal(SIGINT, SIG_IGN);
    if (host_exit_routine != nullptr)
        host_exit_routine();
}

void host_exit(int status)
{
    host_on_interrupt();
    exit(status);
}
