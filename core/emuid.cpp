// emuid.cpp - the emulator identification registers.

#include "core/emuid.h"

#include <array>
#include <cstddef>

namespace {

constexpr size_t EMUID_SIZE = 96, EMUID_TEXT_LENGTH = 89;
constexpr size_t EMUID_TOGGLE = 95;

// Upper-case only: a program that prints the text with the Kernal in its
// power-on character set shows letters, not graphics characters.
constexpr char emuid_text[] = "QARN V" QARN_VERSION " - CYCLE-EXACT COMMODORE 64 EMULATOR";
static_assert(sizeof emuid_text - 1 <= EMUID_TEXT_LENGTH, "the identification text has 89 places");

constexpr std::array<uint8_t, EMUID_SIZE> emuid_build_block(void)
{
    std::array<uint8_t, EMUID_SIZE> block{};
    for (size_t i = 0; i < EMUID_TEXT_LENGTH; i++)
        block[i] = i < sizeof emuid_text - 1 ? static_cast<uint8_t>(emuid_text[i]) : ' ';
    // After the text: 0 at 89-91, 1 at 92 and 93, the product's initial at 94.
    block[92] = 1;
    block[93] = 1;
    block[94] = 'Q';
    block[EMUID_TOGGLE] = 0x55;
    return block;
}

// Byte 95 flips on every read for the whole run: a program tells these
// registers from open bus or a cartridge ROM by reading it twice.
std::array<uint8_t, EMUID_SIZE> emuid_block = emuid_build_block();

} // namespace

uint8_t emulator_id_read(unsigned offset)
{
    offset %= EMUID_SIZE;
    if (offset == EMUID_TOGGLE)
        emuid_block[EMUID_TOGGLE] = static_cast<uint8_t>(~emuid_block[EMUID_TOGGLE]);
    return emuid_block[offset];
}
