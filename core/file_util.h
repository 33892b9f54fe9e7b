// file_util.h - path, file and host file-system utilities.
//
// File names follow this host's conventions: '/' separates directories, ':'
// separates the entries of a directory list (as in PATH), and a name is
// relative unless it starts with '/'. Names given with '\' (from files made
// on other hosts) are accepted where a path is split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr char PATH_LIST_SEPARATOR = ':';
constexpr char PATH_SEPARATOR = '/';

// load_file flags
constexpr int LOAD_FILE_SKIP_START_ADDRESS = 1; // drop 2 bytes when size % 4 is 2 or 3
constexpr int LOAD_FILE_ALLOW_SHORT = 2;        // shorter files repeat to fill the buffer

// host_access modes (bits 0-2)
constexpr int HOST_ACCESS_EXISTS = 0, HOST_ACCESS_WRITE = 2, HOST_ACCESS_READ = 4;

char *path_search(const char *name, const char *directory_list, int access_mode);
void path_split(const char *path, char **directory, char **file_name);
void path_add_extension(char **name, const char *extension);
char *path_with_extension(const char *name, const char *extension);

// The bound on a text file the system reads (keymaps, palettes, fliplists,
// the settings file): none of them comes near it.
constexpr long FILE_TEXT_MAX_SIZE = 1L << 20;

// Opens name for reading ("r", "rb", "r+", "r+b") only when it is a regular
// file: a FIFO would block the open, a device such as /dev/zero would never
// end. Else nullptr, with the reason logged.
FILE *file_open_regular(const char *name, const char *mode);
// As file_open_regular, and refused when longer than FILE_TEXT_MAX_SIZE.
FILE *file_open_text(const char *name, const char *mode);

int load_file(const char *name, void *buffer, size_t size, int flags);
int save_file(const char *name, const void *data, size_t size);
int file_read_line(char *buffer, size_t size, FILE *file);
long file_get_length(FILE *file);
int file_exists(const char *name);
int file_read_le32_array(FILE *file, uint32_t *words, size_t byte_count);
int file_write_le32_array(FILE *file, const uint32_t *words, size_t byte_count);

int host_access(const char *path, int mode);
int host_chdir(const char *path);
char *host_getcwd(char *buffer, size_t size);
int host_mkdir(const char *path, int permissions);
int host_remove(const char *path);
int host_rename(const char *from, const char *to);
// A new file beside name (name + ".XXXXXX"), opened for writing, for a
// write that replaces name by a rename once complete: the rename then
// stays on one file system. It gets the permissions any new file would
// get. *temp_name is a new string (heap_free); none on failure.
FILE *file_create_temporary_beside(const char *name, char **temp_name);
char *host_current_dir(void);
