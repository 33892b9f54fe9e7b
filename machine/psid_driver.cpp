// psid_driver.cpp - the tune player's 6502 driver as an o65 image,
// assembled for $1000 and relocated to its pages at set-up.
//
// The text segment opens with the parameter block the loader fills (see
// psid_driver_param). The start routine, entered through the Kernal's
// cartridge check at reset, silences the chips' interrupts, puts back the
// nine bytes the signature covered, installs the handlers, programs the
// raster line or CIA1 timer A (PAL or NTSC frame rate), calls init with the
// song index in A and idles; the IRQ handler calls play with the tune's
// bank value in $01. Every absolute address inside the driver has a word
// entry in the text relocation table.
#include "machine/psid.h"

const uint8_t psid_driver_image[] = {
    // header: magic, version, mode 0, text $1000 (306 bytes), no data, bss or zero page
    0x01, 0x00, 0x6f, 0x36, 0x35, 0x00, 0x00, 0x00, 0x00, 0x10, 0x32, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // options: file name, author; end
    0x12, 0x00, 0x70, 0x73, 0x69, 0x64, 0x5f, 0x64, 0x72, 0x69, 0x76, 0x65, 0x72, 0x2e, 0x61, 0x36, 0x35, 0x00, 0x07, 0x03, 0x51, 0x41, 0x52, 0x4e, 0x00, 0x00,
    // text segment
    0x4c, 0x20, 0x10,                        // jmp start
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // saved $8000-$8008
    0x00,                                    // tune number
    0x00,                                    // number of tunes
    0x00, 0x00,                              // load address
    0x00, 0x00,                              // init address
    0x00, 0x00,                              // play address
    0x00, 0x00, 0x00, 0x00,                  // speed
    0x00,                                    // PAL flag
    0x00,                                    // bank for play
    0x04, 0x11,                              // .word irq
    0x23, 0x11,                              // .word brk
    0x2c, 0x11,                              // .word nmi
    // start:
    0x78,                                    // sei
    0xa9, 0x00,                              // lda #$00
    0x8d, 0x1a, 0xd0,                        // sta $D01A
    0xad, 0x19, 0xd0,                        // lda $D019
    0x8d, 0x19, 0xd0,                        // sta $D019
    0xa9, 0x7f,                              // lda #$7F
    0x8d, 0x0d, 0xdc,                        // sta $DC0D
    0x8d, 0x0d, 0xdd,                        // sta $DD0D
    0xad, 0x0d, 0xdc,                        // lda $DC0D
    0xad, 0x0d, 0xdd,                        // lda $DD0D
    0xa2, 0x08,                              // ldx #$08
    // restore:
    0xbd, 0x03, 0x10,                        // lda base+3,x
    0x9d, 0x00, 0x80,                        // sta $8000,x
    0xca,                                    // dex
    0x10, 0xf7,                              // bpl restore
    0xad, 0x11, 0x10,                        // lda base+17
    0xc9, 0x03,                              // cmp #$03
    0x90, 0x14,                              // bcc nohandlers
    0xd0, 0x07,                              // bne handlers
    0xad, 0x10, 0x10,                        // lda base+16
    0xc9, 0x1a,                              // cmp #$1A
    0x90, 0x0b,                              // bcc nohandlers
    // handlers:
    0xa2, 0x05,                              // ldx #$05
    // hcopy:
    0xbd, 0x1a, 0x10,                        // lda base+26,x
    0x9d, 0x14, 0x03,                        // sta $0314,x
    0xca,                                    // dex
    0x10, 0xf7,                              // bpl hcopy
    // nohandlers:
    0xa9, 0x1b,                              // lda #$1B
    0x8d, 0x11, 0xd0,                        // sta $D011
    0xa9, 0x00,                              // lda #$00
    0x8d, 0x12, 0xd0,                        // sta $D012
    0xa2, 0x25,                              // ldx #$25
    0xa0, 0x40,                              // ldy #$40
    0xad, 0x18, 0x10,                        // lda base+24
    0xd0, 0x04,                              // bne latch
    0xa2, 0x95,                              // ldx #$95
    0xa0, 0x42,                              // ldy #$42
    // latch:
    0x8e, 0x04, 0xdc,                        // stx $DC04
    0x8c, 0x05, 0xdc,                        // sty $DC05
    0xa9, 0x0f,                              // lda #$0F
    0x8d, 0x18, 0xd4,                        // sta $D418
    0xae, 0x0c, 0x10,                        // ldx base+12
    0xca,                                    // dex
    0xec, 0x0d, 0x10,                        // cpx base+13
    0x90, 0x02,                              // bcc index
    0xa2, 0x00,                              // ldx #$00
    // index:
    0x8a,                                    // txa
    0x48,                                    // pha
    0xad, 0x13, 0x10,                        // lda base+19
    0xf0, 0x26,                              // beq cia
    0x8a,                                    // txa
    0xc9, 0x1f,                              // cmp #$1F
    0x90, 0x02,                              // bcc bitno
    0xa9, 0x1f,                              // lda #$1F
    // bitno:
    0x48,                                    // pha
    0x4a,                                    // lsr
    0x4a,                                    // lsr
    0x4a,                                    // lsr
    0xa8,                                    // tay
    0x68,                                    // pla
    0x29, 0x07,                              // and #$07
    0xaa,                                    // tax
    0xb9, 0x14, 0x10,                        // lda base+20,y
    0xe0, 0x00,                              // cpx #$00
    0xf0, 0x04,                              // beq test
    // shift:
    0x4a,                                    // lsr
    0xca,                                    // dex
    0xd0, 0xfc,                              // bne shift
    // test:
    0x29, 0x01,                              // and #$01
    0xd0, 0x07,                              // bne cia
    0xa9, 0x81,                              // lda #$81
    0x8d, 0x1a, 0xd0,                        // sta $D01A
    0xd0, 0x0a,                              // bne callinit
    // cia:
    0xa9, 0x81,                              // lda #$81
    0x8d, 0x0d, 0xdc,                        // sta $DC0D
    0xa9, 0x01,                              // lda #$01
    0x8d, 0x0e, 0xdc,                        // sta $DC0E
    // callinit:
    0xa9, 0x2f,                              // lda #$2F
    0x8d, 0x00, 0x00,                        // sta $0000
    0xad, 0x11, 0x10,                        // lda base+17
    0x20, 0xf0, 0x10,                        // jsr bank
    0x8d, 0x01, 0x00,                        // sta $0001
    0x68,                                    // pla
    0x20, 0x01, 0x11,                        // jsr init
    0xad, 0x12, 0x10,                        // lda base+18
    0x0d, 0x13, 0x10,                        // ora base+19
    0xf0, 0x0e,                              // beq idle
    0xad, 0x13, 0x10,                        // lda base+19
    0x20, 0xf0, 0x10,                        // jsr bank
    0x8d, 0x19, 0x10,                        // sta base+25
    0xa9, 0x36,                              // lda #$36
    0x8d, 0x01, 0x00,                        // sta $0001
    // idle:
    0x58,                                    // cli
    // loop:
    0x4c, 0xed, 0x10,                        // jmp loop
    // bank:
    0xc9, 0xe0,                              // cmp #$E0
    0x90, 0x03,                              // bcc notkernal
    0xa9, 0x35,                              // lda #$35
    0x60,                                    // rts
    // notkernal:
    0xc9, 0xd0,                              // cmp #$D0
    0x90, 0x03,                              // bcc notio
    0xa9, 0x34,                              // lda #$34
    0x60,                                    // rts
    // notio:
    0xa9, 0x36,                              // lda #$36
    0x60,                                    // rts
    // init:
    0x6c, 0x10, 0x10,                        // jmp (base+16)
    // irq:
    0xad, 0x12, 0x10,                        // lda base+18
    0x0d, 0x13, 0x10,                        // ora base+19
    0xf0, 0x0e,                              // beq ack
    0xad, 0x19, 0x10,                        // lda base+25
    0x8d, 0x01, 0x00,                        // sta $0001
    0x20, 0x29, 0x11,                        // jsr play
    0xa9, 0x36,                              // lda #$36
    0x8d, 0x01, 0x00,                        // sta $0001
    // ack:
    0xad, 0x19, 0xd0,                        // lda $D019
    0x8d, 0x19, 0xd0,                        // sta $D019
    0xad, 0x0d, 0xdc,                        // lda $DC0D
    // brk:
    0x68,                                    // pla
    0xa8,                                    // tay
    0x68,                                    // pla
    0xaa,                                    // tax
    0x68,                                    // pla
    0x40,                                    // rti
    // play:
    0x6c, 0x12, 0x10,                        // jmp (base+18)
    // nmi:
    0x48,                                    // pha
    0xad, 0x0d, 0xdd,                        // lda $DD0D
    0x68,                                    // pla
    0x40,                                    // rti
    // no undefined names
    0x00, 0x00,
    // text relocation: a word at each address of the driver itself
    0x02, 0x82, 0x19, 0x82, 0x02, 0x82, 0x02, 0x82, 0x1f, 0x82, 0x09, 0x82, 0x09, 0x82, 0x09, 0x82,
    0x17, 0x82, 0x14, 0x82, 0x04, 0x82, 0x09, 0x82, 0x15, 0x82, 0x25, 0x82, 0x03, 0x82, 0x07, 0x82,
    0x03, 0x82, 0x03, 0x82, 0x05, 0x82, 0x03, 0x82, 0x03, 0x82, 0x09, 0x82, 0x14, 0x82, 0x03, 0x82,
    0x03, 0x82, 0x05, 0x82, 0x06, 0x82, 0x17, 0x82, 0x00,
    // no data relocation, no exported globals
    0x00, 0x00, 0x00,
};

const size_t psid_driver_image_size = sizeof psid_driver_image;
