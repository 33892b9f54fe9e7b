// via2d.h - VIA2 of the 1541, 1541-II, 1571 and 2031 at $1C00: the disk
// mechanism (head stepper, motor, LED, bit-rate zone, GCR data port, SYNC
// and write-protect sense, byte-ready enable and the head mode).
#pragma once

#include <cstdint>

struct drivecpu_state;
struct snapshot_file;

void via2d_setup_context(drivecpu_state *cpu);
void via2d_init(drivecpu_state *cpu);
void via2d_reset(drivecpu_state *cpu);
void via2d_store(drivecpu_state *cpu, uint16_t address, uint8_t value);
uint8_t via2d_read(drivecpu_state *cpu, uint16_t address);
uint8_t via2d_peek(drivecpu_state *cpu, uint16_t address);
int via2d_write_snapshot_module(drivecpu_state *cpu, snapshot_file *snapshot);
int via2d_read_snapshot_module(drivecpu_state *cpu, snapshot_file *snapshot);
