// pending_glue.cpp - placeholders for the 1541/1571 VIA glue while it is
// being built; each goes when its module has it.
#include "drive/drivecpu.h"
#include "drive/via1d1541.h"
#include "drive/via2d.h"

void via1d1541_setup_context(drivecpu_state *) {}
void via1d1541_init(drivecpu_state *) {}
void via1d1541_reset(drivecpu_state *) {}
void via1d1541_store(drivecpu_state *, uint16_t, uint8_t) {}
uint8_t via1d1541_read(drivecpu_state *, uint16_t) { return 0; }
uint8_t via1d1541_peek(drivecpu_state *, uint16_t) { return 0; }
void via2d_setup_context(drivecpu_state *) {}
void via2d_init(drivecpu_state *) {}
void via2d_reset(drivecpu_state *) {}
void via2d_store(drivecpu_state *, uint16_t, uint8_t) {}
uint8_t via2d_read(drivecpu_state *, uint16_t) { return 0; }
uint8_t via2d_peek(drivecpu_state *, uint16_t) { return 0; }
int via2d_write_snapshot_module(drivecpu_state *, snapshot_file *) { return 0; }
int via2d_read_snapshot_module(drivecpu_state *, snapshot_file *) { return 0; }
