// d64_image.h - a 35-track D64 built and read in the test itself, from the
// 1541 disk layout alone (header and BAM at 18/0, directory chain from
// 18/1, files as chains of blocks), so that what the drive code wrote is
// checked by code that shares nothing with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "disk_layout.h"

constexpr int D64_TRACKS = DISK_D64.tracks;
constexpr size_t D64_SIZE = disk_blocks(DISK_D64) * 256;

inline int d64_sectors(int track)
{
    return disk_sectors(DISK_D64, track);
}

inline size_t d64_offset(int track, int sector)
{
    return disk_offset(DISK_D64, track, sector);
}

struct d64_image {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(D64_SIZE, 0);

    uint8_t *block(int track, int sector) { return bytes.data() + d64_offset(track, sector); }
    const uint8_t *block(int track, int sector) const
    {
        return bytes.data() + d64_offset(track, sector);
    }

    // BAM entry of a track: free count, then a bit per sector (set = free).
    uint8_t *bam_entry(int track) { return block(18, 0) + 4 * track; }
    const uint8_t *bam_entry(int track) const { return block(18, 0) + 4 * track; }
    bool is_free(int track, int sector) const
    {
        return (bam_entry(track)[1 + sector / 8] >> (sector % 8)) & 1;
    }
    void set_used(int track, int sector)
    {
        if (!is_free(track, sector))
            return;
        bam_entry(track)[1 + sector / 8] &= static_cast<uint8_t>(~(1 << (sector % 8)));
        bam_entry(track)[0]--;
    }
    int free_blocks() const
    {
        int count = 0;
        for (int t = 1; t <= D64_TRACKS; t++)
            if (t != 18)
                count += bam_entry(t)[0];
        return count;
    }
};

// A freshly formatted disk: what a 1541's NEW command leaves.
inline d64_image d64_formatted(const std::string &name, const std::string &id)
{
    d64_image d;
    uint8_t *h = d.block(18, 0);
    h[0] = 18;
    h[1] = 1;
    h[2] = 'A';
    for (int t = 1; t <= D64_TRACKS; t++) {
        uint8_t *e = d.bam_entry(t);
        int n = d64_sectors(t);
        e[0] = static_cast<uint8_t>(n);
        for (int s = 0; s < n; s++)
            e[1 + s / 8] |= static_cast<uint8_t>(1 << (s % 8));
    }
    memset(h + 144, 0xa0, 27);
    memcpy(h + 144, name.data(), std::min<size_t>(name.size(), 16));
    memcpy(h + 162, id.data(), std::min<size_t>(id.size(), 2));
    h[165] = '2';
    h[166] = 'A';
    d.set_used(18, 0);
    d.set_used(18, 1);
    d.block(18, 1)[1] = 0xff;
    return d;
}

// The first entry with the name in the directory chain from 18/1.
inline disk_entry d64_find(const d64_image &d, const std::string &name)
{
    return disk_find(DISK_D64, d.bytes, name);
}

inline disk_chain d64_read_chain(const d64_image &d, int track, int sector)
{
    return disk_read_chain(DISK_D64, d.bytes, track, sector);
}

// Stores a file in the first free blocks from track 17 down (then from 19
// up) and its entry in the first empty slot of 18/1.
inline void d64_add_file(d64_image &d, const std::string &name, uint8_t type,
                         const std::vector<uint8_t> &data)
{
    std::vector<std::pair<int, int>> blocks;
    size_t needed = data.empty() ? 1 : (data.size() + 253) / 254;
    for (int t : {17, 16, 15, 14, 13, 12, 11, 10, 19, 20, 21, 22})
        for (int s = 0; s < d64_sectors(t) && blocks.size() < needed; s++)
            if (d.is_free(t, s)) {
                d.set_used(t, s);
                blocks.emplace_back(t, s);
            }
    disk_write_chain(d, blocks, data);
    disk_add_entry(d.block(18, 1), type, blocks[0], name, blocks.size());
}

// A relative file as the 1541 DOS lays it out: records of the length
// packed across data blocks (a record unused in its length is zeros), the
// last block filled with empty records ($FF, then zeros); side sectors of 120 data-block
// pointers each, each listing all side sectors at 4-15; the entry (type
// $84) names the first data block, the first side sector and the record
// length. Blocks come from track 17 down, then 19 up. The data blocks, in
// file order, are given back.
inline std::vector<std::pair<int, int>> d64_add_rel(d64_image &d, const std::string &name,
                                                    int record_length,
                                                    const std::vector<std::string> &records)
{
    std::vector<uint8_t> data;
    for (const std::string &r : records) {
        std::string record = r.empty() ? std::string(1, '\xff') : r;
        record.resize(static_cast<size_t>(record_length), '\0');
        data.insert(data.end(), record.begin(), record.end());
    }
    size_t data_blocks = (data.size() + 253) / 254;
    // The DOS fills the rest of the last block with empty records.
    while (data.size() + static_cast<size_t>(record_length) <= data_blocks * 254) {
        data.push_back(0xff);
        data.resize(data.size() + static_cast<size_t>(record_length) - 1, 0);
    }
    size_t side_blocks = (data_blocks + 119) / 120;
    std::vector<std::pair<int, int>> blocks;
    for (int t : {17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 19, 20, 21, 22, 23, 24})
        for (int s = 0; s < d64_sectors(t) && blocks.size() < data_blocks + side_blocks; s++)
            if (d.is_free(t, s)) {
                d.set_used(t, s);
                blocks.emplace_back(t, s);
            }
    std::vector<std::pair<int, int>> sides(blocks.begin(), blocks.begin() + side_blocks);
    std::vector<std::pair<int, int>> file(blocks.begin() + side_blocks, blocks.end());
    disk_write_chain(d, file, data);
    for (size_t n = 0; n < sides.size(); n++) {
        uint8_t *b = d.block(sides[n].first, sides[n].second);
        size_t first = n * 120, listed = std::min<size_t>(120, file.size() - first);
        if (n + 1 < sides.size()) {
            b[0] = static_cast<uint8_t>(sides[n + 1].first);
            b[1] = static_cast<uint8_t>(sides[n + 1].second);
        } else {
            b[0] = 0;
            b[1] = static_cast<uint8_t>(16 + 2 * listed - 1);
        }
        b[2] = static_cast<uint8_t>(n);
        b[3] = static_cast<uint8_t>(record_length);
        for (size_t k = 0; k < sides.size(); k++) {
            b[4 + 2 * k] = static_cast<uint8_t>(sides[k].first);
            b[5 + 2 * k] = static_cast<uint8_t>(sides[k].second);
        }
        for (size_t i = 0; i < listed; i++) {
            b[16 + 2 * i] = static_cast<uint8_t>(file[first + i].first);
            b[17 + 2 * i] = static_cast<uint8_t>(file[first + i].second);
        }
    }
    uint8_t *e = disk_add_entry(d.block(18, 1), 0x84, file[0], name, blocks.size());
    if (e != nullptr) {
        e[21] = static_cast<uint8_t>(sides[0].first);
        e[22] = static_cast<uint8_t>(sides[0].second);
        e[23] = static_cast<uint8_t>(record_length);
    }
    return file;
}
