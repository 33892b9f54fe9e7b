// c64mem.cpp - the C64's memory map (RAM only, so far).

#include "machine/c64mem.h"

#include "core/raminit.h"
#include "machine/maincpu.h"

uint8_t mem_main_ram[0x10000];

mem_read_fn mem_read_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
mem_store_fn mem_write_tab[MEM_VBANK_COUNT][MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
uint8_t *mem_fetch_base_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
int32_t mem_fetch_limit_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];

int mem_config = 7;
int mem_vbank = 0;

mem_read_fn *mem_read_row = mem_read_tab[7];
mem_store_fn *mem_write_row = mem_write_tab[0][7];
uint8_t **mem_fetch_base_row = mem_fetch_base_tab[7];
int32_t *mem_fetch_limit_row = mem_fetch_limit_tab[7];

static uintptr_t *mem_cpu_fetch_base = nullptr;
static int32_t *mem_cpu_fetch_limit = nullptr;

// RAM is one host block: a four-byte read at PC $FFFC still ends inside it.
static constexpr int32_t MEM_RAM_FETCH_LIMIT = 0xfffd;

uint8_t mem_zero_page_read(uint16_t address)
{
    return mem_main_ram[address & 0xff];
}

void mem_zero_page_store(uint16_t address, uint8_t value)
{
    mem_main_ram[address & 0xff] = value;
}

uint8_t mem_ram_read(uint16_t address)
{
    return mem_main_ram[address];
}

void mem_ram_store(uint16_t address, uint8_t value)
{
    mem_main_ram[address] = value;
}

uint8_t mem_cpu_read(uint16_t address)
{
    return mem_read_row[address >> 8](address);
}

void mem_cpu_write(uint16_t address, uint8_t value)
{
    mem_write_row[address >> 8](address, value);
}

void mem_attach_cpu_fetch_window(uintptr_t *base, int32_t *limit)
{
    mem_cpu_fetch_base = base;
    mem_cpu_fetch_limit = limit;
}

void mem_refresh_cpu_fetch_window(void)
{
    if (mem_cpu_fetch_base == nullptr || mem_cpu_fetch_limit == nullptr)
        return;
    uint32_t pc = maincpu_window_pc & 0xffff;
    uint8_t *page = mem_fetch_base_row[pc >> 8];
    // An address, not a pointer: base + PC is only ever formed for a PC
    // inside the page's block.
    *mem_cpu_fetch_base = page != nullptr ? reinterpret_cast<uintptr_t>(page) - (pc & 0xff00) : 0;
    *mem_cpu_fetch_limit = mem_fetch_limit_row[pc >> 8];
}

// No Kernal is mapped yet, so no BRK can be a ROM trap.
int mem_kernal_visible(uint16_t address)
{
    return 0;
}

void mem_fill_powerup_pattern(void)
{
    raminit_fill(mem_main_ram, sizeof mem_main_ram);
}

static void mem_build_config(int config)
{
    for (int page = 0; page < 0x100; page++) {
        bool zero = page == 0;
        mem_read_tab[config][page] = zero ? mem_zero_page_read : mem_ram_read;
        for (int bank = 0; bank < MEM_VBANK_COUNT; bank++)
            mem_write_tab[bank][config][page] = zero ? mem_zero_page_store : mem_ram_store;
        mem_fetch_base_tab[config][page] = mem_main_ram + page * 0x100;
        mem_fetch_limit_tab[config][page] = MEM_RAM_FETCH_LIMIT;
    }
    mem_read_tab[config][0x100] = mem_read_tab[config][0];
    for (int bank = 0; bank < MEM_VBANK_COUNT; bank++)
        mem_write_tab[bank][config][0x100] = mem_write_tab[bank][config][0];
    mem_fetch_base_tab[config][0x100] = mem_fetch_base_tab[config][0];
    mem_fetch_limit_tab[config][0x100] = mem_fetch_limit_tab[config][0];
}

void mem_build_tables(void)
{
    for (int config = 0; config < MEM_CONFIG_COUNT; config++)
        mem_build_config(config);
    mem_config = 7;
    mem_read_row = mem_read_tab[mem_config];
    mem_write_row = mem_write_tab[mem_vbank][mem_config];
    mem_fetch_base_row = mem_fetch_base_tab[mem_config];
    mem_fetch_limit_row = mem_fetch_limit_tab[mem_config];
    mem_refresh_cpu_fetch_window();
}
