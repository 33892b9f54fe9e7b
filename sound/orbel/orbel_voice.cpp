// orbel_voice.cpp - the combined-waveform tables and the voice's model
// constants (see orbel_voice.h).

#include "sound/orbel/orbel_voice.h"

const uint16_t orbel_rate_periods[16] = {9,   32,  63,   95,   149,  220,   267,   313,
                                         392, 977, 1954, 3126, 3907, 11720, 19532, 31251};

namespace {

// When more than one waveform generator is selected they drive the same
// output lines: a line can only be high where every generator drives it
// high (the AND), and a high line is dragged down by low lines beside it.
// On the 8580 a line survives with one high neighbour; the 6581's stronger
// pull needs both neighbours high, which leaves only the widest runs of
// ones and makes its tables sparse and quiet. The top line has no upper
// neighbour and on the 6581 counts it as low. Each generator past the
// first pulls once more, so all three together are the quietest.
constexpr uint32_t orbel_combine_lines(uint32_t lines, int model)
{
    uint32_t up = lines >> 1;                        // the line above each bit, moved down
    uint32_t down = (lines << 1) & 0xfff;            // the line below each bit, moved up
    if (model == ORBEL_MODEL_8580)
        return lines & (up | down | 0x800 | 1);
    return lines & up & (down | 1);
}

constexpr uint32_t orbel_table_saw(uint32_t index)
{
    return index;
}

// The triangle at an accumulator whose top 12 bits are the index.
constexpr uint32_t orbel_table_triangle(uint32_t index)
{
    uint32_t acc = index << 12;
    return (((acc & ORBEL_ACC_MSB) ? ~acc : acc) >> 11) & 0xfff;
}

constexpr void orbel_fill_tables(orbel_wave_tables *t, int model)
{
    for (uint32_t i = 0; i < 4096; i++) {
        uint32_t saw = orbel_table_saw(i), tri = orbel_table_triangle(i);
        t->tri_saw[i] = static_cast<uint8_t>(orbel_combine_lines(saw & tri, model) >> 4);
        t->pulse_saw[i] = static_cast<uint8_t>(orbel_combine_lines(saw, model) >> 4);
        t->pulse_tri_saw[i] = static_cast<uint8_t>(
            orbel_combine_lines(orbel_combine_lines(saw & tri, model), model) >> 4);
        // Indexed by the 12-bit triangle value shifted right by one.
        uint32_t tri_at = (i << 1) & 0xfff;
        t->pulse_tri[i] = i < 2048 ? static_cast<uint8_t>(orbel_combine_lines(tri_at, model) >> 4) : 0;
    }
}

// Fixed numbers, made at build time.
struct orbel_wave_table_set {
    orbel_wave_tables model[2];
};

constexpr orbel_wave_table_set orbel_make_wave_tables(void)
{
    orbel_wave_table_set set{};
    orbel_fill_tables(&set.model[0], ORBEL_MODEL_6581);
    orbel_fill_tables(&set.model[1], ORBEL_MODEL_8580);
    return set;
}

constexpr orbel_wave_table_set orbel_wave_table_sets = orbel_make_wave_tables();

} // namespace

const orbel_wave_tables *orbel_wave_tables_of(int model)
{
    return &orbel_wave_table_sets.model[model == ORBEL_MODEL_8580 ? 1 : 0];
}

OrbelVoice::OrbelVoice()
{
    wave.sync_source = wave.sync_destination = nullptr;
    wave.waveform = 0;
    wave.reset();
    envelope.reset();
    set_model(ORBEL_MODEL_6581);
}

void OrbelVoice::set_model(int model)
{
    wave.tables = orbel_wave_tables_of(model);
    if (model == ORBEL_MODEL_8580) {
        wave_zero = 0x800;
        voice_dc = 0;
    } else {
        wave_zero = 0x380;
        voice_dc = 0x7f800;
    }
}
