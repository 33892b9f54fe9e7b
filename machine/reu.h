// reu.h - the RAM expansion unit (REU): a Commodore 1700/1750/1764 style
// DMA memory expansion of 128 KB to 16 MB.
//
// Models: the 8726 REC's 16 registers at $DF00-$DF0F (repeated through
// IO2), stash, fetch, swap and verify with one processor cycle per byte
// (two for swap) taken from the stalled processor while the VIC-II keeps
// drawing, address wrap inside the unit, fixed addresses, autoload, the
// end-of-block and verify-error interrupts, and a transfer armed to start
// on a store to $FF00 (the memory map reports that store). The I/O area
// hands the unit IO2 while no cartridge kind is active; the kinds that pass
// IO2 on call reu_read and reu_store themselves.
// Not modelled: the REC's exact bus release to the VIC-II within a cycle
// (the transfer pauses while the VIC-II steals, as the processor would).
// Reference: the Commodore 1764 RAM expansion user's guide and the 8726 REC
// data sheet.
//
// The image file keeps the unit's memory from one run to the next. It is
// read only when it has exactly the unit's size; a file of another size, an
// unreadable file or a directory is left as it is and never written (the
// unit starts empty, and the log says why). Writes go to a temporary file
// beside the image that then replaces it, so an interrupted write never
// leaves half an image.
#pragma once

#include <cstdint>

struct snapshot_file;

extern int reu_enabled;      // the setting REU
extern int reu_size_kb;      // the setting REUsize
extern unsigned reu_size;    // reu_size_kb * 1024
extern char *reu_filename;   // the setting REUfilename (never null once registered)
extern uint8_t *reu_ram;     // reu_size bytes while enabled, else null
extern uint8_t reu_registers[16];
extern int reu_dma_armed;

enum reu_register : uint8_t {
    REU_STATUS, REU_COMMAND, REU_C64_LOW, REU_C64_HIGH, REU_UNIT_LOW, REU_UNIT_HIGH, REU_UNIT_BANK,
    REU_LENGTH_LOW, REU_LENGTH_HIGH, REU_INT_MASK, REU_ADDRESS_CONTROL,
};
constexpr uint8_t REU_STATUS_IRQ = 0x80, REU_STATUS_END_OF_BLOCK = 0x40,
                  REU_STATUS_VERIFY_ERROR = 0x20, REU_STATUS_SIZE = 0x10;
constexpr uint8_t REU_COMMAND_EXECUTE = 0x80, REU_COMMAND_AUTOLOAD = 0x20,
                  REU_COMMAND_NO_FF00 = 0x10, REU_COMMAND_TYPE = 0x03;
constexpr uint8_t REU_TYPE_STASH = 0, REU_TYPE_FETCH = 1, REU_TYPE_SWAP = 2, REU_TYPE_VERIFY = 3;
constexpr uint8_t REU_INT_ENABLE = 0x80, REU_INT_END_OF_BLOCK = 0x40, REU_INT_VERIFY_ERROR = 0x20;
constexpr uint8_t REU_FIX_C64 = 0x80, REU_FIX_UNIT = 0x40;

int reu_register_resources(void);
int reu_register_options(void);
void reu_free_resources(void);

// The log "REU" and the interrupt source "REU"; once, at machine set-up.
void reu_init(void);
// The registers' reset values; an armed transfer stays armed.
void reu_reset(void);
// Writes the image (when named and the unit owns it) and frees the memory.
void reu_shutdown(void);

uint8_t reu_read(uint16_t reg);
// Stores made by the unit's own transfer (a fetch or swap onto $DF00-$DF0F)
// are not heard: the registers are busy while the transfer runs.
void reu_store(uint16_t reg, uint8_t value);
// Runs or arms a transfer: 0 arms, a positive trigger runs at once, -1 runs
// only when one is armed (the memory map's call after a store to $FF00).
// A call while the unit's own transfer runs does nothing.
void reu_dma(int trigger);

// The settings' setters; 0 or -1.
int reu_set_enabled(int value, int param = 0);
int reu_set_size(int kb, int param = 0);
int reu_set_filename(const char *name, int param = 0);

int reu_activate(void);
int reu_deactivate(void);

// "REU1764" version 0.0: the size in KB, the 16 registers, the memory.
int reu_write_snapshot(snapshot_file *file);
// -1 without a message when the file has no module.
int reu_read_snapshot(snapshot_file *file);
// 0 when a module of this version can be read, else -1 with the message.
int reu_snapshot_check_version(uint8_t major, uint8_t minor);
