// kbdbuf.h - typing text into the emulated machine through the Kernal's
// keyboard buffer.
//
// The Kernal keeps typed characters in a small buffer in RAM (ten bytes at
// $0277, the count at $00C6) and empties it from its keyboard scan. Text
// given here is written straight into that buffer, as if typed: autostart's
// LOAD and RUN, the monitor's command and the "-keybuf" option. What does not
// fit waits in a queue and is fed whenever the machine has emptied the
// buffer, checked once per frame; nothing is fed during the first emulated
// second, while the Kernal is still setting the buffer up after power-on.
#pragma once

#include <cstdint>

constexpr int KEYBUF_QUEUE_SIZE = 16384;

// The machine's buffer description; a minimum clock of 0 leaves the key
// buffer disabled.
void keybuf_init(int buffer_address, int count_address, int buffer_size, uint32_t minimum_clock);
// 0, or -1 when disabled or the text would not fit whole (nothing queued).
int keybuf_queue_text(const char *text);
// Decodes "\xx" escapes into the stored text and queues it.
int keybuf_queue_escaped_text(const char *text);
void keybuf_push_pending(void);
int keybuf_machine_buffer_empty(void);
int keybuf_register_options(void);
void keybuf_free_option_text(void);
