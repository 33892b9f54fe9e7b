// disk_layout.h - the Commodore disk layouts as the tests read them: tracks
// of sectors in speed zones (a double-sided layout repeats its zones on the
// second side), the directory a chain of blocks of eight entries on its
// own track, a file a chain of blocks linked by their first two bytes.
// From the layouts alone, so that what the drive code wrote is checked by
// code that shares nothing with it, and images are built the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

struct disk_zone {
    int last_track; // of the side
    int sectors;
};

struct disk_geometry {
    int tracks;      // on all sides
    int side_tracks; // the zones start again on the track after
    disk_zone zones[4];
    int dir_track, dir_sector; // the directory's first block
};

// 1541, 1571 (two 1541 sides), 1581, 8050 and 8250 (two 8050 sides).
constexpr disk_geometry DISK_D64 = {35, 35, {{17, 21}, {24, 19}, {30, 18}, {35, 17}}, 18, 1};
constexpr disk_geometry DISK_D71 = {70, 35, {{17, 21}, {24, 19}, {30, 18}, {35, 17}}, 18, 1};
constexpr disk_geometry DISK_D81 = {80, 80, {{80, 40}, {80, 40}, {80, 40}, {80, 40}}, 40, 3};
constexpr disk_geometry DISK_D80 = {77, 77, {{39, 29}, {53, 27}, {64, 25}, {77, 23}}, 39, 1};
constexpr disk_geometry DISK_D82 = {154, 77, {{39, 29}, {53, 27}, {64, 25}, {77, 23}}, 39, 1};

constexpr int disk_sectors(const disk_geometry &g, int track)
{
    int t = (track - 1) % g.side_tracks + 1;
    for (const disk_zone &z : g.zones)
        if (t <= z.last_track)
            return z.sectors;
    return 0;
}

constexpr size_t disk_offset(const disk_geometry &g, int track, int sector)
{
    size_t blocks = 0;
    for (int t = 1; t < track; t++)
        blocks += static_cast<size_t>(disk_sectors(g, t));
    return (blocks + static_cast<size_t>(sector)) * 256;
}

constexpr size_t disk_blocks(const disk_geometry &g)
{
    return disk_offset(g, g.tracks + 1, 0) / 256;
}

inline bool disk_on_disk(const disk_geometry &g, int track, int sector)
{
    return track >= 1 && track <= g.tracks && sector >= 0 && sector < disk_sectors(g, track);
}

// The block, or null when it is off the disk or past the end of the bytes.
inline const uint8_t *disk_block(const disk_geometry &g, const std::vector<uint8_t> &bytes,
                                 int track, int sector)
{
    if (!disk_on_disk(g, track, sector))
        return nullptr;
    size_t at = disk_offset(g, track, sector);
    return at + 256 <= bytes.size() ? bytes.data() + at : nullptr;
}

inline std::vector<uint8_t> disk_file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct disk_entry {
    int type = -1; // with the closed flag; -1 when not found
    int track = 0, sector = 0;
    int blocks = 0;
};

inline std::string disk_entry_name(const uint8_t *e)
{
    std::string name;
    for (int i = 0; i < 16 && e[5 + i] != 0xa0; i++)
        name += static_cast<char>(e[5 + i]);
    return name;
}

// The first entry with the name in the directory chain, followed while it
// stays on the directory track.
inline disk_entry disk_find(const disk_geometry &g, const std::vector<uint8_t> &bytes,
                            const std::string &name)
{
    int t = g.dir_track, s = g.dir_sector;
    for (int guard = 0; t == g.dir_track && guard < disk_sectors(g, t); guard++) {
        const uint8_t *b = disk_block(g, bytes, t, s);
        if (b == nullptr)
            break;
        for (int i = 0; i < 8; i++) {
            const uint8_t *e = b + 32 * i;
            if (e[2] != 0 && disk_entry_name(e) == name)
                return {e[2], e[3], e[4], e[30] | e[31] << 8};
        }
        t = b[0];
        s = b[1];
    }
    return {};
}

struct disk_chain {
    std::vector<uint8_t> data;
    std::vector<std::pair<int, int>> blocks;
    bool valid = true; // every link on the disk, no block twice
};

inline disk_chain disk_read_chain(const disk_geometry &g, const std::vector<uint8_t> &bytes,
                                  int track, int sector)
{
    disk_chain c;
    while (true) {
        const uint8_t *b = disk_block(g, bytes, track, sector);
        if (b == nullptr || c.blocks.size() > disk_blocks(g)) {
            c.valid = false;
            return c;
        }
        for (const auto &seen : c.blocks)
            if (seen == std::make_pair(track, sector)) {
                c.valid = false;
                return c;
            }
        c.blocks.emplace_back(track, sector);
        if (b[0] == 0) {
            // The last block's count names its last byte, at least byte 1.
            if (b[1] < 1) {
                c.valid = false;
                return c;
            }
            c.data.insert(c.data.end(), b + 2, b + b[1] + 1);
            return c;
        }
        c.data.insert(c.data.end(), b + 2, b + 256);
        track = b[0];
        sector = b[1];
    }
}

// The data over the blocks in order, 254 bytes behind each block's link;
// the last block's link is track 0 and the count of its last byte.
template <typename image>
void disk_write_chain(image &d, const std::vector<std::pair<int, int>> &blocks,
                      const std::vector<uint8_t> &data)
{
    for (size_t i = 0; i < blocks.size(); i++) {
        uint8_t *b = d.block(blocks[i].first, blocks[i].second);
        size_t from = i * 254, count = std::min<size_t>(254, data.size() - from);
        // An empty file's vector may hold no array at all.
        if (count > 0)
            std::memcpy(b + 2, data.data() + from, count);
        if (i + 1 < blocks.size()) {
            b[0] = static_cast<uint8_t>(blocks[i + 1].first);
            b[1] = static_cast<uint8_t>(blocks[i + 1].second);
        } else {
            b[0] = 0;
            b[1] = static_cast<uint8_t>(count + 1);
        }
    }
}

// An entry in the first empty slot of the directory block: the type, the
// first block, the name padded with $A0 and the count of blocks. The
// entry, or null when all eight slots are taken.
inline uint8_t *disk_add_entry(uint8_t *dir, uint8_t type, std::pair<int, int> first,
                               const std::string &name, size_t blocks)
{
    for (int i = 0; i < 8; i++) {
        uint8_t *e = dir + 32 * i;
        if (e[2] != 0)
            continue;
        e[2] = type;
        e[3] = static_cast<uint8_t>(first.first);
        e[4] = static_cast<uint8_t>(first.second);
        std::memset(e + 5, 0xa0, 16);
        std::memcpy(e + 5, name.data(), std::min<size_t>(name.size(), 16));
        e[30] = static_cast<uint8_t>(blocks & 0xff);
        e[31] = static_cast<uint8_t>(blocks >> 8);
        return e;
    }
    return nullptr;
}
