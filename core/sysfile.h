// sysfile.h - system-file locator and ROM image loading.
//
// ROM images, keymaps and palettes are found by plain name along the search
// path in the Directory setting, where "$$" stands for the host's default
// path (frontend/host.h host_system_file_search_path). Every system file but a
// ROM is then looked for in the program's own data folders as well
// (host_data_file_search_path), whatever Directory holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

int system_file_setup(const char *machine_name);
int system_file_register_resources(void);
int system_file_register_options(void);
int system_file_set_directory(const char *value, int param);
FILE *system_file_open(const char *name, char **full_name, const char *mode);
// The same along Directory's path alone, as ROM images are looked for.
FILE *system_file_open_rom(const char *name, char **full_name, const char *mode);
int system_file_load_rom(const char *name, uint8_t *buffer, size_t min_size, size_t max_size);
const char *system_file_expanded_path(void);
void system_file_release(void);
void system_file_release_directory(void);
