// cartridge.h - the expansion port and the cartridge plugged into it.
//
// The port knows which cartridge is attached, loads its image (raw, or a CRT
// file through cartridge_crt.h) and drives what the memory map sees of it:
// the EXROM and GAME lines, ROML ($8000-$9FFF), ROMH ($A000-$BFFF, or
// $E000-$FFFF in ultimax), the ultimax windows, IO1 ($DE00-$DEFF) and IO2
// ($DF00-$DFFF), the cartridge RAM and the bank numbers. Each access the
// map routes here is served by the active kind's handler, chosen with a
// switch on the kind (no table of pointers on the access path), or by the
// inert default: ROML and ROMH read their current banks, the ultimax-only
// areas and IO1/IO2 float to the VIC-II's bus value, stores are ignored.
// The port also owns the freeze button (an NMI), the six cartridge
// settings with their deferred attach, and the attach options.
#pragma once

#include <cstdint>

// Cartridge kinds: positive numbers are the CRT format's hardware types,
// negative ones the program's own.
enum cartridge_kind_number : int {
    CARTRIDGE_NONE = -1,
    CARTRIDGE_CRT = 0,
    CARTRIDGE_GENERIC_16KB = -2,
    CARTRIDGE_GENERIC_8KB = -3,
    CARTRIDGE_SUPER_SNAPSHOT_4 = -4,
    CARTRIDGE_RETRO_REPLAY = -5,
    CARTRIDGE_ULTIMAX = -6,
    CARTRIDGE_IDE64 = -7,
    CARTRIDGE_IEEE488 = -11,
    CARTRIDGE_ACTION_REPLAY = 1,
    CARTRIDGE_KCS_POWER = 2,
    CARTRIDGE_FINAL_III = 3,
    CARTRIDGE_SIMONS_BASIC = 4,
    CARTRIDGE_OCEAN = 5,
    CARTRIDGE_EXPERT = 6,
    CARTRIDGE_FUNPLAY = 7,
    CARTRIDGE_SUPER_GAMES = 8,
    CARTRIDGE_ATOMIC_POWER = 9,
    CARTRIDGE_EPYX_FASTLOAD = 10,
    CARTRIDGE_WESTERMANN = 11,
    CARTRIDGE_REX = 12,
    CARTRIDGE_FINAL_I = 13,
    CARTRIDGE_GAME_SYSTEM = 15,
    CARTRIDGE_WARPSPEED = 16,
    CARTRIDGE_DINAMIC = 17,
    CARTRIDGE_ZAXXON = 18,
    CARTRIDGE_MAGIC_DESK = 19,
    CARTRIDGE_SUPER_SNAPSHOT_5 = 20,
};

// The attach's work buffer: the largest CRT layout plus room.
constexpr int CARTRIDGE_BUFFER_SIZE = 0x88000;

// The kind handed to the last successful attach (0 for a CRT file), -1.
extern int cartridge_attached_kind;
// The hardware type of the attached CRT file (-2, -3 or -6 for type 0), -1.
extern int cartridge_crt_type;
// The kind whose handlers serve the port, -1 when none.
extern int cartridge_active_kind;
extern int cartridge_roml_bank, cartridge_romh_bank;
extern int cartridge_ram_enabled;
extern int cartridge_expert_mode; // CartridgeMode: 0 off, 1 prg, 2 on

extern uint8_t cartridge_ram[0x8000];
extern uint8_t cartridge_roml_image[0x80000]; // 64 banks of 8 KB
extern uint8_t cartridge_romh_image[0x20000]; // 16 banks of 8 KB

uint8_t cartridge_roml_read(uint16_t address);
void cartridge_roml_store(uint16_t address, uint8_t value);
uint8_t cartridge_romh_read(uint16_t address);
uint8_t cartridge_ultimax_1000_read(uint16_t address);
void cartridge_ultimax_1000_store(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_a000_read(uint16_t address);
void cartridge_ultimax_a000_store(uint16_t address, uint8_t value);
uint8_t cartridge_ultimax_c000_read(uint16_t address);
void cartridge_ultimax_c000_store(uint16_t address, uint8_t value);
uint8_t cartridge_io1_read(uint16_t address);
void cartridge_io1_store(uint16_t address, uint8_t value);
uint8_t cartridge_io2_read(uint16_t address);
void cartridge_io2_store(uint16_t address, uint8_t value);

// The active kind's reset configuration, at the end of every table rebuild;
// with no kind the lines are released, banks 0, cartridge RAM off.
void cartridge_init_config(void);

// The VIC-II's view of the port in the first clock phase: 1 while the
// cartridge holds the ultimax configuration for the video chip's fetches,
// which then see ROMH at $3000-$3FFF of every bank.
extern int cartridge_ultimax_phi1;
// The processor's half: EXROM released and GAME asserted.
extern int cartridge_ultimax_phi2;
// The ROMH bank the VIC-II sees in ultimax mode (8 KB).
const uint8_t *cartridge_ultimax_phi1_romh(void);

// Life cycle, from the machine.
int cartridge_register_resources(void);
int cartridge_register_options(void);
void cartridge_free_resources(void);
// The freeze alarm and the port's NMI source; after the main scheduler
// and interrupt state exist.
void cartridge_init(void);
// The machine's reset of its hardware.
void cartridge_reset(void);
// The machine's shut-down: the cartridge goes without a reset.
void cartridge_shutdown(void);

// Commands (front end, options). An attach of a file the kind cannot use
// returns -1 and leaves the attached cartridge as it was.
int cartridge_attach_file(int kind, const char *name);
void cartridge_detach_current(void);
void cartridge_store_as_default(void);
void cartridge_freeze_press(void);
void cartridge_release_freeze(void);
// The attached image's name, or null.
const char *cartridge_current_file(void);

// Services for the kinds.
// Applies configuration bytes for the two clock phases: bits 0-1 the lines
// (0 8 KB, 1 16 KB, 2 off, 3 ultimax), bits 3-4 both banks, bit 5 the RAM
// at $8000, bit 6 releases the freeze NMI. write_access: the caller is a
// processor store (the VIC-II catches up to its write cycle).
void cartridge_config_changed(uint8_t mode_phi1, uint8_t mode_phi2, int write_access);
// The same with one byte for both phases.
inline void cartridge_config(uint8_t mode, int write_access)
{
    cartridge_config_changed(mode, mode, write_access);
}
void cartridge_set_roml_bank(int bank);
void cartridge_set_romh_bank(int bank);
