// fsdevice.cpp - the host-directory drive: settings, channels, LOAD, SAVE
// and "$" (see fsdevice.h). The DOS commands of channel 15 are in
// fsdevice_command.cpp.
#include "media/fsdevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/charset.h"
#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "host/host_dir.h"
#include "media/fsdevice_path.h"
#include "media/fsdevice_unit.h"
#include "media/serial.h"
#include "media/vdrive.h"
#include "media/vdrive_command.h"
#include "media/vdrive_dir.h"

namespace {

// The settings are indexed by unit number less FSDEVICE_FIRST_UNIT. The resource table below
// indexes them with n - 8, so the first unit has to stay 8.
int fsdevice_convert_p00[FSDEVICE_UNITS];
int fsdevice_save_p00[FSDEVICE_UNITS];
int fsdevice_hide_cbm_files[FSDEVICE_UNITS];
// Heap strings owned here, replaced by fsdevice_set_dir_setting and released by
// fsdevice_free_resource_strings.
char *fsdevice_dir[FSDEVICE_UNITS];

fsdevice_unit_state fsdevice_units[FSDEVICE_UNITS];

// Indexed by the same file type number as FSDEVICE_TYPE_NAMES, so both must keep one order: index
// 2 is 'P' and "PRG". The letter goes into the extension of a new P00 file, the name into the
// listing.
const char FSDEVICE_TYPE_LETTERS[] = "DSPUR";
const char *const FSDEVICE_TYPE_NAMES[] = {"DEL", "SEQ", "PRG", "USR", "REL"};
constexpr int FSDEVICE_LINE_LENGTH = 31; // a listing line from its link on
// The filler byte handed over together with SERIAL_ST_EOI once a channel has no more data.
constexpr uint8_t FSDEVICE_END_BYTE = 0xc7;
constexpr int FSDEVICE_STATUS_ERROR = SERIAL_ST_READ_TIMEOUT;

bool fsdevice_unit_valid(int unit)
{
    return unit >= FSDEVICE_FIRST_UNIT && unit <= FSDEVICE_LAST_UNIT;
}

// Makes no range check: a unit outside the valid range would index past the arrays, so callers
// test with fsdevice_unit_valid first.
int fsdevice_index(int unit)
{
    return unit - FSDEVICE_FIRST_UNIT;
}

// --- settings ---------------------------------------------------------

int fsdevice_set_convert_p00(int value, int unit)
{
    fsdevice_convert_p00[fsdevice_index(unit)] = value;
    return 0;
}

int fsdevice_set_save_p00(int value, int unit)
{
    fsdevice_save_p00[fsdevice_index(unit)] = value;
    return 0;
}

int fsdevice_set_hide_cbm_files(int value, int unit)
{
    // Showing only P00 files needs their CBM names read.
    if (value != 0 && fsdevice_convert_p00[fsdevice_index(unit)] == 0)
        return -1;
    fsdevice_hide_cbm_files[fsdevice_index(unit)] = value;
    return 0;
}

int fsdevice_set_dir_setting(const char *value, int unit)
{
    // A null value is stored as an empty string.
    string_assign(&fsdevice_dir[fsdevice_index(unit)], value != nullptr ? value : "");
    // A new directory starts at its top.
    fsdevice_units[fsdevice_index(unit)].current.clear();
    return 0;
}

int fsdevice_option_dir(const char *argument, int unit)
{
    // The option names a directory: a separator marks it as one.
    std::string dir = argument;
    // "games" becomes "games/", while a name that already ends in a separator is left as it is.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return resource_set_fmt("FSDevice%dDir", dir.c_str(), unit);
}

// The unit must be written as a literal number, because #n pastes it into the resource names. The
// save argument is the default for SaveP00, the one default that differs between units.
#define FSDEVICE_UNIT_RESOURCES(n, save)                                                         \
    resource_int("FSDevice" #n "ConvertP00", 1, &fsdevice_convert_p00[n - 8],                   \
                 fsdevice_set_convert_p00, n),                                                   \
        resource_string("FSDevice" #n "Dir", ".", &fsdevice_dir[n - 8], fsdevice_set_dir_setting, \
                        n),                                                                      \
        resource_int("FSDevice" #n "SaveP00", save, &fsdevice_save_p00[n - 8],                  \
                     fsdevice_set_save_p00, n),                                                  \
        resource_int("FSDevice" #n "HideCBMFiles", 0, &fsdevice_hide_cbm_files[n - 8],          \
                     fsdevice_set_hide_cbm_files, n)

const resource_declaration fsdevice_resources[] = {
    FSDEVICE_UNIT_RESOURCES(8, 1),
    FSDEVICE_UNIT_RESOURCES(9, 1),
    FSDEVICE_UNIT_RESOURCES(10, 1),
    FSDEVICE_UNIT_RESOURCES(11, 0),
    resource_end(),
};

// One option per unit; the number n is also what fsdevice_option_dir receives as its unit.
#define FSDEVICE_UNIT_OPTION(n)                                                          \
    option_call("-fs" #n, fsdevice_option_dir, n, 1, "<name>",                          \
                "Use <name> as directory for file system device #" #n)

const option_declaration fsdevice_options[] = {
    FSDEVICE_UNIT_OPTION(8),
    FSDEVICE_UNIT_OPTION(9),
    FSDEVICE_UNIT_OPTION(10),
    FSDEVICE_UNIT_OPTION(11),
    option_end(),
};

// --- channels -----------------------------------------------------------

void fsdevice_channel_reset(fsdevice_channel_state &ch)
{
    if (ch.file != nullptr)
        fclose(ch.file);
    host_dir_close(ch.listing);
    // The handles must be closed before this line overwrites them. The fresh state also drops the
    // mode, pattern and pending line, which leaves the channel free for the next open.
    ch = fsdevice_channel_state();
}

// Opens a regular file only: a FIFO or a device would block the machine,
// and a directory reads as an error. The final part is not followed when it
// is a link (the caller checked where links lead).
FILE *fsdevice_open_regular(const std::string &path, int flags, const char *mode)
{
    // A new file gets what any new file of the user gets: the umask filters
    // 0666 (without the mode it would get whatever the stack held).
    int fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    // O_NONBLOCK lets the open of a FIFO return at once, so that the type check below is reached
    // at all.
    if (fd < 0)
        return nullptr;
    struct stat st;
    // The check uses the open descriptor and not the path, so it judges the very file that will be
    // read or written, even if the name has been given to another file meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        // Set after the close, which may change errno itself; fsdevice_open_write looks at errno
        // to choose its error message.
        errno = ENOENT;
        return nullptr;
    }
    // Non-blocking mode was wanted for the open alone; the stream works on a normal descriptor.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *file = fdopen(fd, mode);
    // Once fdopen succeeds the stream owns the descriptor and fclose closes it. After a failure it
    // has to be closed here.
    if (file == nullptr)
        close(fd);
    return file;
}

bool fsdevice_has_wildcard(const std::string &name)
{
    return name.find_first_of("*?") != std::string::npos;
}

std::string fsdevice_to_ascii(const std::string &petscii)
{
    // Converts byte by byte, so the length stays the same and wildcards can be looked for in the
    // result.
    std::string text = petscii;
    for (char &c : text)
        c = static_cast<char>(petscii_to_ascii(static_cast<uint8_t>(c), 0));
    return text;
}

// The CBM name of a P00 file in the directory listing, with its type; false
// when the entry is no P00 file.
bool fsdevice_p00_cbm_name(const fsdevice_unit_paths &paths, const std::string &path,
                           const char *host_name, std::string *name, int *type)
{
    // The extension is the cheap test and comes first, so that files which cannot be P00 are not
    // opened for each listing line.
    int p00_type = p00_type_from_extension(host_name);
    if (p00_type < 0 || !fsdevice_path_entry_inside(paths.root, path))
        return false;
    FILE *file = fsdevice_open_regular(path, O_RDONLY, "rb");
    if (file == nullptr)
        return false;
    uint8_t cbm_name[P00_NAME_LENGTH + 1];
    int result = p00_read_header(file, cbm_name, nullptr);
    fclose(file);
    if (result < 0)
        return false;
    // A name that fills all P00_NAME_LENGTH bytes has no zero of its own. With this one the string
    // ends there, and a shorter name ends at its first zero.
    cbm_name[P00_NAME_LENGTH] = 0;
    *name = reinterpret_cast<const char *>(cbm_name);
    *type = p00_type;
    return true;
}

// --- "$" listing --------------------------------------------------------

void fsdevice_listing_header(fsdevice_channel_state &ch, const std::string &shown_path)
{
    std::string line = {0x01, 0x04, 0x01, 0x01, 0x00, 0x00, 0x12, '"'};
    std::string name = shown_path;
    petscii_convert_string(name.data(), PETSCII_FROM_ASCII);
    // Short names are filled up to 16 characters so that the closing quote stays in its column; a
    // longer path is shown in full.
    if (name.size() < 16)
        name.append(16 - name.size(), ' ');
    // The final zero is added as a counted string, since a zero inside a plain literal would end
    // it early.
    line += name + "\" QARN " + std::string(1, '\0');
    ch.line = line;
    ch.line_pos = 0;
}

void fsdevice_listing_closing_line(fsdevice_channel_state &ch)
{
    std::string line = {0x01, 0x01, 0x00, 0x00};
    line += "BLOCKS FREE.";
    line.append(13, ' ');
    line.append(3, '\0');
    ch.line = line;
    ch.line_pos = 0;
    // Tells fsdevice_read that nothing follows: it first hands out this line and then reports the
    // end, without asking for another entry.
    ch.eof = 1;
}

void fsdevice_listing_entry_line(fsdevice_channel_state &ch, const std::string &name,
                                 const std::string &path, int type, bool directory)
{
    struct stat st;
    unsigned long blocks = 0;
    // Blocks hold 254 bytes of data and a started block counts in full: 254 bytes give 1 block,
    // 255 give 2 and an empty file 0. An entry that cannot be examined also shows 0.
    if (stat(path.c_str(), &st) == 0)
        blocks = (static_cast<unsigned long>(st.st_size) + 253) / 254;
    // The count has two bytes in the line; without the limit a huge file would show just the low
    // 16 bits of its size.
    if (blocks > 65535)
        blocks = 65535;
    // Low byte first: 300 blocks are stored as 0x2c, 0x01.
    std::string line = {0x01, 0x01, static_cast<char>(blocks & 0xff), static_cast<char>(blocks >> 8)};
    // The spaces make up for the digits the count lacks, so the names line up: 5 blocks get three
    // spaces, 42 get two, 300 one and 1000 none.
    if (blocks < 1000)
        line += ' ';
    if (blocks < 100)
        line += ' ';
    if (blocks < 10)
        line += ' ';
    line += '"' + name + '"';
    // The filling goes behind the closing quote and not into the name, which keeps the type column
    // straight for names up to 16 characters.
    if (name.size() < 16)
        line.append(16 - name.size(), ' ');
    // A directory is shown as DIR whatever its type number says. For files a star in front of the
    // type marks one of zero blocks.
    if (directory)
        line += " DIR";
    else
        line += std::string(1, blocks == 0 ? '*' : ' ') + FSDEVICE_TYPE_NAMES[type];
    // Marks an entry the user may not write to.
    if (access(path.c_str(), W_OK) != 0)
        line += '<';
    if (line.size() < FSDEVICE_LINE_LENGTH)
        line.append(FSDEVICE_LINE_LENGTH - line.size(), ' ');
    line += '\0';
    ch.line = line;
    ch.line_pos = 0;
}

// Makes the next line of the listing: the next entry that passes the
// filters, or the closing line.
void fsdevice_listing_next_line(int unit, fsdevice_channel_state &ch)
{
    int index = fsdevice_index(unit);
    fsdevice_unit_paths paths;
    // The paths are fetched anew for each line, as the directory setting can change while a
    // listing is being read. With an empty root the loop skips all entries and ends at the closing
    // line.
    fsdevice_unit_get_paths(unit, &paths);
    for (const host_dir_entry *e; (e = host_dir_next(ch.listing)) != nullptr;) {
        std::string path = ch.path + "/" + e->name;
        // A link out of the unit's directory is not there for the drive.
        if (paths.root.empty() || !fsdevice_path_entry_inside(paths.root, path))
            continue;
        std::string shown = e->name;
        petscii_convert_string(shown.data(), PETSCII_FROM_ASCII);
        // Two forms of the name are kept: shown goes to the machine in its own character set,
        // match_name stays in host characters because the pattern was converted to those.
        std::string match_name = e->name;
        ch.type = CBMDOS_FT_PRG;
        std::string cbm_name;
        int p00_type = 0;
        // True when the entry is a P00 file and conversion is on. It then appears under the name
        // and type stored in it, and the pattern is matched against that name too.
        bool replaced = fsdevice_convert_p00[index] != 0
                        && fsdevice_p00_cbm_name(paths, path, e->name, &cbm_name, &p00_type);
        if (replaced) {
            shown = cbm_name;
            match_name = fsdevice_to_ascii(cbm_name);
            ch.type = p00_type;
        }
        if (fsdevice_hide_cbm_files[index] != 0 && !replaced)
            continue;
        if (!ch.pattern.empty() && !fsdevice_listing_match(ch.pattern.c_str(), match_name.c_str()))
            continue;
        struct stat st;
        // stat follows links, so a link to a directory inside the unit's root is listed as a
        // directory.
        bool directory = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        fsdevice_listing_entry_line(ch, shown, path, ch.type, directory);
        // One call makes one line. The open listing keeps its place, so the next call goes on with
        // the following entry.
        return;
    }
    fsdevice_listing_closing_line(ch);
}

int fsdevice_open_listing(vdrive_unit *vdrive, fsdevice_channel_state &ch,
                          const std::string &converted, unsigned int channel)
{
    int unit = vdrive->unit;
    if (channel != 0) {
        fsdevice_set_error(vdrive, DOS_WRITE_FILE_OPEN);
        return FSDEVICE_STATUS_ERROR;
    }
    // A wildcard in the last part splits the name: "sub/a*" lists "sub" with the pattern "a*", and
    // "a*" lists the current directory. Without a wildcard the whole name is the directory and the
    // pattern stays empty, which lets all names pass.
    std::string directory = converted, pattern;
    size_t slash = converted.rfind('/');
    std::string last = slash == std::string::npos ? converted : converted.substr(slash + 1);
    if (fsdevice_has_wildcard(last)) {
        pattern = last;
        directory = slash == std::string::npos ? std::string() : converted.substr(0, slash);
    }
    fsdevice_unit_paths paths;
    std::string host_path;
    bool found = fsdevice_unit_get_paths(unit, &paths);
    // An empty name means the current directory. Another name is resolved against it by
    // fsdevice_path_below, which also gets the root as the limit.
    if (found && directory.empty())
        host_path = paths.work;
    else if (found)
        found = fsdevice_path_below(paths.root, paths.work, directory, &host_path);
    host_dir_listing *listing = found ? host_dir_open(host_path.c_str()) : nullptr;
    if (listing == nullptr) {
        fsdevice_set_error(vdrive, DOS_FILE_NOT_FOUND);
        return FSDEVICE_STATUS_ERROR;
    }
    // The handle is stored after all checks have passed, so a failed open leaves the channel free.
    ch.listing = listing;
    ch.mode = FSDEVICE_MODE_LISTING;
    ch.eof = 0;
    ch.path = host_path;
    ch.pattern = pattern;
    // Prepares just the first line. The entries are read one at a time when fsdevice_read has used
    // up the line before.
    fsdevice_listing_header(ch, directory.empty() ? paths.shown : directory);
    fsdevice_set_error(vdrive, DOS_OK);
    return 0;
}

// --- LOAD and SAVE ------------------------------------------------------

// The host name a read pattern stands for: the first entry of the unit's
// directory that matches, skipping P00 files, which the lookup by CBM name
// finds under their real names.
std::string fsdevice_resolve_wildcard(int unit, const fsdevice_unit_paths &paths,
                                      const std::string &pattern)
{
    // Without a match the pattern itself is returned, and the caller then tries it like any other
    // name.
    std::string found = pattern;
    host_dir_listing *listing = host_dir_open(paths.work.c_str());
    for (const host_dir_entry *e; listing != nullptr && (e = host_dir_next(listing)) != nullptr;) {
        if (!fsdevice_name_match(pattern.c_str(), e->name))
            continue;
        std::string cbm_name;
        int type = 0;
        // A P00 file is passed over when its CBM name differs from its host name, ignoring case.
        // Otherwise the pattern would match a host name the program never gets to see.
        if (fsdevice_convert_p00[fsdevice_index(unit)] != 0
            && fsdevice_p00_cbm_name(paths, paths.work + "/" + e->name, e->name, &cbm_name, &type)
            && strcasecmp(fsdevice_to_ascii(cbm_name).c_str(), e->name) != 0)
            continue;
        found = e->name;
        break;
    }
    host_dir_close(listing);
    return found;
}

// The file a read of the name opens (received as sent, converted to host
// characters), or none; *path_out (when given) gets its host name.
FILE *fsdevice_lookup_read(int unit, const std::string &received, const std::string &converted,
                           std::string *path_out)
{
    // A plain host file goes first; the P00 search runs when no such file could be opened. On
    // success the caller owns the stream and must close it.
    int index = fsdevice_index(unit);
    fsdevice_unit_paths paths;
    if (!fsdevice_unit_get_paths(unit, &paths))
        return nullptr;
    std::string host_name = converted;
    if (fsdevice_has_wildcard(converted))
        host_name = fsdevice_resolve_wildcard(unit, paths, converted);
    std::string path;
    FILE *file = nullptr;
    if (fsdevice_path_below(paths.root, paths.work, host_name, &path))
        file = fsdevice_open_regular(path, O_RDONLY, "rb");
    if (file != nullptr && fsdevice_hide_cbm_files[index] != 0) {
        fclose(file);
        return nullptr;
    }
    if (file != nullptr) {
        if (path_out != nullptr)
            *path_out = path;
        return file;
    }
    // Searches with the name as received, since the names inside P00 files are compared
    // unconverted.
    if (fsdevice_convert_p00[index] != 0)
        file = fsdevice_find_p00(unit, received, path_out);
    return file;
}

int fsdevice_open_read(vdrive_unit *vdrive, fsdevice_channel_state &ch,
                       const std::string &received, const std::string &converted)
{
    FILE *file = fsdevice_lookup_read(vdrive->unit, received, converted, nullptr);
    if (file == nullptr) {
        fsdevice_set_error(vdrive, DOS_FILE_NOT_FOUND);
        return FSDEVICE_STATUS_ERROR;
    }
    // The channel takes over the stream; fsdevice_channel_reset closes it later.
    ch.file = file;
    ch.mode = FSDEVICE_MODE_READ;
    return 0;
}

// A new P00 file for the name, open for writing its data.
FILE *fsdevice_create_p00(const fsdevice_unit_paths &paths, const std::string &received, int type)
{
    // Room for eight characters and the closing zero.
    char reduced[9];
    p00_reduce_name(reinterpret_cast<const uint8_t *>(received.data()),
                    static_cast<int>(received.size()), reduced);
    // Numbers 00 to 99 give files with the same reduced name different extensions, such as .P00
    // and then .P01. When all hundred are taken the result is null.
    for (int number = 0; number < 100; number++) {
        std::string path = paths.work + "/" + reduced + "." + FSDEVICE_TYPE_LETTERS[type];
        char digits[3];
        snprintf(digits, sizeof digits, "%02d", number);
        path += digits;
        // Exclusive creation: an existing file (or a link of that name) is
        // never written over; it takes the next number.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        // Any error but an existing file would meet the next number as well, so the search ends
        // here.
        if (fd < 0)
            return nullptr;
        uint8_t header[P00_HEADER_SIZE] = {'C', '6', '4', 'F', 'i', 'l', 'e', 0};
        // The name starts at offset 8, behind the magic and its zero. A longer one is cut to
        // P00_NAME_LENGTH, and a shorter one is followed by the zeros the array was filled with.
        memcpy(header + 8, received.data(), std::min<size_t>(received.size(), P00_NAME_LENGTH));
        FILE *file = fdopen(fd, "wb");
        // On failure the descriptor is closed exactly once, by fclose if a stream took it over and
        // by close if not. The incomplete file is removed so that it does not use up a number.
        if (file == nullptr || fwrite(header, 1, sizeof header, file) != sizeof header) {
            if (file != nullptr)
                fclose(file);
            else
                close(fd);
            unlink(path.c_str());
            return nullptr;
        }
        return file;
    }
    return nullptr;
}

int fsdevice_permission_error(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

int fsdevice_open_write(vdrive_unit *vdrive, fsdevice_channel_state &ch,
                        const std::string &received, const std::string &converted, int type)
{
    int unit = vdrive->unit;
    int index = fsdevice_index(unit);
    // A pattern can stand for an existing file but cannot name a new one.
    if (fsdevice_has_wildcard(converted)) {
        fsdevice_set_error(vdrive, DOS_SYNTAX_INVALID_NAME);
        return FSDEVICE_STATUS_ERROR;
    }
    fsdevice_unit_paths paths;
    if (!fsdevice_unit_get_paths(unit, &paths)) {
        fsdevice_set_error(vdrive, DOS_FILE_NOT_FOUND);
        return FSDEVICE_STATUS_ERROR;
    }
    std::string path;
    bool path_ok = fsdevice_path_below(paths.root, paths.work, converted, &path);
    struct stat st;
    // lstat does not follow links, so a link counts as existing even when its target is gone.
    bool exists = path_ok && lstat(path.c_str(), &st) == 0;
    // A P00 file carrying the same CBM name also blocks the write, because a later read of that
    // name could find it. The stream is opened just for this test and closed again.
    if (!exists && fsdevice_convert_p00[index] != 0) {
        FILE *p00 = fsdevice_find_p00(unit, received, nullptr);
        exists = p00 != nullptr;
        if (p00 != nullptr)
            fclose(p00);
    }
    if (exists) {
        fsdevice_set_error(vdrive, DOS_FILE_EXISTS);
        return FSDEVICE_STATUS_ERROR;
    }
    FILE *file = nullptr;
    // Reported unless one of the cases below finds a more exact reason.
    int error = DOS_FILE_EXISTS;
    if (fsdevice_save_p00[index] != 0) {
        file = fsdevice_create_p00(paths, received, type);
    } else if (!path_ok) {
        // A name that would leave the unit's directory.
        error = DOS_SYNTAX_INVALID_NAME;
    } else {
        // O_EXCL repeats the existence test at the moment of creation, so a file that appeared
        // since the lstat above is not overwritten.
        file = fsdevice_open_regular(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, "wb");
        if (file == nullptr && fsdevice_permission_error(errno))
            error = DOS_PERMISSION_DENIED;
    }
    if (file == nullptr) {
        fsdevice_set_error(vdrive, error);
        return FSDEVICE_STATUS_ERROR;
    }
    ch.file = file;
    ch.mode = FSDEVICE_MODE_WRITE;
    return 0;
}

int fsdevice_read_error_channel(fsdevice_unit_state &u, vdrive_unit *vdrive, uint8_t *byte)
{
    // With no message waiting the channel answers with the OK text, so a program can read the
    // status at any time.
    if (u.message.empty())
        fsdevice_set_error(vdrive, DOS_OK);
    if (u.message_pos < u.message.size()) {
        *byte = static_cast<uint8_t>(u.message[u.message_pos++]);
        return 0;
    }
    // A message that has been read to its end is replaced by OK. This also clears the stored
    // error, and a later one can then be recorded.
    fsdevice_set_error(vdrive, DOS_OK);
    u.message_pos = 0;
    *byte = FSDEVICE_END_BYTE;
    return SERIAL_ST_EOI;
}

} // namespace

// --- shared with the command module --------------------------------------

fsdevice_unit_state *fsdevice_unit_of(int unit)
{
    // Null for a unit this drive does not serve, so callers have to test the result.
    return fsdevice_unit_valid(unit) ? &fsdevice_units[fsdevice_index(unit)] : nullptr;
}

int fsdevice_unit_hides_cbm_files(int unit)
{
    // The unit is not checked here; it must be one that fsdevice_unit_of accepts.
    return fsdevice_hide_cbm_files[fsdevice_index(unit)];
}

bool fsdevice_unit_get_paths(int unit, fsdevice_unit_paths *paths)
{
    *paths = fsdevice_unit_paths();
    if (!fsdevice_unit_valid(unit))
        return false;
    const char *dir = fsdevice_dir[fsdevice_index(unit)];
    std::string &current = fsdevice_units[fsdevice_index(unit)].current;
    // Fills three views of one place: shown is the directory as the user set it, root its resolved
    // form that accesses must stay inside, and work the directory that names start from.
    paths->shown = dir != nullptr ? dir : "";
    if (!fsdevice_path_root(paths->shown, &paths->root))
        return false;
    paths->work = paths->root;
    if (!current.empty()) {
        std::string work;
        // The current directory may have gone (or been replaced by a link)
        // since the CD: the unit is back at its top then.
        if (fsdevice_path_root(paths->root + "/" + current, &work)
            && fsdevice_path_inside(paths->root, work)) {
            paths->work = work;
            // A separator is added if the setting has none: "games" and the current directory
            // "sub" are shown as "games/sub".
            if (!paths->shown.empty() && paths->shown.back() != '/')
                paths->shown += '/';
            paths->shown += current;
        } else {
            // Changes the unit's state although the function looks like a plain query: the lost
            // directory is forgotten for later calls as well.
            current.clear();
        }
    }
    return true;
}

FILE *fsdevice_find_p00(int unit, const std::string &pattern, std::string *path_out)
{
    // Goes through the current directory and returns the first P00 file whose stored name matches
    // the pattern. The caller gets an open stream that it must close.
    fsdevice_unit_paths paths;
    if (!fsdevice_unit_get_paths(unit, &paths))
        return nullptr;
    FILE *found = nullptr;
    host_dir_listing *listing = host_dir_open(paths.work.c_str());
    for (const host_dir_entry *e; listing != nullptr && (e = host_dir_next(listing)) != nullptr;) {
        if (p00_type_from_extension(e->name) < 0)
            continue;
        std::string path = paths.work + "/" + e->name;
        if (!fsdevice_path_entry_inside(paths.root, path))
            continue;
        FILE *file = fsdevice_open_regular(path, O_RDONLY, "rb");
        if (file == nullptr)
            continue;
        // Only the first 7 bytes of the magic are compared here.
        char magic[8];
        // One byte longer than the field and zeroed, so the name is terminated even when it fills
        // the field.
        uint8_t name[P00_NAME_LENGTH + 1] = {};
        uint8_t rest[2];
        // The reads run in file order and the conditions stop at the first failure. Reading the
        // two bytes behind the name last leaves a matching stream at the start of the file's data.
        if (fread(magic, 1, 8, file) == 8 && memcmp(magic, "C64File", 7) == 0
            && fread(name, 1, P00_NAME_LENGTH, file) == P00_NAME_LENGTH
            && fsdevice_name_match(pattern.c_str(), reinterpret_cast<const char *>(name))
            && fread(rest, 1, 2, file) == 2) {
            found = file;
            if (path_out != nullptr)
                *path_out = path;
            // Leaves before the fclose below, which is meant for files that did not match.
            break;
        }
        fclose(file);
    }
    host_dir_close(listing);
    return found;
}

// --- interface ------------------------------------------------------------

int fsdevice_register_resources(void)
{
    return resource_add_table(fsdevice_resources);
}

int fsdevice_register_options(void)
{
    return cmdline_add_table(fsdevice_options);
}

void fsdevice_free_resource_strings(void)
{
    for (char *&dir : fsdevice_dir) {
        heap_free(dir);
        // With the pointer cleared, a second call or a later setting does not meet a freed string.
        dir = nullptr;
    }
}

int fsdevice_attach(unsigned int unit, const char *name)
{
    if (!fsdevice_unit_valid(static_cast<int>(unit)))
        return -1;
    if (serial_attach_device(unit, name, fsdevice_read, fsdevice_write, fsdevice_open,
                             fsdevice_close, fsdevice_flush)
        != 0)
        return -1;
    vdrive_unit *vdrive = serial_device_context(unit);
    if (vdrive != nullptr)
        vdrive->format = VDRIVE_FORMAT_1541; // M-R answers as a 1541
    fsdevice_unit_state &u = fsdevice_units[fsdevice_index(static_cast<int>(unit))];
    // An error that has not been read yet outlives a new attach; the power-up message replaces
    // just OK or an earlier power-up message.
    if (u.error == DOS_OK || u.error == DOS_POWER_UP) {
        u.error = DOS_POWER_UP;
        // The driver name also stands in fsdevice_set_error, so a change has to be made in both
        // places.
        u.message = "73,QARN FS DRIVER V2.0,00,00\r";
        u.message_pos = 0;
    }
    return 0;
}

const char *fsdevice_get_pathi(int unit)
{
    if (!fsdevice_unit_valid(unit)) {
        log_write_error(LOG_DEFAULT, "fsdevice_get_pathi() called with invalid device %d.", unit);
        return nullptr;
    }
    // The string still belongs to the setting: the caller must not free it.
    return fsdevice_dir[fsdevice_index(unit)];
}

void fsdevice_set_dir(const char *path, int unit)
{
    if (!fsdevice_unit_valid(unit)) {
        log_write_info(LOG_DEFAULT, "Invalid unit number %d.", unit);
        return;
    }
    // Set through the resource and not directly, so that fsdevice_set_dir_setting also takes the
    // unit back to the top of its new directory.
    resource_set_fmt("FSDevice%dDir", path, unit);
}

void fsdevice_set_error(vdrive_unit *vdrive, int code)
{
    if (vdrive == nullptr || !fsdevice_unit_valid(vdrive->unit))
        return;
    fsdevice_unit_state &u = fsdevice_units[fsdevice_index(vdrive->unit)];
    // The first error of a sequence is the one a program reads.
    if (code != DOS_OK && u.error != DOS_OK && u.error != DOS_POWER_UP)
        return;
    // Reached by OK, which clears whatever was stored, and by an error that meets OK or the
    // power-up state.
    u.error = code;
    if (code == DOS_MEMORY_READ) {
        // The answer to a memory read is raw data, so it is copied by length; a zero byte in it
        // must not end the message.
        u.message.assign(reinterpret_cast<const char *>(vdrive->mem_buffer),
                         static_cast<size_t>(vdrive->mem_length));
    } else {
        const char *text = code == DOS_POWER_UP ? "QARN FS DRIVER V2.0" : vdrive_command_error_text(code);
        char line[80];
        snprintf(line, sizeof line, "%02d,%s,00,00\r", code, text);
        u.message = line;
        if (code != DOS_OK && code != DOS_POWER_UP)
            log_write_info(LOG_DEFAULT, "Fsdevice: ERR = %02d, %s", code, text);
    }
    // A new message is read from its first byte, even if the old one was half read.
    u.message_pos = 0;
}

int fsdevice_open(vdrive_unit *vdrive, const char *name, int length, unsigned int channel)
{
    if (vdrive == nullptr || !fsdevice_unit_valid(vdrive->unit) || channel >= FSDEVICE_CHANNELS)
        return FSDEVICE_STATUS_ERROR;
    int unit = vdrive->unit;
    fsdevice_channel_state &ch = fsdevice_units[fsdevice_index(unit)].channels[channel];
    // A channel in use is refused and stays as it was; it has to be closed before it can be opened
    // again.
    if (ch.file != nullptr || ch.listing != nullptr)
        return FSDEVICE_STATUS_ERROR;
    if (channel == VDRIVE_COMMAND_CHANNEL) {
        int status = 0;
        // A name sent to the command channel is command text. It is added byte by byte to the
        // unit's command buffer, just as if it had been written to the channel, and an empty name
        // adds nothing.
        for (int i = 0; i < length; i++)
            status = fsdevice_write(vdrive, static_cast<uint8_t>(name[i]), channel);
        return status;
    }
    int readmode = channel == 1 ? 1 : 0; // 1: write
    char *parsed = nullptr;
    int parsed_length = 0, type = 0, record_length = 0;
    if (vdrive_parse_name(name, length, &readmode, &parsed, &parsed_length, &type, &record_length)
        != 0)
        return FSDEVICE_STATUS_ERROR;
    // Channels 0 and 1 stand for LOAD and SAVE, so their direction is fixed and overrules whatever
    // the name asked for. On the other channels the parsed mode counts.
    if (channel == 0)
        readmode = 0;
    else if (channel == 1)
        readmode = 1;
    // Without a type in the name, channels 0 and 1 get PRG and the others SEQ.
    ch.type = type != 0 ? type : channel <= 1 ? CBMDOS_FT_PRG : CBMDOS_FT_SEQ;
    std::string received(parsed, static_cast<size_t>(parsed_length));
    heap_free(parsed);
    // A zero byte would end the host name early: the name ends there.
    received = received.substr(0, strnlen(received.c_str(), received.size()));
    // Both forms are passed on: the converted name finds host files, the received one is compared
    // with and stored in P00 files.
    std::string converted = fsdevice_to_ascii(received);
    if (name[0] == '$')
        return fsdevice_open_listing(vdrive, ch, converted, channel);
    int result = readmode == 0 ? fsdevice_open_read(vdrive, ch, received, converted)
                               : fsdevice_open_write(vdrive, ch, received, converted, ch.type);
    // On failure the open function has already set its error, which must stay for the program to
    // read.
    if (result == 0)
        fsdevice_set_error(vdrive, DOS_OK);
    return result;
}

// Finds the host path that a LOAD of the name would open, by the same lookup but without using a
// channel or changing the error message. The result is a heap string for the caller to free, or
// null when no file is found or the name asks for a listing.
char *fsdevice_find_load_file(int unit, const char *name, int length)
{
    if (!fsdevice_unit_valid(unit) || name == nullptr || name[0] == '$')
        return nullptr;
    int readmode = 0;
    char *parsed = nullptr;
    int parsed_length = 0, type = 0, record_length = 0;
    if (vdrive_parse_name(name, length, &readmode, &parsed, &parsed_length, &type, &record_length)
        != 0)
        return nullptr;
    std::string received(parsed, static_cast<size_t>(parsed_length));
    heap_free(parsed);
    received = received.substr(0, strnlen(received.c_str(), received.size()));
    std::string path;
    FILE *file = fsdevice_lookup_read(unit, received, fsdevice_to_ascii(received), &path);
    if (file == nullptr)
        return nullptr;
    // The stream served to prove that the file can be opened; the caller needs just its path.
    fclose(file);
    return string_dup(path.c_str());
}

int fsdevice_close(vdrive_unit *vdrive, unsigned int channel)
{
    if (vdrive == nullptr || !fsdevice_unit_valid(vdrive->unit) || channel >= FSDEVICE_CHANNELS)
        return FSDEVICE_STATUS_ERROR;
    if (channel == VDRIVE_COMMAND_CHANNEL) {
        // Closing the command channel resets the message to OK and leaves the unit's other
        // channels open.
        fsdevice_set_error(vdrive, DOS_OK);
        return 0;
    }
    fsdevice_channel_state &ch = fsdevice_units[fsdevice_index(vdrive->unit)].channels[channel];
    // Closing a channel that is not open is reported as an error.
    if (ch.file == nullptr && ch.listing == nullptr)
        return FSDEVICE_STATUS_ERROR;
    fsdevice_channel_reset(ch);
    return 0;
}

int fsdevice_read(vdrive_unit *vdrive, uint8_t *byte, unsigned int channel)
{
    if (vdrive == nullptr || !fsdevice_unit_valid(vdrive->unit) || channel >= FSDEVICE_CHANNELS)
        return FSDEVICE_STATUS_ERROR;
    fsdevice_unit_state &u = fsdevice_units[fsdevice_index(vdrive->unit)];
    if (channel == VDRIVE_COMMAND_CHANNEL)
        return fsdevice_read_error_channel(u, vdrive, byte);
    fsdevice_channel_state &ch = u.channels[channel];
    if (ch.mode == FSDEVICE_MODE_READ && ch.file != nullptr) {
        // The end shows one call after the last data byte: that byte still returns 0, and the next
        // call gives the filler byte with SERIAL_ST_EOI.
        int c = fgetc(ch.file);
        if (c != EOF) {
            *byte = static_cast<uint8_t>(c);
            return 0;
        }
        // fgetc returns EOF for a failed read too, and that must not pass for a normal end of the
        // file.
        if (ferror(ch.file))
            return FSDEVICE_STATUS_ERROR;
        *byte = FSDEVICE_END_BYTE;
        return SERIAL_ST_EOI;
    }
    if (ch.mode == FSDEVICE_MODE_LISTING && ch.listing != nullptr) {
        // When the line is used up, either the listing is over or the next line is made. Each new
        // line has at least its leading bytes, so the access below stays inside it.
        if (ch.line_pos >= ch.line.size()) {
            if (ch.eof) {
                *byte = FSDEVICE_END_BYTE;
                return SERIAL_ST_EOI;
            }
            fsdevice_listing_next_line(vdrive->unit, ch);
        }
        *byte = static_cast<uint8_t>(ch.line[ch.line_pos++]);
        return 0;
    }
    // Reached by a channel that is not open and by one open for writing.
    return FSDEVICE_STATUS_ERROR;
}

int fsdevice_write(vdrive_unit *vdrive, uint8_t byte, unsigned int channel)
{
    if (vdrive == nullptr || !fsdevice_unit_valid(vdrive->unit) || channel >= FSDEVICE_CHANNELS)
        return FSDEVICE_STATUS_ERROR;
    fsdevice_unit_state &u = fsdevice_units[fsdevice_index(vdrive->unit)];
    if (channel == VDRIVE_COMMAND_CHANNEL) {
        // The command is refused at the limit instead of growing on; the bytes collected so far
        // stay in the buffer.
        if (u.command.size() >= FSDEVICE_COMMAND_MAX) {
            fsdevice_set_error(vdrive, DOS_SYNTAX_LONG_LINE);
            return FSDEVICE_STATUS_ERROR;
        }
        // The byte is just stored here; nothing is carried out while a command is still arriving.
        u.command += static_cast<char>(byte);
        return 0;
    }
    fsdevice_channel_state &ch = u.channels[channel];
    if (ch.mode == FSDEVICE_MODE_WRITE && ch.file != nullptr)
        return fputc(byte, ch.file) == EOF ? FSDEVICE_STATUS_ERROR : 0;
    return FSDEVICE_STATUS_ERROR;
}
