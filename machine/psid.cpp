// psid.cpp - tune files, the player driver's place, set-up and installation
// (see psid.h).
#include "machine/psid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/startup_mode.h"
#include "core/zfile.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/o65.h"
#include "sound/sid.h"

int psid_keep_env = 0;
int psid_tune_setting = 0;

namespace {

constexpr size_t PSID_V1_HEADER_SIZE = 118, PSID_V2_HEADER_SIZE = 124;
constexpr size_t PSID_DATA_MAX = 65535;

log_id psid_log = LOG_SILENT;
psid_tune *psid = nullptr;
int psid_tune_number = 0;
// Set while the driver is being set up: a timing change the tune's flags
// cause asks for a hard reset, which must not forget the tune being set up.
bool psid_setting_up = false;
const tunebox_info_hooks *psid_info = nullptr;

void psid_open_log(void)
{
    if (psid_log == LOG_SILENT)
        psid_log = log_register_name("Tunebox");
}

unsigned psid_be16(const uint8_t *p)
{
    return (p[0] << 8) | p[1];
}

uint32_t psid_be32(const uint8_t *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void psid_copy_text(char *out, const uint8_t *in)
{
    memcpy(out, in, PSID_NAME_SIZE - 1);
    out[PSID_NAME_SIZE - 1] = '\0';
}

// The longest run of free pages, the first of equally long runs; a page is
// in use by the zero page, stack and vectors, BASIC ROM, I/O and Kernal,
// or the tune's data.
void psid_find_driver_space(psid_tune *t)
{
    bool used[256] = {};
    for (int page = 0x00; page <= 0x03; page++)
        used[page] = true;
    for (int page = 0xa0; page <= 0xbf; page++)
        used[page] = true;
    for (int page = 0xd0; page <= 0xff; page++)
        used[page] = true;
    if (t->data_length > 0) {
        // Data that runs past $FFFF is refused after this search; until
        // then its pages stop at the last one.
        unsigned last = std::min((t->load_address + t->data_length - 1u) >> 8, 0xffu);
        for (unsigned page = t->load_address >> 8; page <= last; page++)
            used[page] = true;
    }
    int best_start = 0xff, best_count = 0, run_start = 0;
    for (int page = 0; page <= 256; page++) {
        if (page < 256 && !used[page])
            continue;
        int count = page - run_start;
        if (count > best_count) {
            best_start = run_start;
            best_count = count;
        }
        run_start = page + 1;
    }
    t->driver_start_page = static_cast<uint8_t>(best_start);
    t->driver_page_count = static_cast<uint8_t>(best_count);
}

bool psid_pages_overlap(unsigned a_first, unsigned a_last, unsigned b_first, unsigned b_last)
{
    return a_first <= b_last && b_first <= a_last;
}

// Everything the header says that the loader can check before the machine
// sees it. 0 or -1 with the message logged.
int psid_check_tune(const psid_tune *t)
{
    if (t->tune_count < 1 || t->tune_count > 256) {
        log_write_error(psid_log, "Number of tunes %u out of range (1-256).", t->tune_count);
        return -1;
    }
    if (t->data_length > 0 && uint32_t(t->load_address) + t->data_length > 0x10000) {
        log_write_error(psid_log, "PSID data at $%04X-$%05X runs past $FFFF.", t->load_address,
                        unsigned(t->load_address + t->data_length - 1));
        return -1;
    }
    if (t->driver_start_page == 0xff || t->driver_page_count < 2) {
        log_write_error(psid_log, "No space for driver.");
        return -1;
    }
    unsigned driver_last = t->driver_start_page + t->driver_page_count - 1u;
    if (driver_last > 0xff) {
        log_write_error(psid_log, "Driver pages $%02X-$%02X run past $FFFF.", t->driver_start_page,
                        driver_last);
        return -1;
    }
    if (t->data_length > 0
        && psid_pages_overlap(t->driver_start_page, driver_last, t->load_address >> 8,
                              (t->load_address + t->data_length - 1u) >> 8)) {
        log_write_error(psid_log, "Driver pages $%02X-$%02X overlap the tune.",
                        t->driver_start_page, driver_last);
        return -1;
    }
    return 0;
}

// Reads the header, load address and data from the stream. 0 or -1 with
// the message logged (nothing for a file that is no tune at all).
int psid_read(FILE *f, psid_tune *t)
{
    uint8_t header[PSID_V2_HEADER_SIZE];
    if (fread(header, 1, 6, f) != 6)
        return -1;
    if (memcmp(header, "PSID", 4) != 0 && memcmp(header, "RSID", 4) != 0)
        return -1;
    t->version = static_cast<uint16_t>(psid_be16(header + 4));
    if (t->version != 1 && t->version != 2) {
        log_write_error(psid_log, "Unknown PSID version number: %d.", t->version);
        return -1;
    }
    size_t header_size = t->version == 1 ? PSID_V1_HEADER_SIZE : PSID_V2_HEADER_SIZE;
    if (fread(header + 6, 1, header_size - 6, f) != header_size - 6) {
        log_write_error(psid_log, "Reading PSID header.");
        return -1;
    }
    t->data_offset = static_cast<uint16_t>(psid_be16(header + 6));
    t->load_address = static_cast<uint16_t>(psid_be16(header + 8));
    t->init_address = static_cast<uint16_t>(psid_be16(header + 10));
    t->play_address = static_cast<uint16_t>(psid_be16(header + 12));
    t->tune_count = static_cast<uint16_t>(psid_be16(header + 14));
    t->default_tune = static_cast<uint16_t>(psid_be16(header + 16));
    t->speed = psid_be32(header + 18);
    psid_copy_text(t->name, header + 22);
    psid_copy_text(t->author, header + 54);
    psid_copy_text(t->copyright, header + 86);
    if (t->version == 2) {
        t->flags = static_cast<uint16_t>(psid_be16(header + 118));
        t->driver_start_page = header[120];
        t->driver_page_count = header[121];
        t->reserved = static_cast<uint16_t>(psid_be16(header + 122));
    }
    // The data follows the header; a file that says otherwise is not one
    // this loader can read correctly.
    if (t->data_offset != header_size) {
        log_write_error(psid_log, "PSID data offset $%04X is not the header size $%04X.",
                        t->data_offset, unsigned(header_size));
        return -1;
    }
    if (t->flags & PSID_FLAG_MUS) {
        log_write_error(psid_log, "SIDPLAYER MUS files not supported.");
        return -1;
    }
    if (t->load_address == 0) {
        uint8_t address[2];
        if (fread(address, 1, 2, f) != 2) {
            log_write_error(psid_log, "Reading PSID load address.");
            return -1;
        }
        t->load_address = static_cast<uint16_t>(address[0] | (address[1] << 8));
    }
    if (t->init_address == 0)
        t->init_address = t->load_address;
    size_t length = fread(t->data, 1, sizeof t->data, f);
    if (ferror(f)) {
        log_write_error(psid_log, "Reading PSID data.");
        return -1;
    }
    if (length > PSID_DATA_MAX || fgetc(f) != EOF) {
        log_write_error(psid_log, "More than 64K PSID data.");
        return -1;
    }
    t->data_length = static_cast<uint16_t>(length);
    if (t->driver_start_page == 0)
        psid_find_driver_space(t);
    return psid_check_tune(t);
}

// The tune's own number, or the default one when it has none or one out
// of range. The file's default is not checked at load: one outside the
// tunes (0 in many headers) plays the first, so that the driver never
// starts a tune that is not there.
int psid_choose_tune(const psid_tune *t)
{
    int tune = psid_tune_number == 0 ? t->default_tune : psid_tune_number;
    if (tune < 1 || tune > t->tune_count) {
        log_write_warning(psid_log, "Tune out of range.");
        tune = t->default_tune;
    }
    return tune >= 1 && tune <= t->tune_count ? tune : 1;
}

int psid_video_standard(void)
{
    int standard = MACHINE_SYNC_PAL;
    resource_get("MachineVideoStandard", &standard);
    return standard;
}

int psid_sid_model(void)
{
    int model = 0;
    resource_get("SidModel", &model);
    return model;
}

void psid_report_tune(const psid_tune *t, int tune)
{
    int bit = (tune < 32 ? tune : 32) - 1;
    const char *source = (t->speed >> bit) & 1 ? "CIA 1" : "VICII";
    char irq[32];
    if (t->play_address == 0)
        snprintf(irq, sizeof irq, "custom (%s ?)", source);
    else
        snprintf(irq, sizeof irq, "%s", source);
    const char *sync = psid_video_standard() == MACHINE_SYNC_PAL ? "PAL" : "NTSC";
    const char *model = psid_sid_model() == 0 ? "MOS6581" : "MOS8580";
    if (startup_console_mode) {
        log_write_info(psid_log, "Name: %s", t->name);
        log_write_info(psid_log, "Author: %s", t->author);
        log_write_info(psid_log, "Copyright: %s", t->copyright);
        log_write_info(psid_log, "Using %s sync", sync);
        log_write_info(psid_log, "Using %s emulation", model);
        log_write_info(psid_log, "Using %s interrupt", irq);
        log_write_info(psid_log, "Playing tune %d out of %d (default=%d)", tune, t->tune_count,
                       t->default_tune);
        return;
    }
    const tunebox_info_hooks *h = psid_info;
    if (h == nullptr)
        return;
    if (h->name)
        h->name(t->name);
    if (h->author)
        h->author(t->author);
    if (h->copyright)
        h->copyright(t->copyright);
    if (h->video_standard)
        h->video_standard(psid_video_standard());
    if (h->sid_model)
        h->sid_model(psid_sid_model());
    if (h->irq_source)
        h->irq_source(irq);
    if (h->current_tune)
        h->current_tune(tune);
    if (h->default_tune)
        h->default_tune(t->default_tune);
    if (h->tune_count)
        h->tune_count(t->tune_count);
    if (h->play_time)
        h->play_time(0);
}

void psid_store_word(uint16_t address, unsigned value)
{
    mem_ram_store(address, static_cast<uint8_t>(value));
    mem_ram_store(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}

int psid_set_keep_env(int value, int param)
{
    psid_keep_env = value != 0;
    return 0;
}

int psid_set_tune(int value, int param)
{
    if (value == -1)
        value = 0;
    psid_tune_setting = value;
    psid_select_tune(value);
    machine_request_reset(0);
    return 0;
}

int psid_accept_tunebox(const char *argument, int extra)
{
    // The start-up's pre-scan has already switched the mode on.
    return 0;
}

const resource_declaration psid_resources[] = {
    resource_int("PSIDKeepEnv", 0, &psid_keep_env, psid_set_keep_env),
    resource_int("PSIDTune", 0, &psid_tune_setting, psid_set_tune),
    resource_end(),
};

const option_declaration psid_options[] = {
    option_set("-pal", "MachineVideoStandard", MACHINE_SYNC_PAL, "Use PAL sync factor"),
    option_set("-ntsc", "MachineVideoStandard", MACHINE_SYNC_NTSC, "Use NTSC sync factor"),
    option_set("-ntscold", "MachineVideoStandard", MACHINE_SYNC_NTSC_OLD, "Use old NTSC sync factor"),
    option_call("-tunebox", psid_accept_tunebox, 0, 0, nullptr, "SID player mode"),
    option_set("-keepenv", "PSIDKeepEnv", 1, "Override PSID settings for Video standard and SID model"),
    option_set_arg("-tune", "PSIDTune", "<number>", "Specify PSID tune <number>"),
    option_end(),
};

} // namespace

int psid_register_resources(void)
{
    return resource_add_table(psid_resources);
}

int psid_register_options(void)
{
    return cmdline_add_table(psid_options);
}

void psid_set_info_hooks(const tunebox_info_hooks *hooks)
{
    psid_info = hooks;
}

int psid_info_init(void)
{
    if (psid_info == nullptr || psid_info->init == nullptr)
        return 0;
    return psid_info->init();
}

void psid_info_play_time(unsigned seconds)
{
    if (psid_info != nullptr && psid_info->play_time != nullptr)
        psid_info->play_time(seconds);
}

int machine_load_tune_file(const char *name)
{
    if (name == nullptr)
        return -1;
    return psid_load(name);
}

int psid_load(const char *name)
{
    psid_open_log();
    FILE *f = zfile_open_stream(name, "rb");
    if (f == nullptr)
        return -1;
    psid_release();
    psid_tune *t = static_cast<psid_tune *>(calloc(1, sizeof(psid_tune)));
    if (t == nullptr) {
        zfile_close_stream(f);
        return -1;
    }
    int result = psid_read(f, t);
    zfile_close_stream(f);
    if (result < 0) {
        free(t);
        return -1;
    }
    psid = t;
    return 0;
}

const psid_tune *psid_current(void)
{
    return psid;
}

void psid_release(void)
{
    free(psid);
    psid = nullptr;
}

void psid_setup_driver(void)
{
    if (psid == nullptr)
        return;
    psid_setting_up = true;
    if (!psid_keep_env) {
        int video = (psid->flags >> 2) & 3;
        if (video == 1)
            resource_set("MachineVideoStandard", MACHINE_SYNC_PAL);
        else if (video == 2)
            resource_set("MachineVideoStandard", MACHINE_SYNC_NTSC);
        int model = (psid->flags >> 4) & 3;
        if (model == 1)
            resource_set("SidModel", 0);
        else if (model == 2)
            resource_set("SidModel", 1);
    }
    psid_setting_up = false;
    for (unsigned address = 0; address < 0x0800; address++)
        mem_ram_store(static_cast<uint16_t>(address), 0);

    uint8_t image[1024];
    size_t length = psid_driver_image_size;
    memcpy(image, psid_driver_image, length);
    uint16_t driver = static_cast<uint16_t>(psid->driver_start_page << 8);
    // The driver has to fit its pages, or it would run into what follows.
    if (!o65_relocate(image, &length, driver)
        || length > psid->driver_page_count * 256u) {
        log_write_error(psid_log, "Relocation.");
        psid_select_tune(0);
        psid_release();
        return;
    }
    for (size_t i = 0; i < length; i++)
        mem_ram_store(static_cast<uint16_t>(driver + i), image[i]);
    for (unsigned i = 0; i < psid->data_length; i++)
        mem_ram_store(static_cast<uint16_t>(psid->load_address + i), psid->data[i]);

    mem_ram_store(driver + PSID_DRV_TUNE, 0);
    mem_ram_store(driver + PSID_DRV_COUNT, static_cast<uint8_t>(psid->tune_count));
    psid_store_word(driver + PSID_DRV_LOAD, psid->load_address);
    psid_store_word(driver + PSID_DRV_INIT, psid->init_address);
    psid_store_word(driver + PSID_DRV_PLAY, psid->play_address);
    for (int i = 0; i < 4; i++)
        mem_ram_store(driver + PSID_DRV_SPEED + i, static_cast<uint8_t>(psid->speed >> (8 * i)));
    mem_ram_store(driver + PSID_DRV_PAL, psid_video_standard() == MACHINE_SYNC_PAL ? 1 : 0);
}

void psid_install_driver(void)
{
    if (psid == nullptr)
        return;
    psid->frames_played = 0;
    uint16_t driver = static_cast<uint16_t>(psid->driver_start_page << 8);
    log_write_info(psid_log, "driver=$%04X, image=$%04X-$%04X, init=$%04X, play=$%04X", driver,
                   psid->load_address, unsigned(psid->load_address + psid->data_length - 1) & 0xffff,
                   psid->init_address, psid->play_address);
    int tune = psid_choose_tune(psid);
    if (psid->flags & PSID_FLAG_PLAYSID)
        log_write_warning(psid_log, "Image is PlaySID specific - trying anyway.");
    psid_report_tune(psid, tune);

    static const uint8_t signature[] = {0, 0, 0, 0, 0xc3, 0xc2, 0xcd, 0x38, 0x30};
    for (int i = 0; i < 9; i++) {
        uint16_t at = static_cast<uint16_t>(0x8000 + i);
        mem_ram_store(driver + PSID_DRV_SAVED + i, mem_ram_read(at));
        mem_ram_store(at, signature[i]);
    }
    mem_ram_store(0x8000, static_cast<uint8_t>(driver));
    mem_ram_store(0x8001, static_cast<uint8_t>(driver >> 8));
    mem_ram_store(driver + PSID_DRV_TUNE, static_cast<uint8_t>(tune));
}

void psid_select_tune(int n)
{
    if (n == -1) {
        if (psid_setting_up)
            return;
        psid_tune_number = 0;
        psid_release();
        return;
    }
    psid_tune_number = n;
}

uint32_t psid_frame_count(void)
{
    if (psid == nullptr)
        return 0;
    return ++psid->frames_played;
}
