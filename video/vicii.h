// vicii.h - the MOS 6569/6567 VIC-II video chip, as the machine reaches it.
//
// These are the chip's entry points that the memory map, the I/O area and
// the machine call. The chip model behind them is not built yet: until it
// is, a stand-in answers them with the least the Kernal and BASIC need: a
// register file, the raster line in $D011/$D012 derived from the main clock
// (line = clock / cycles per line modulo lines per frame), the
// raster flag in $D019, and as the bus value the idle byte the chip reads
// at $3FFF of its bank. It draws nothing, steals no cycles and raises no
// interrupt. At every frame boundary it calls the frame pacing.
#pragma once

#include <cstdint>

struct frame_timing;
struct raster_state;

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
