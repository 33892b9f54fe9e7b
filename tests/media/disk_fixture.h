// disk_fixture.h - disk image files built in memory for the media tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/heap_string.h"
#include "media/diskimage.h"
#include "support/log_capture.h"

// Blocks that name themselves: bytes 0-1 the block number, the rest a
// pattern of it, so a read shows which block of the file it came from.
inline std::string numbered_blocks(int count)
{
    std::string bytes(static_cast<size_t>(count) * 256, '\0');
    for (int b = 0; b < count; b++) {
        bytes[b * 256] = static_cast<char>(b & 0xff);
        bytes[b * 256 + 1] = static_cast<char>(b >> 8);
        for (int i = 2; i < 256; i++)
            bytes[b * 256 + i] = static_cast<char>((b * 31 + i) & 0xff);
    }
    return bytes;
}

inline int block_number_of(const uint8_t *buffer)
{
    return buffer[0] | buffer[1] << 8;
}

inline std::string zdi_header(int tracks)
{
    std::string header(64, '\0');
    const char fixed[9] = {67, 21, 65, 100, 1, 2, 1, static_cast<char>(tracks), 1};
    header.replace(0, 9, fixed, 9);
    return header;
}

inline std::string g64_header(int version, int half_tracks, int track_size)
{
    std::string header = "GCR-1541";
    header += static_cast<char>(version);
    header += static_cast<char>(half_tracks);
    header += static_cast<char>(track_size & 0xff);
    header += static_cast<char>(track_size >> 8);
    return header;
}

template <typename F> std::vector<std::string> logged(F call)
{
    testing::internal::CaptureStderr();
    call();
    return log_lines_as_shown(testing::internal::GetCapturedStderr());
}

inline bool contains(const std::vector<std::string> &lines, const std::string &line)
{
    for (const std::string &l : lines)
        if (l == line)
            return true;
    return false;
}

// A handle on a file, taken down (closed, media freed) at the end of scope.
struct open_image {
    disk_image_handle handle{};
    explicit open_image(const std::string &name)
    {
        disk_image_media_create(&handle);
        disk_image_set_name(&handle, string_dup(name.c_str()));
    }
    int open() { return disk_image_open(&handle); }
    void close()
    {
        if (disk_image_file_stream(&handle) != nullptr)
            disk_image_close(&handle);
    }
    ~open_image()
    {
        close();
        disk_image_media_destroy(&handle);
        heap_free(handle.error_info);
    }
    open_image(const open_image &) = delete;
    open_image &operator=(const open_image &) = delete;
};
