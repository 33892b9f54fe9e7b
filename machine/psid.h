// psid.h - the tune player: PSID and RSID tune files, the player driver
// and its installation at every reset.
//
// In tune-player mode the machine plays one SID tune instead of running as
// a computer. The loader reads the file's header and data and finds free
// pages for a small 6502 driver; the machine's set-up relocates the driver
// there (an o65 image carried by the program) and copies the tune into RAM;
// every reset writes a cartridge signature at $8000 so that the Kernal's
// reset routine jumps into the driver, which starts the chosen tune and
// calls its play routine from the raster or the CIA1 timer interrupt.
// RSID files are read as PSID files: they get no environment of their own.
// Not modelled: MUS (Sidplayer) data, the multi-SID header versions 3 and 4.
// Every size and address of the file is checked before it is used: a tune
// that would run past $FFFF or over the driver's pages is refused.
// Reference: the PSID file format description of the High Voltage SID
// Collection (SID_file_format.txt).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PSID_NAME_SIZE = 32;

struct psid_tune {
    uint16_t version;
    uint16_t data_offset;
    uint16_t load_address;
    uint16_t init_address;
    uint16_t play_address;
    uint16_t tune_count;
    uint16_t default_tune;
    uint32_t speed;
    char name[PSID_NAME_SIZE];
    char author[PSID_NAME_SIZE];
    char copyright[PSID_NAME_SIZE];
    uint16_t flags;
    uint8_t driver_start_page;
    uint8_t driver_page_count;
    uint16_t reserved;
    uint16_t data_length;
    uint8_t data[65536];
    uint32_t frames_played;
};

constexpr uint16_t PSID_FLAG_MUS = 0x0001, PSID_FLAG_PLAYSID = 0x0002;

// What the front end shows of the tune; filled by the front end at
// start-up, an empty slot shows nothing.
struct tunebox_info_hooks {
    int (*init)(void);
    void (*name)(const char *text);
    void (*author)(const char *text);
    void (*copyright)(const char *text);
    void (*video_standard)(int standard);
    void (*sid_model)(int model);
    void (*irq_source)(const char *text);
    void (*current_tune)(int tune);
    void (*default_tune)(int tune);
    void (*tune_count)(int count);
    void (*play_time)(unsigned seconds);
};

void psid_set_info_hooks(const tunebox_info_hooks *hooks);
// The front end's display, started at machine set-up; 0 without one.
int psid_info_init(void);
void psid_info_play_time(unsigned seconds);

extern int psid_keep_env; // PSIDKeepEnv
extern int psid_tune_setting; // PSIDTune

int psid_register_resources(void);
int psid_register_options(void);

int machine_load_tune_file(const char *name);
int psid_load(const char *name);
// The loaded tune, or nullptr.
const psid_tune *psid_current(void);
void psid_setup_driver(void);
void psid_install_driver(void);
// -1 forgets the loaded tune; otherwise n becomes the tune number.
void psid_select_tune(int n);
// Frames played since the tune started, counting this call; 0 without a tune.
uint32_t psid_frame_count(void);
// Frees the loaded tune (shut-down and tests).
void psid_release(void);

// The driver image (o65), as the program carries it.
extern const uint8_t psid_driver_image[];
extern const size_t psid_driver_image_size;
// Offsets into the driver's parameter block.
enum psid_driver_param : uint8_t {
    PSID_DRV_JUMP = 0, PSID_DRV_SAVED = 3, PSID_DRV_TUNE = 12, PSID_DRV_COUNT = 13,
    PSID_DRV_LOAD = 14, PSID_DRV_INIT = 16, PSID_DRV_PLAY = 18, PSID_DRV_SPEED = 20,
    PSID_DRV_PAL = 24, PSID_DRV_PLAY_BANK = 25, PSID_DRV_HANDLERS = 26
};
