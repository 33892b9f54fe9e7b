// vdrive_bus_fixture.h - a virtual drive on a freshly formatted image file,
// driven through its channel operations as the serial bus drives them, and
// a reader of D64 files that knows nothing of the drive's own code.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "disk_fixture.h"
#include "media/diskimage.h"
#include "media/vdrive.h"
#include "media/vdrive_iec.h"
#include "support/temp_dir.h"

// Runs the call with the standard error captured, so the drive's log lines
// stay out of the test output; gives the call's result.
// Nests: only the outermost call captures.
inline int quiet_depth = 0;
template <typename F> auto quietly(F call)
{
    if (quiet_depth++ == 0)
        testing::internal::CaptureStderr();
    auto result = call();
    if (--quiet_depth == 0)
        testing::internal::GetCapturedStderr();
    return result;
}

// The log lines a call wrote, as the log shows them; the drive operations
// it calls stay quiet inside it.
template <typename F> std::vector<std::string> drive_log(F call)
{
    testing::internal::CaptureStderr();
    quiet_depth++;
    call();
    quiet_depth--;
    return log_lines_as_shown(testing::internal::GetCapturedStderr());
}

struct drive_on_disk {
    temp_dir dir;
    std::string path;
    vdrive_unit *unit = nullptr;

    explicit drive_on_disk(int type = DISK_IMAGE_TYPE_D64, const char *file = "disk.d64",
                           bool read_only = false)
    {
        disk_image_open_logs();
        vdrive_open_logs();
        path = dir.file(file);
        int rc = quietly([&] { return vdrive_format_image_file(path.c_str(), "TEST,AB", type); });
        EXPECT_EQ(rc, 0) << file;
        open(read_only);
    }
    ~drive_on_disk() { close(); }
    drive_on_disk(const drive_on_disk &) = delete;
    drive_on_disk &operator=(const drive_on_disk &) = delete;

    void open(bool read_only)
    {
        unit = quietly([&] {
            return vdrive_internal_open_image(path.c_str(), VDRIVE_INTERNAL_UNIT, read_only);
        });
        ASSERT_NE(unit, nullptr);
        // The power-up message, read as a program would before it starts.
        uint8_t byte;
        while (vdrive_channel_read(unit, &byte, 15) == 0) {
        }
    }
    void close()
    {
        if (unit != nullptr)
            quietly([&] { return vdrive_internal_close_image(unit); });
        unit = nullptr;
    }
    // The image as another program would find it after the drive let go.
    void reopen(bool read_only = false)
    {
        close();
        open(read_only);
    }
    std::string file_bytes() const { return dir.read(path.substr(dir.path.size() + 1)); }
};

inline int open_channel(vdrive_unit *unit, const std::string &name, unsigned secondary)
{
    return quietly([&] {
        return vdrive_channel_open(unit, name.data(), static_cast<int>(name.size()), secondary);
    });
}

struct read_result {
    std::string bytes; // every byte delivered with status 0
    int status;        // the status that ended the reading
    uint8_t end_byte;  // the byte delivered with it
};

inline read_result read_to_end(vdrive_unit *unit, unsigned secondary, size_t limit = 1 << 20)
{
    return quietly([&] {
        read_result r{"", 0, 0};
        while (r.bytes.size() < limit) {
            uint8_t byte = 0;
            int status = vdrive_channel_read(unit, &byte, secondary);
            if (status != 0) {
                r.status = status;
                r.end_byte = byte;
                break;
            }
            r.bytes += static_cast<char>(byte);
        }
        return r;
    });
}

// The status line on channel 15, read to its end.
inline std::string drive_status(vdrive_unit *unit)
{
    return read_to_end(unit, 15).bytes;
}

inline int write_bytes(vdrive_unit *unit, unsigned secondary, const std::string &bytes)
{
    return quietly([&] {
        for (char c : bytes) {
            int status = vdrive_channel_write(unit, static_cast<uint8_t>(c), secondary);
            if (status != 0)
                return status;
        }
        return 0;
    });
}

