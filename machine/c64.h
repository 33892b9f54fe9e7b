// c64.h - the C64 as a whole: its settings and options, the order in which
// its components are registered, set up, reset, told of a new video
// standard, served once a frame and shut down, and the services other
// components ask of the machine.
//
// Components that are not built yet (the drives, cartridges, the RAM expansion unit, the monitor) have
// their places in these sequences marked; they join as they arrive.
#pragma once

#include "core/heap_string.h"

#include <cstdint>

// The machine's timing.
struct frame_timing {
    uint32_t cycles_per_line;
    uint32_t cycles_per_frame;
    uint32_t cycles_per_second;
    double refresh_rate; // frames per second
    uint32_t lines_per_frame;
};

// Values of MachineVideoStandard.
constexpr int MACHINE_SYNC_PAL = -1, MACHINE_SYNC_NTSC = -2, MACHINE_SYNC_NTSC_OLD = -3;

extern frame_timing machine_timing;
extern int machine_emu_id;       // the setting EmuID
extern char *machine_kernal_rev; // the setting KernalRev

int machine_register_resources(void);
int machine_register_options(void);
void machine_free_resources(void);
// Fills the chip records before any settings exist.
void machine_prepare_chip_contexts(void);
// 0 or -1 (the ROMs cannot be loaded, the video chip cannot be created).
int machine_setup(void);
// The machine's part of every processor reset.
void machine_reset_hardware(void);
// The power-up part of a hard reset.
void machine_hard_reset_hook(void);
void machine_shutdown_hardware(void);
// 0 soft reset at the next instruction boundary; 1 power-up RAM pattern and
// hard reset first; any other value does nothing.
void machine_request_reset(int mode);
// Asks the user what to do after a processor jam: 0 go on, 1 reset,
// 2 RAM pattern and reset, 3 enter the monitor.
int machine_ask_jam_action(const char *format, ...) QARN_PRINTF(1, 2);
void machine_change_timing(int standard);
// Once per frame, from the frame pacing.
void machine_frame_hook(void);
// The frames ended since start-up (wraps).
uint32_t machine_frame_count(void);

uint32_t machine_cycles_per_second(void);
// Runs the VIC-II's due events before an access it could see;
// pending_write_cycles is how many cycles the access lies before the clock.
void machine_catch_up_video(int32_t pending_write_cycles);
void machine_get_line_cycle(unsigned *line, unsigned *cycle);
void machine_update_vicii_pointers(void);
// 0 when a second SID may sit at address ($D420-$D7E0, $DE00-$DFE0), else -1.
int machine_second_sid_address_valid(int address);
int machine_keymap_count(void);
// The directory of a unit as its device sends it over the serial bus (an
// image_listing to free), or none.
struct image_listing *machine_list_drive_directory(unsigned int unit);
// Fills a screenshot record from the VIC-II when canvas is its output; else
// -1. Installed as the screenshot layer's capture at set-up.
struct screenshot_record;
struct video_output;
int machine_capture_screen(screenshot_record *record, video_output *canvas);
