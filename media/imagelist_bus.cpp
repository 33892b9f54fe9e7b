// imagelist_bus.cpp - the listing of a unit's directory as its device sends
// it over the serial bus (see imagelist.h).
//
// The unit's serial device opens "$" on channel 0 as a LOAD"$" would and
// hands out the directory as a BASIC program: a load address, then lines of
// link, number and text. The header line carries the disk name in quotes
// and the ID behind it, each file line its block count, its name in quotes
// and its type, and the last line the free blocks. Whatever serves the
// unit (an image through the virtual drive, a host directory) gives the
// same form, so the listing is read from that form alone.

#include "media/imagelist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/heap_string.h"
#include "media/serial.h"

namespace {

// A directory longer than this is no directory.
constexpr size_t BUS_LISTING_MAX_BYTES = 0x10000;
constexpr uint8_t BUS_LISTING_QUOTE = '"';
constexpr uint8_t BUS_LISTING_PAD = 0xa0;

std::vector<uint8_t> bus_listing_read(unsigned int unit)
{
    std::vector<uint8_t> bytes;
    serial_device *device = serial_device_of_unit(unit);
    if (device == nullptr || !device->in_use || device->open == nullptr)
        return bytes;
    vdrive_unit *context = serial_device_context(unit);
    if (device->open(context, "$", 1, 0) != 0)
        return bytes;
    uint8_t byte = 0;
    while (bytes.size() < BUS_LISTING_MAX_BYTES && device->read(context, &byte, 0) == 0)
        bytes.push_back(byte);
    device->close(context, 0);
    return bytes;
}

// The text between the first pair of quotes from at, padded as stored; the
// position after the closing quote, or 0 without a quoted name.
size_t bus_listing_quoted(const std::vector<uint8_t> &text, size_t at, uint8_t *name)
{
    memset(name, BUS_LISTING_PAD, IMAGE_LISTING_NAME_LENGTH);
    name[IMAGE_LISTING_NAME_LENGTH] = 0;
    while (at < text.size() && text[at] != BUS_LISTING_QUOTE)
        at++;
    if (at >= text.size())
        return 0;
    size_t length = 0;
    for (at++; at < text.size() && text[at] != BUS_LISTING_QUOTE; at++)
        if (length < IMAGE_LISTING_NAME_LENGTH)
            name[length++] = text[at];
    return at < text.size() ? at + 1 : 0;
}

void bus_listing_header(image_listing *listing, const std::vector<uint8_t> &text)
{
    size_t at = bus_listing_quoted(text, 0, listing->name);
    if (at == 0)
        return;
    if (at < text.size() && text[at] == ' ')
        at++;
    size_t length = 0;
    for (; at < text.size() && length < IMAGE_LISTING_ID_LENGTH; at++)
        listing->id[length++] = text[at];
}

void bus_listing_entry(image_listing *listing, image_listing_entry **last, int blocks,
                       const std::vector<uint8_t> &text)
{
    uint8_t name[IMAGE_LISTING_NAME_LENGTH + 1];
    size_t at = bus_listing_quoted(text, 0, name);
    if (at == 0)
        return;
    while (at < text.size() && text[at] == ' ')
        at++;
    char splat = ' ';
    if (at < text.size() && text[at] == '*') {
        splat = '*';
        at++;
    }
    char type[4] = {};
    for (size_t i = 0; i < 3 && at < text.size(); i++, at++)
        type[i] = static_cast<char>(text[at]);
    char lock = at < text.size() && text[at] == '<' ? '<' : ' ';
    auto *entry = static_cast<image_listing_entry *>(heap_alloc_zeroed(1, sizeof(image_listing_entry)));
    memcpy(entry->name, name, sizeof entry->name);
    snprintf(entry->type, sizeof entry->type, "%c%s%c", splat, type, lock);
    entry->size = blocks;
    entry->prev = *last;
    if (*last != nullptr)
        (*last)->next = entry;
    else
        listing->file_list = entry;
    *last = entry;
}

bool bus_listing_is_free_line(const std::vector<uint8_t> &text)
{
    static const char free_text[] = "BLOCKS FREE";
    const uint8_t *end = text.data() + text.size();
    return std::search(text.data(), end, free_text, free_text + sizeof free_text - 1) != end;
}

} // namespace

image_listing *image_listing_from_bus(unsigned int unit)
{
    std::vector<uint8_t> bytes = bus_listing_read(unit);
    if (bytes.size() < 2)
        return nullptr;
    image_listing *listing = image_listing_new();
    image_listing_entry *last = nullptr;
    size_t at = 2; // the load address
    for (int line = 0; at + 4 <= bytes.size(); line++) {
        if (bytes[at] == 0 && bytes[at + 1] == 0)
            break; // the program's end
        int number = bytes[at + 2] | bytes[at + 3] << 8;
        at += 4;
        std::vector<uint8_t> text;
        while (at < bytes.size() && bytes[at] != 0)
            text.push_back(bytes[at++]);
        at++;
        if (line == 0)
            bus_listing_header(listing, text);
        else if (bus_listing_is_free_line(text))
            listing->blocks_free = number;
        else
            bus_listing_entry(listing, &last, number, text);
    }
    return listing;
}
