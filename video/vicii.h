// vicii.h - the MOS 6569/6567 VIC-II video chip, as the machine reaches it.
//
// The chip is emulated cycle by cycle against the main processor's clock:
// bad lines and sprite DMA steal the processor's cycles, raster, collision
// and light-pen interrupts are raised at their cycles, and every line is
// drawn by the raster renderer into the draw buffer with the register
// changes made during it. The chip's record and its modules' shared entry
// points are in vicii_types.h.
#pragma once

#include <cstdint>

struct frame_timing;
struct raster_state;
struct video_output;

// Creation at machine set-up (model 0 VIC-II, 1 VIC-IIe); null on failure.
raster_state *vicii_create(int model);
void vicii_reset_chip(void);
// Hard reset: every register written with 0.
void vicii_power_up(void);
void vicii_destroy(void);
// The machine's timing standard, whenever it is set (also before creation).
void vicii_apply_video_standard(const frame_timing *timing);

// RAM store handlers for the pages of the VIC-II's current bank; the _idle
// variants serve the pages that hold the bank's $3FFF and $39FF (the idle
// byte the chip reads between fetches).
void vicii_ram_write(uint16_t address, uint8_t value);
void vicii_ram_write_idle(uint16_t address, uint8_t value);
void vicii_ram_write_idle_ecm(uint16_t address, uint8_t value);

// The byte the chip leaves on the bus in the current cycle: after running
// its due events, and (the _compute form) without that catch-up.
uint8_t vicii_bus_value(void);
uint8_t vicii_bus_value_compute(void);

// Registers $D000-$D3FF (the 64 registers repeat every 64 bytes).
uint8_t vicii_read_register(uint16_t address);
void vicii_write_register(uint16_t address, uint8_t value);
uint8_t vicii_peek_register(uint16_t address);

// What the memory map tells the chip: its bank (0-3, from CIA2), where it
// sees the character ROM, and the character ROM and colour RAM images.
void vicii_set_vbank(int bank);
void vicii_set_chargen_match(uint16_t mask, uint16_t value);
void vicii_set_memory_images(const uint8_t *chargen_rom, const uint8_t *color_ram);
void vicii_update_memory_pointers(void);

// The light-pen input fell at clock (CIA1's PB4, or the pen itself).
void vicii_latch_light_pen(uint32_t clock);

// Runs the chip's due events; pending_write_cycles is how many cycles the
// access lies before the current clock.
void vicii_run_pending_events(int32_t pending_write_cycles);

// Settings (VICIICheckSsColl, VICIICheckSbColl, VICIINewLuminances,
// VICIIVideoCache) and options, at start-up; 0 or -1.
int vicii_register_settings(void);
int vicii_register_options(void);

// The draw buffer and the output of the chip's raster.
video_output *vicii_get_output(void);
raster_state *vicii_get_raster(void);
// The screenshot's view of the draw buffer: palette, screen size, displayed
// lines, extra left border and the buffer with its line size.
struct screenshot_record;
void vicii_fill_screenshot(screenshot_record *record);

// The snapshot module "VIC-II": written at an instruction boundary, read
// only at the same line and cycle (the machine restores its clock first);
// 0 or -1. The machine cancels the chip's events before reading modules.
struct snapshot_file;
int vicii_write_snapshot(snapshot_file *file);
int vicii_read_snapshot(snapshot_file *file);
// 0 when a "VIC-II" module of this version can be read, else -1 with the
// version message.
int vicii_snapshot_check_version(uint8_t major, uint8_t minor);
void vicii_cancel_events_for_snapshot(void);
