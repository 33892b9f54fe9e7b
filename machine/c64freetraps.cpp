// c64freetraps.cpp - the free Kernal's trap rows and the functions that
// adapt its conventions to the serial and tape layers (see c64freetraps.h).

#include "machine/c64freetraps.h"

#include "core/romtrap.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "media/serial.h"
#include "media/tape.h"

namespace {

// The free Kernal's own locations.
constexpr uint16_t FREE_BYTE_ADDRESS = 0xa4;     // the byte sent or received
constexpr uint16_t FREE_PROTOCOL_ADDRESS = 0xa3; // 0: the standard protocol
constexpr uint16_t FREE_TAPE_BUFFER_POINTER_ADDRESS = 0xb2;
constexpr uint16_t FREE_TAPE_VERIFY_FLAG_ADDRESS = 0x93;
constexpr uint16_t FREE_TAPE_CHECKSUM_ADDRESS = 0x9b; // the loader's running checksum

constexpr uint8_t FREE_ERROR_DEVICE_NOT_PRESENT = 5;
constexpr uint8_t FREE_TAPE_HEADER_END_OF_TAPE = 5;
constexpr uint8_t FREE_TAPE_KERNAL_LOAD = 0x0e; // what the tape layer takes for a LOAD
constexpr uint8_t FREE_TAPE_ST_SHORT_BLOCK = 0x10;

// The serial layer takes the byte where the original Kernal keeps it ($95);
// the free Kernal keeps a buffered CIOUT byte there, which gets its value
// back after the call.
int free_serial_serve(int (*serve)(void), uint8_t byte)
{
    uint8_t kept = mem_cpu_read(SERIAL_ATN_BYTE_ADDRESS);
    mem_cpu_write(SERIAL_ATN_BYTE_ADDRESS, byte);
    int served = serve();
    mem_cpu_write(SERIAL_ATN_BYTE_ADDRESS, kept);
    if (served)
        mem_cpu_write(FREE_PROTOCOL_ADDRESS, 0);
    return served;
}

// The free Kernal learns of an absent device from the carry of its command
// routine (with error 5 in A), not from ST. ST's not-present bit starts
// clear so that only this command's answer counts.
int free_trap_command(void)
{
    uint8_t status = serial_st_get();
    mem_cpu_write(SERIAL_ST_ADDRESS, status & static_cast<uint8_t>(~SERIAL_ST_DEVICE_NOT_PRESENT));
    if (!free_serial_serve(serial_trap_attention, mem_cpu_read(FREE_BYTE_ADDRESS))) {
        mem_cpu_write(SERIAL_ST_ADDRESS, status);
        return 0;
    }
    if (serial_st_get() & SERIAL_ST_DEVICE_NOT_PRESENT) {
        maincpu_registers.a = FREE_ERROR_DEVICE_NOT_PRESENT;
        maincpu_registers.n = maincpu_registers.z = FREE_ERROR_DEVICE_NOT_PRESENT;
        maincpu_registers.p |= P_CARRY;
    }
    return 1;
}

int free_trap_send(void)
{
    return free_serial_serve(serial_trap_send, mem_cpu_read(FREE_BYTE_ADDRESS));
}

int free_trap_out(void)
{
    return free_serial_serve(serial_trap_send, maincpu_registers.a);
}

int free_trap_receive(void)
{
    if (!serial_trap_receive())
        return 0;
    mem_cpu_write(FREE_PROTOCOL_ADDRESS, 0);
    return 1;
}

int free_trap_turn_around(void)
{
    if (!serial_trap_ready())
        return 0;
    maincpu_registers.p &= static_cast<uint8_t>(~P_CARRY);
    return 1;
}

// The header goes into the tape buffer as the ROM's own header read leaves
// it. A VERIFY stays a VERIFY: the free Kernal keeps its flag through the
// search. Past the last file the ROM's own search runs.
int free_trap_tape_header(void)
{
    uint8_t verify = mem_cpu_read(FREE_TAPE_VERIFY_FLAG_ADDRESS);
    tape_trap_find_header();
    mem_cpu_write(FREE_TAPE_VERIFY_FLAG_ADDRESS, verify);
    uint16_t buffer = static_cast<uint16_t>(
        mem_cpu_read(FREE_TAPE_BUFFER_POINTER_ADDRESS)
        | mem_cpu_read(FREE_TAPE_BUFFER_POINTER_ADDRESS + 1) << 8);
    return mem_main_ram[buffer] != FREE_TAPE_HEADER_END_OF_TAPE;
}

// The loader resumes at its checksum test (X against the running sum), so
// a short block takes its own load-error path.
int free_trap_tape_receive(void)
{
    maincpu_registers.x = FREE_TAPE_KERNAL_LOAD;
    tape_trap_receive();
    bool short_block = mem_cpu_read(SERIAL_ST_ADDRESS) & FREE_TAPE_ST_SHORT_BLOCK;
    mem_cpu_write(FREE_TAPE_CHECKSUM_ADDRESS, 0);
    maincpu_registers.x = short_block ? 1 : 0;
    return 1;
}

} // namespace

// Every serial trap returns through an RTS with nothing pushed: $FAAF ends
// the ROM's own success exit, $FA14 CIOUT and $EF7C the receive routine.
const rom_trap machine_free_serial_trap_list[] = {
    {"FreeSerialCommand", 0xfabe, 0xfaaf, {0x8a, 0x48, 0x98}, free_trap_command,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"FreeSerialSendByte", 0xf0c9, 0xfaaf, {0x08, 0xa5, 0xa3}, free_trap_send,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"FreeSerialSendLastByte", 0xf0d5, 0xfaaf, {0x8a, 0x48, 0x98}, free_trap_send,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"FreeSerialOut", 0xfa09, 0xfa14, {0x48, 0xa5, 0x94}, free_trap_out, mem_kernal_trap_read,
     mem_kernal_trap_store},
    {"FreeSerialReceiveByte", 0xef21, 0xef7c, {0xa5, 0xa3, 0xc9}, free_trap_receive,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"FreeSerialTurnAround", 0xfb91, 0xfaaf, {0x8a, 0x48, 0x98}, free_trap_turn_around,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

// Both header rows go on after the ROM's own header read ($E9AD), the data
// row at the checksum test ($E9F5).
const rom_trap machine_free_tape_trap_list[] = {
    {"FreeTapeFindFirstHeader", 0xe987, 0xe9ad, {0x20, 0x5f, 0xed}, free_trap_tape_header,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"FreeTapeFindHeader", 0xe98f, 0xe9ad, {0x20, 0xeb, 0xec}, free_trap_tape_header,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {"FreeTapeReceive", 0xe9c3, 0xe9f5, {0xa2, 0x0a, 0xbd}, free_trap_tape_receive,
     mem_kernal_trap_read, mem_kernal_trap_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};
