// tfe.h - the ethernet cartridge: a CS8900A in 8-bit I/O mode, as the TFE
// unit or with the RR-Net register layout.
//
// While active the chip's 16 registers answer at $DE00-$DE0F (repeated
// through IO1); behind them lies the 4 KB PacketPage. Frames go to and come
// from the host through host/tfearch: a frame is sent when the program has
// written its last byte, and one is taken from the host at each read of the
// receive event. The cartridge is switched on by its own setting beside the
// cartridge port; a machine reset does not reset it, and it has no snapshot.
#pragma once

#include <cstdint>

// ETHERNET_ACTIVE: the cartridge is switched on.
extern int tfe_enabled;
// ETHERNET_DISABLED: the host cannot capture, for the rest of the run.
extern int tfe_cannot_use;
extern int tfe_as_rr_net;
extern char *tfe_interface;

// The PacketPage while active (4096 bytes), else nullptr.
extern uint8_t *tfe_packetpage;

int tfe_register_resources(void);
int tfe_register_options(void);
// Opens the log and starts the host's capture; without it the cartridge
// stays off for the run.
void tfe_init(void);
void tfe_shutdown(void);
void tfe_reset(void);

// Register = address AND $0F, as the program addresses it (the RR-Net
// layout is applied here).
uint8_t tfe_read(uint16_t reg);
void tfe_store(uint16_t reg, uint8_t value);

// The host's interfaces for the choice of ETHERNET_INTERFACE (1 or 0; a
// failing open sets ETHERNET_DISABLED); names are malloc'd (free).
int tfe_adapter_list_open(void);
int tfe_adapter_list_next(char **name, char **description);
void tfe_adapter_list_close(void);
