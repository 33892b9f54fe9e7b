// fsdevice_command.cpp - channel 15 of the host-directory drive: the DOS
// commands it takes and the status they leave (see fsdevice.h).
//
// A command is looked at in two forms: the bytes as the program sent them
// (PETSCII), and a copy in ASCII without leading blanks, in which PETSCII
// capitals read as small letters. cd, md and rd work only inside the unit's
// directory; S and R never touch a file outside it, and R never writes
// over another file (a drive answers FILE EXISTS).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/charset.h"
#include "media/fsdevice.h"
#include "media/fsdevice_path.h"
#include "media/fsdevice_unit.h"
#include "media/vdrive.h"
#include "media/vdrive_command.h"

namespace {

// Both forms are kept because different lookups need different bytes: the received form goes to
// the P00 search, the M-R bytes and the "CD" left-arrow test, the converted form to host paths and
// the other command words. has_arg is taken from the converted form and is false for a colon with
// nothing after it.
struct fsdevice_command_text {
    std::string received, converted;           // the whole command
    std::string received_word, converted_word; // up to the first ':'
    std::string received_arg, converted_arg;   // after it
    bool has_arg;
};

// Only the first ':' splits, so later colons stay in the argument: "s0:a:b" gives word "s0" and
// argument "a:b". Without a colon the whole text is the word and the argument is empty.
void fsdevice_split_word(const std::string &text, std::string *word, std::string *arg, bool *has_arg)
{
    size_t colon = text.find(':');
    *word = text.substr(0, colon);
    *arg = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (has_arg != nullptr)
        *has_arg = colon != std::string::npos && colon + 1 < text.size();
}

// A read-only file system counts as a lack of permission, so callers report PERMISSION DENIED for
// it and not a missing file.
bool fsdevice_permission_errno(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

// The new current directory is worked out in full before it is stored, so a CD that fails leaves
// the unit where it was. The caller must have checked that the unit has a state, as fsdevice_flush
// does.
int fsdevice_change_dir(int unit, const std::string &arg)
{
    fsdevice_unit_paths paths;
    if (arg.empty())
        return DOS_SYNTAX_ERROR;
    if (!fsdevice_unit_get_paths(unit, &paths))
        return DOS_FILE_NOT_FOUND;
    fsdevice_unit_state *u = fsdevice_unit_of(unit);
    std::string next;
    int error = fsdevice_path_change(paths.root, u->current, arg, &next);
    if (error != 0)
        return fsdevice_permission_errno(error) ? DOS_PERMISSION_DENIED : DOS_FILE_NOT_FOUND;
    u->current = next;
    return DOS_OK;
}

// The name is resolved against the unit's current directory but must end up below its root; a
// refused path reads as FILE NOT FOUND. The other results come from errno, which must be read
// before another system call can change it.
int fsdevice_make_dir(int unit, const std::string &arg)
{
    fsdevice_unit_paths paths;
    std::string path;
    if (!fsdevice_unit_get_paths(unit, &paths) || !fsdevice_path_below(paths.root, paths.work, arg, &path))
        return DOS_FILE_NOT_FOUND;
    if (mkdir(path.c_str(), 0777) == 0)
        return DOS_OK;
    if (errno == EEXIST)
        return DOS_FILE_EXISTS;
    if (fsdevice_permission_errno(errno))
        return DOS_PERMISSION_DENIED;
    if (errno == ENOENT || errno == ENOTDIR)
        return DOS_FILE_NOT_FOUND;
    return DOS_SYNTAX_UNKNOWN_COMMAND;
}

// rmdir takes only an empty directory, so nothing is deleted recursively. Every failure other than
// a permission error is reported as DIRECTORY NOT EMPTY, a refused path included.
int fsdevice_remove_dir(int unit, const std::string &arg)
{
    fsdevice_unit_paths paths;
    std::string path;
    if (!fsdevice_unit_get_paths(unit, &paths) || !fsdevice_path_below(paths.root, paths.work, arg, &path))
        return DOS_DIRECTORY_NOT_EMPTY;
    // Neither the unit's directory nor one that holds its current directory.
    if (fsdevice_path_inside(path, paths.work))
        return DOS_DIRECTORY_NOT_EMPTY;
    if (rmdir(path.c_str()) == 0)
        return DOS_OK;
    return fsdevice_permission_errno(errno) ? DOS_PERMISSION_DENIED : DOS_DIRECTORY_NOT_EMPTY;
}

// "/": 1581 partitions stand for directories.
int fsdevice_partition(int unit, const fsdevice_command_text &cmd)
{
    if (!cmd.has_arg)
        return DOS_SYNTAX_ERROR;
    const std::string &arg = cmd.converted_arg;
    // With "/:work,abcd,c" the comma is at 4 and the size is 11 (4 + 7), with ',' at 9 and 'c' at
    // 10, so "work" is created. The four characters between are not looked at. Without a comma the
    // command changes into the directory.
    size_t comma = arg.find(',');
    if (comma == std::string::npos)
        return fsdevice_change_dir(unit, arg);
    // "/:name,<four characters>,c" creates the partition.
    if (arg.size() == comma + 7 && arg[comma + 5] == ',' && arg[comma + 6] == 'c')
        return fsdevice_make_dir(unit, arg.substr(0, comma));
    return DOS_SYNTAX_ERROR;
}

int fsdevice_unlink_error(int error)
{
    return fsdevice_permission_errno(error) ? DOS_PERMISSION_DENIED : DOS_FILE_NOT_FOUND;
}

// The P00 search comes first, so a P00 file wins over a plain file of the same name. Success
// returns FILES SCRATCHED, which is a status message and not an error.
int fsdevice_scratch(int unit, const fsdevice_command_text &cmd)
{
    std::string path;
    FILE *p00 = fsdevice_find_p00(unit, cmd.received_arg, &path);
    if (p00 != nullptr) {
        fclose(p00);
        return unlink(path.c_str()) == 0 ? DOS_FILES_SCRATCHED : fsdevice_unlink_error(errno);
    }
    // When the unit hides plain files they cannot be deleted by name either.
    if (fsdevice_unit_hides_cbm_files(unit))
        return DOS_FILE_NOT_FOUND;
    fsdevice_unit_paths paths;
    if (!fsdevice_unit_get_paths(unit, &paths)
        || !fsdevice_path_below(paths.root, paths.work, cmd.converted_arg, &path))
        return DOS_FILE_NOT_FOUND;
    // lstat looks at a link itself, so a link to a directory is not taken for a directory, and
    // unlink removes the link and leaves its target alone.
    struct stat st;
    // Scratch deletes files; directories go with RD.
    if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return DOS_FILE_NOT_FOUND;
    return unlink(path.c_str()) == 0 ? DOS_FILES_SCRATCHED : fsdevice_unlink_error(errno);
}

// A link whose target is gone still counts as existing, so a rename does not replace it.
bool fsdevice_exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A P00 file takes the new CBM name into its header and, when the name
// reduces to another host name, that name with the first free number.
int fsdevice_rename_p00(FILE *file, const std::string &path, const std::string &new_name)
{
    // The function owns the open file and closes it at once; it needs a descriptor it can write
    // through, and O_NOFOLLOW refuses a path whose last part is a link.
    fclose(file);
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return DOS_FILE_NOT_FOUND;
    // The array starts as zeros, so a shorter new name is padded and no tail of the old one
    // remains. The write at offset 8 skips the magic and changes 16 bytes; the 17th name byte
    // stays as it is.
    uint8_t name[P00_NAME_LENGTH] = {};
    memcpy(name, new_name.data(), std::min<size_t>(new_name.size(), P00_NAME_LENGTH));
    bool written = pwrite(fd, name, sizeof name, 8) == static_cast<ssize_t>(sizeof name);
    close(fd);
    if (!written)
        return DOS_FILE_NOT_FOUND;
    char reduced[9];
    p00_reduce_name(reinterpret_cast<const uint8_t *>(new_name.data()),
                    static_cast<int>(new_name.size()), reduced);
    // The path must hold a '/' and the host name a '.' followed by the type letter, as P00-family
    // names do.
    size_t slash = path.rfind('/');
    std::string directory = path.substr(0, slash);
    std::string host_name = path.substr(slash + 1);
    size_t dot = host_name.rfind('.');
    if (host_name.substr(0, dot) == reduced)
        return DOS_OK;
    // Keeping the letter keeps the file type. GAME.P00 renamed to DEMO tries DEMO.P00, then
    // DEMO.P01, up to DEMO.P99. If all hundred are taken the file keeps its host name, with the
    // new CBM name already in its header.
    char letter = host_name[dot + 1];
    for (int number = 0; number < 100; number++) {
        char tail[8];
        snprintf(tail, sizeof tail, ".%c%02d", letter, number);
        std::string target = directory + "/" + reduced + tail;
        if (fsdevice_exists(target))
            continue;
        return rename(path.c_str(), target.c_str()) == 0 ? DOS_OK : fsdevice_unlink_error(errno);
    }
    return DOS_OK;
}

// The new name stands before the first '=' and the old one after it: "r:new=old". As with scratch,
// a P00 file is looked for first by the received name, and only then a plain file by the converted
// one.
int fsdevice_rename(int unit, const fsdevice_command_text &cmd)
{
    size_t equals_converted = cmd.converted_arg.find('=');
    size_t equals_received = cmd.received_arg.find('=');
    if (equals_converted == std::string::npos || equals_received == std::string::npos)
        return DOS_SYNTAX_ERROR;
    std::string new_received = cmd.received_arg.substr(0, equals_received);
    std::string old_received = cmd.received_arg.substr(equals_received + 1);
    std::string new_converted = cmd.converted_arg.substr(0, equals_converted);
    std::string old_converted = cmd.converted_arg.substr(equals_converted + 1);
    std::string path;
    FILE *p00 = fsdevice_find_p00(unit, old_received, &path);
    if (p00 != nullptr)
        return fsdevice_rename_p00(p00, path, new_received);
    if (fsdevice_unit_hides_cbm_files(unit))
        return DOS_FILE_NOT_FOUND;
    fsdevice_unit_paths paths;
    std::string old_path, new_path;
    if (!fsdevice_unit_get_paths(unit, &paths)
        || !fsdevice_path_below(paths.root, paths.work, old_converted, &old_path)
        || !fsdevice_path_below(paths.root, paths.work, new_converted, &new_path)
        || !fsdevice_exists(old_path))
        return DOS_FILE_NOT_FOUND;
    // A rename never deletes the file that has the new name.
    if (fsdevice_exists(new_path))
        return DOS_FILE_EXISTS;
    return rename(old_path.c_str(), new_path.c_str()) == 0 ? DOS_OK : fsdevice_unlink_error(errno);
}

int fsdevice_memory_read(vdrive_unit *vdrive, const std::string &received)
{
    // The address is needed; a missing count reads one byte.
    if (received.size() < 5)
        return DOS_SYNTAX_ERROR;
    // The address follows "M-R" low byte first: bytes 0x00 and 0x03 give 0x0300. The casts to
    // unsigned bytes keep values above 127 from being sign-extended.
    unsigned address = static_cast<uint8_t>(received[3]) | static_cast<uint8_t>(received[4]) << 8;
    int count = received.size() >= 6 ? static_cast<uint8_t>(received[5]) : 1;
    // A count of 0 or above 128 becomes 128, so one command asks for 1 to 128 bytes.
    if (count == 0 || count > 128)
        count = 128;
    return vdrive_command_memory_read(vdrive, address, count);
}

// The order of the tests matters. M-R is matched on the raw bytes, as its address may contain a
// ':' that would split the word. "rd" must come before the test for a leading 'r', or it would run
// as a rename. S and R need only their first letter, so "s0" and "scratch" both work.
int fsdevice_run_command(vdrive_unit *vdrive, const fsdevice_command_text &cmd)
{
    int unit = vdrive->unit;
    const std::string &word = cmd.converted_word;
    if (cmd.received.compare(0, 3, "M-R") == 0)
        return fsdevice_memory_read(vdrive, cmd.received);
    if (word == "cd")
        return cmd.has_arg ? fsdevice_change_dir(unit, cmd.converted_arg) : DOS_SYNTAX_ERROR;
    // Byte 0x5F is the PETSCII left arrow; the command goes up one directory and needs no colon.
    if (cmd.received_word == "CD\x5f")
        return fsdevice_change_dir(unit, "..");
    if (!word.empty() && word[0] == '/')
        return fsdevice_partition(unit, cmd);
    if (word == "md")
        return cmd.has_arg ? fsdevice_make_dir(unit, cmd.converted_arg) : DOS_SYNTAX_ERROR;
    if (word == "rd")
        return cmd.has_arg ? fsdevice_remove_dir(unit, cmd.converted_arg) : DOS_SYNTAX_ERROR;
    if (word == "ui")
        return DOS_POWER_UP;
    if (!word.empty() && word[0] == 's' && cmd.has_arg)
        return fsdevice_scratch(unit, cmd);
    if (!word.empty() && word[0] == 'r' && cmd.has_arg)
        return fsdevice_rename(unit, cmd);
    return DOS_SYNTAX_ERROR;
}

} // namespace

void fsdevice_flush(vdrive_unit *vdrive, unsigned int channel)
{
    // Without a collected command the error channel keeps its status.
    if (vdrive == nullptr || channel != VDRIVE_COMMAND_CHANNEL)
        return;
    fsdevice_unit_state *u = fsdevice_unit_of(vdrive->unit);
    if (u == nullptr || u->command.empty())
        return;
    fsdevice_command_text cmd;
    cmd.received = u->command;
    // The buffer is emptied before the command runs, so the next one starts fresh whatever the
    // result. A command of carriage returns alone ends as a syntax error.
    u->command.clear();
    while (!cmd.received.empty() && cmd.received.back() == '\r')
        cmd.received.pop_back();
    for (char c : cmd.received)
        cmd.converted += static_cast<char>(petscii_to_ascii(static_cast<uint8_t>(c), 0));
    // Only the converted form loses its leading blanks; a command of blanks alone becomes empty,
    // since erasing up to npos removes everything.
    cmd.converted.erase(0, cmd.converted.find_first_not_of(' '));
    fsdevice_split_word(cmd.received, &cmd.received_word, &cmd.received_arg, nullptr);
    fsdevice_split_word(cmd.converted, &cmd.converted_word, &cmd.converted_arg, &cmd.has_arg);
    fsdevice_set_error(vdrive, fsdevice_run_command(vdrive, cmd));
}
