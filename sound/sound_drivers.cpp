// sound_drivers.cpp - the drivers that do not play to the host: "wav"
// (RIFF/WAVE file), "fs" (raw samples), "dump" (SID register-write log),
// "speed" and "dummy" (discard everything).
//
// None offers free_space: the sound core never drains, adapts or paces by
// them, and they take everything they are given. Files are written in
// binary; each driver keeps one file, as only one device is open at a time.
// Reference: the RIFF WAVE PCM format (44-byte canonical header).

#include <cstdint>
#include <cstdio>

#include "core/heap_string.h"
#include "sound/sound.h"

namespace {

int sound_discard_write(const int16_t *samples, int count)
{
    return 0;
}

// Samples on disk are little-endian whatever the host's order.
size_t sound_write_le16_samples(FILE *f, const int16_t *samples, int count)
{
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
        return fwrite(samples, sizeof(int16_t), count, f);
    size_t written = 0;
    for (int i = 0; i < count; i++) {
        uint16_t v = static_cast<uint16_t>(samples[i]);
        uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        if (fwrite(b, 1, 2, f) != 2)
            break;
        written++;
    }
    return written;
}

// ---- wav

FILE *sound_wav_file = nullptr;
uint32_t sound_wav_samples = 0;

constexpr int SOUND_WAV_HEADER_SIZE = 44;
constexpr uint32_t SOUND_WAV_RIFF_REST = 36; // header bytes after the RIFF size field

void sound_wav_put16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

int sound_wav_open(const char *param, int *rate, int *fragment_size, int *fragment_count,
                   int *channels)
{
    sound_wav_file = fopen(param != nullptr ? param : "qarnsnd.wav", "wb");
    if (sound_wav_file == nullptr)
        return 1;
    sound_wav_samples = 0;
    int ch = *channels;
    uint8_t h[SOUND_WAV_HEADER_SIZE] = {'R', 'I', 'F', 'F', 'l', 'l', 'l', 'l', 'W', 'A', 'V',
                                        'E', 'f', 'm', 't', ' '};
    // The two size fields keep "llll" until the file is closed.
    store_le32(h + 16, 16);
    sound_wav_put16(h + 20, 1);
    sound_wav_put16(h + 22, static_cast<uint16_t>(ch));
    store_le32(h + 24, static_cast<uint32_t>(*rate));
    store_le32(h + 28, static_cast<uint32_t>(*rate * ch * 2));
    sound_wav_put16(h + 32, static_cast<uint16_t>(ch * 2));
    sound_wav_put16(h + 34, 16);
    const uint8_t tail[8] = {'d', 'a', 't', 'a', 'l', 'l', 'l', 'l'};
    for (int i = 0; i < 8; i++)
        h[36 + i] = tail[i];
    if (fwrite(h, 1, sizeof h, sound_wav_file) != sizeof h) {
        fclose(sound_wav_file);
        sound_wav_file = nullptr;
        return 1;
    }
    return 0;
}

int sound_wav_write(const int16_t *samples, int count)
{
    if (sound_write_le16_samples(sound_wav_file, samples, count) != static_cast<size_t>(count))
        return 1;
    sound_wav_samples += static_cast<uint32_t>(count);
    return 0;
}

void sound_wav_close(void)
{
    if (sound_wav_file == nullptr)
        return;
    uint32_t data_bytes = sound_wav_samples * 2;
    uint8_t b[4];
    store_le32(b, data_bytes + SOUND_WAV_RIFF_REST);
    if (fseek(sound_wav_file, 4, SEEK_SET) == 0)
        fwrite(b, 1, 4, sound_wav_file);
    store_le32(b, data_bytes);
    if (fseek(sound_wav_file, 40, SEEK_SET) == 0)
        fwrite(b, 1, 4, sound_wav_file);
    fclose(sound_wav_file);
    sound_wav_file = nullptr;
}

const sound_driver sound_wav_driver = {
    "wav", sound_wav_open, sound_wav_write, nullptr, nullptr, nullptr, sound_wav_close,
    nullptr, nullptr, 0,
};

// The mono file drivers: the file named by the device argument, else the
// driver's own default name; non-zero when it cannot be created.
int sound_mono_file_open(FILE **file, const char *param, const char *default_name, int *channels)
{
    *channels = 1;
    *file = fopen(param != nullptr ? param : default_name, "wb");
    return *file == nullptr ? 1 : 0;
}

void sound_mono_file_close(FILE **file)
{
    if (*file != nullptr)
        fclose(*file);
    *file = nullptr;
}

// ---- fs: one channel of raw samples

FILE *sound_fs_file = nullptr;

int sound_fs_open(const char *param, int *rate, int *fragment_size, int *fragment_count,
                  int *channels)
{
    return sound_mono_file_open(&sound_fs_file, param, "qarnsnd.raw", channels);
}

int sound_fs_write(const int16_t *samples, int count)
{
    return sound_write_le16_samples(sound_fs_file, samples, count) != static_cast<size_t>(count);
}

void sound_fs_close(void)
{
    sound_mono_file_close(&sound_fs_file);
}

const sound_driver sound_fs_driver = {
    "fs", sound_fs_open, sound_fs_write, nullptr, nullptr, nullptr, sound_fs_close,
    nullptr, nullptr, 0,
};

// ---- dump: the register writes with the cycles between them

FILE *sound_dump_file = nullptr;

int sound_dump_open(const char *param, int *rate, int *fragment_size, int *fragment_count,
                    int *channels)
{
    return sound_mono_file_open(&sound_dump_file, param, "qarnsnd.sid", channels);
}

int sound_dump_register_write(int reg, int value, uint32_t cycles, int chip)
{
    return fprintf(sound_dump_file, "%d %d %d\n", static_cast<int>(cycles), reg, value) < 0;
}

int sound_dump_flush(const char *text)
{
    if (fprintf(sound_dump_file, "%s", text) < 0)
        return 1;
    return fflush(sound_dump_file);
}

void sound_dump_close(void)
{
    sound_mono_file_close(&sound_dump_file);
}

const sound_driver sound_dump_driver = {
    "dump", sound_dump_open, sound_discard_write, sound_dump_register_write, sound_dump_flush,
    nullptr, sound_dump_close, nullptr, nullptr, 0,
};

// ---- speed and dummy: the emulation runs with sound on, nothing is kept

const sound_driver sound_speed_driver = {
    "speed", nullptr, sound_discard_write, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, 0,
};

const sound_driver sound_dummy_driver = {
    "dummy", nullptr, sound_discard_write, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, 0,
};

} // namespace

int sound_wav_register(void)
{
    return sound_add_driver(&sound_wav_driver);
}

int sound_fs_register(void)
{
    return sound_add_driver(&sound_fs_driver);
}

int sound_dump_register(void)
{
    return sound_add_driver(&sound_dump_driver);
}

int sound_speed_register(void)
{
    return sound_add_driver(&sound_speed_driver);
}

int sound_dummy_register(void)
{
    return sound_add_driver(&sound_dummy_driver);
}
