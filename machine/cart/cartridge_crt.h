// cartridge_crt.h - CRT cartridge files: a 64-byte header with the
// hardware type, then CHIP packets, every number big-endian.
//
// The reader checks the header, reads the packets the type expects and
// places their data in the port's work buffer in the layout of the kind's
// set-up. It refuses (-1, with a log line naming the reason) a wrong
// signature, a type the port does not know, a packet that breaks its
// type's rule (load address, size, bank) and a file that ends inside a
// packet; the type is reported only for a file read whole. The writer
// stores the Expert cartridge's RAM as a CRT file of type 6.
#pragma once

#include <cstdint>

// buffer: CARTRIDGE_BUFFER_SIZE bytes. On success *type is the hardware
// type, for type 0 the generic kind (-2, -3 or -6).
int crt_attach(const char *name, uint8_t *buffer, int *type);
int crt_save_expert(const char *name);
void crt_init_log(void);