// PRINT#15,text: the bytes on channel 15, then the end of the command phase.
inline std::string send_command(vdrive_unit *unit, const std::string &text)
{
    write_bytes(unit, 15, text);
    quietly([&] {
        vdrive_channel_flush(unit, 15);
        return 0;
    });
    return drive_status(unit);
}

// SAVE: a whole file written through a channel and closed.
inline int save_file(vdrive_unit *unit, const std::string &name, const std::string &data,
                     unsigned secondary = 1)
{
    int status = open_channel(unit, name, secondary);
    if (status != 0)
        return status;
    status = write_bytes(unit, secondary, data);
    int closed = quietly([&] { return vdrive_channel_close(unit, secondary); });
    return status != 0 ? status : closed;
}

// LOAD: a whole file read through a channel; the status that ended it too.
inline read_result load_file(vdrive_unit *unit, const std::string &name, unsigned secondary = 0)
{
    int status = open_channel(unit, name, secondary);
    if (status != 0)
        return {"", status, 0};
    read_result r = read_to_end(unit, secondary);
    quietly([&] { return vdrive_channel_close(unit, secondary); });
    return r;
}

inline std::string program_bytes(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; i++)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return data;
}

// A D64 read straight from its bytes: the 1541 layout of the directory
// (from 18/1), the BAM (18/0) and the block chains.
struct d64_reader {
    std::string image;

    explicit d64_reader(std::string bytes) : image(std::move(bytes)) {}

    static size_t offset(int track, int sector)
    {
        size_t blocks = 0;
        for (int t = 1; t < track; t++)
            blocks += t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17;
        return (blocks + static_cast<size_t>(sector)) * 256;
    }
    const uint8_t *block(int track, int sector) const
    {
        return reinterpret_cast<const uint8_t *>(image.data()) + offset(track, sector);
    }

    struct file {
        std::string name;
        uint8_t type;
        int track, sector;
        int blocks;
    };
    std::vector<file> directory() const
    {
        std::vector<file> files;
        int t = 18, s = 1;
        for (int guard = 0; t != 0 && guard < 19; guard++) {
            const uint8_t *b = block(t, s);
            for (int e = 0; e < 8; e++) {
                const uint8_t *entry = b + 32 * e;
                if (entry[2] == 0)
                    continue;
                std::string name;
                for (int i = 0; i < 16 && entry[5 + i] != 0xA0; i++)
                    name += static_cast<char>(entry[5 + i]);
                files.push_back({name, entry[2], entry[3], entry[4], entry[30] | entry[31] << 8});
            }
            t = b[0];
            s = b[1];
        }
        return files;
    }
    std::optional<file> find(const std::string &name) const
    {
        for (const file &f : directory())
            if (f.name == name)
                return f;
        return std::nullopt;
    }
    // The data of a chain and the blocks it went through.
    std::string contents(int track, int sector,
                         std::vector<std::pair<int, int>> *chain = nullptr) const
    {
        std::string data;
        for (int guard = 0; track != 0 && guard < 700; guard++) {
            if (chain != nullptr)
                chain->push_back({track, sector});
            const uint8_t *b = block(track, sector);
            if (b[0] == 0) {
                data.append(reinterpret_cast<const char *>(b) + 2, static_cast<size_t>(b[1] - 1));
                break;
            }
            data.append(reinterpret_cast<const char *>(b) + 2, 254);
            track = b[0];
            sector = b[1];
        }
        return data;
    }
    bool block_free(int track, int sector) const
    {
        return (block(18, 0)[4 * track + 1 + sector / 8] >> (sector & 7) & 1) != 0;
    }
    int blocks_free() const
    {
        int n = 0;
        for (int t = 1; t <= 35; t++)
            if (t != 18)
                n += block(18, 0)[4 * t];
        return n;
    }
};
