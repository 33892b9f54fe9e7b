// kbdbuf.cpp - typing text into the Kernal's keyboard buffer (see kbdbuf.h).

#include "machine/kbdbuf.h"

#include <cctype>
#include <cstring>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"

// Types text into the emulated machine by writing it to a character buffer and count byte in that
// machine's memory. Text passes through a ring queue: keybuf_append adds at the tail, and
// keybuf_feed moves a batch from the head whenever the machine's count is back at zero.
// keybuf_init must come first, since it supplies the addresses and enables the queue. The option
// text is kept apart from the queue, so it can be given before that call.
static uint8_t keybuf_queue[KEYBUF_QUEUE_SIZE];
static size_t keybuf_head = 0, keybuf_count = 0;

static int keybuf_buffer_address = 0, keybuf_count_address = 0, keybuf_buffer_size = 0;
static uint32_t keybuf_minimum_clock = 0;
static bool keybuf_enabled = false;
// The "-keybuf" text after escape decoding.
static char *keybuf_option_text = nullptr;

// "\xx" with two hexadecimal digits is the byte xx; everything else, a lone
// backslash included, stands for itself. A decoded "\00" ends the text.
static char *keybuf_decode_escapes(const char *text)
{
    // Decoding never lengthens the text, so the input length plus a terminator is room enough.
    // Text beyond KEYBUF_QUEUE_SIZE is cut off here.
    size_t length = strnlen(text, KEYBUF_QUEUE_SIZE);
    char *out = static_cast<char *>(heap_alloc(length + 1));
    size_t n = 0;
    for (size_t i = 0; i < length; i++) {
        // Both digits must lie inside the text: in "\41" the length is 3 and 0 + 2 < 3 holds,
        // giving the byte 0x41, while "\4" is copied as it stands.
        if (text[i] == '\\' && i + 2 < length) {
            int high = string_hex_digit(text[i + 1]), low = string_hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out[n++] = static_cast<char>(high << 4 | low);
                i += 2;
                continue;
            }
        }
        out[n++] = text[i];
    }
    out[n] = '\0';
    return out;
}

static void keybuf_feed(void)
{
    if (!keybuf_enabled || keybuf_count == 0 || maincpu_clock < keybuf_minimum_clock)
        return;
    // The Kernal has not taken the last batch yet (or the user typed).
    if (mem_cpu_read(static_cast<uint16_t>(keybuf_count_address)) != 0)
        return;
    // With a ten-byte buffer, 25 queued characters go out as batches of 10, 10 and 5, each waiting
    // for the count to return to zero.
    size_t n = keybuf_count < static_cast<size_t>(keybuf_buffer_size)
                   ? keybuf_count
                   : static_cast<size_t>(keybuf_buffer_size);
    for (size_t i = 0; i < n; i++) {
        mem_cpu_write(static_cast<uint16_t>(keybuf_buffer_address + i), keybuf_queue[keybuf_head]);
        keybuf_head = (keybuf_head + 1) % KEYBUF_QUEUE_SIZE;
    }
    mem_cpu_write(static_cast<uint16_t>(keybuf_count_address), static_cast<uint8_t>(n));
    keybuf_count -= n;
}

static int keybuf_append(const char *text)
{
    if (!keybuf_enabled)
        return -1;
    size_t length = strlen(text);
    // keybuf_count stays within the queue size, so the subtraction cannot wrap. Text is taken
    // whole or not at all.
    if (length > KEYBUF_QUEUE_SIZE - keybuf_count)
        return -1;
    // The tail is derived from head and count. With head 16380 and count 2, new bytes land at
    // 16382, 16383 and then 0.
    for (size_t i = 0; i < length; i++)
        keybuf_queue[(keybuf_head + keybuf_count + i) % KEYBUF_QUEUE_SIZE] =
            static_cast<uint8_t>(text[i]);
    keybuf_count += length;
    return 0;
}

void keybuf_init(int buffer_address, int count_address, int buffer_size, uint32_t minimum_clock)
{
    keybuf_buffer_address = buffer_address;
    keybuf_count_address = count_address;
    keybuf_buffer_size = buffer_size;
    keybuf_minimum_clock = minimum_clock;
    keybuf_enabled = minimum_clock != 0;
    // An option parsed before this call could not be queued while the buffer was disabled, so it
    // is queued now.
    if (keybuf_option_text != nullptr)
        keybuf_append(keybuf_option_text);
    keybuf_feed();
}

int keybuf_queue_text(const char *text)
{
    if (keybuf_append(text) < 0)
        return -1;
    keybuf_feed();
    return 0;
}

int keybuf_queue_escaped_text(const char *text)
{
    // Decoding comes before the free, so the caller may even pass the stored text itself.
    char *decoded = keybuf_decode_escapes(text);
    heap_free(keybuf_option_text);
    keybuf_option_text = decoded;
    return keybuf_queue_text(keybuf_option_text);
}

void keybuf_push_pending(void)
{
    keybuf_feed();
}

int keybuf_machine_buffer_empty(void)
{
    return mem_cpu_read(static_cast<uint16_t>(keybuf_count_address)) == 0;
}

static int keybuf_option_set_text(const char *argument, int extra)
{
    heap_free(keybuf_option_text);
    keybuf_option_text = keybuf_decode_escapes(argument);
    return 0;
}

static const option_declaration keybuf_options[] = {
    option_call("-keybuf", keybuf_option_set_text, 0, 1, "<string>",
                "Put the specified string into the keyboard buffer"),
    option_end(),
};

int keybuf_register_options(void)
{
    return cmdline_add_table(keybuf_options);
}

void keybuf_free_option_text(void)
{
    heap_free(keybuf_option_text);
    keybuf_option_text = nullptr;
}
