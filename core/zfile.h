// zfile.h - compressed and archived files opened as if they were plain.
//
// Disk images, tape images and snapshots are often kept gzipped, bzip2ed or
// inside an archive. zfile_open_stream unpacks such a file into a temporary
// file and hands out a stream on it; a stream opened for writing packs the
// temporary file back into the named file when it is closed (gzip and bzip2
// only). gzip goes through zlib in the program; bzip2, zip, lha, tar and zoo
// archives, zipcode sets and lynx archives (the disk-image tool "diskmule")
// and TZX tapes ("64tzxtap") go through external programs found on PATH. A
// missing program only means that form is not recognised: the next form is
// tried, and a file no form takes is opened plain.
//
// External programs get an argument vector (never a shell), run with their
// standard input on /dev/null and their working directory in this process's
// private temporary directory, and always receive absolute file names, so
// neither a name starting with '-' nor one holding a ':' reads as an option
// or a remote archive. A member name from an archive listing is escaped for
// the tool that reads it (tar gets "--" before it, unzip's pattern
// characters and a leading '-' get a backslash). Every temporary file lives
// in that private directory (mode 0700) and is removed at close; what is
// still open at exit is removed then, with the directory.
//
// Unpacking stops at a bound for the kind the inner name gives (the name
// without ".gz" or ".bz2", the archive member's name): disk images,
// programs and cartridges 4 MB, snapshots 32 MB, tapes and kinds not known
// 256 MB. gzip counts as it unpacks; an external program's output passes
// through the host's bounded run, which kills the program past the bound.
// Such a file is refused with a message, and its temporary file removed.
//
// Not modelled: a bound on what the disk-image tool writes for zipcode and
// lynx (it writes an image of a fixed format into a file it names itself);
// write-back into archives, zipcode, lynx or TZX files.
// References: RFC 1952 (gzip file format); PKWARE APPNOTE (zip); POSIX ustar
// (tar); the LHA level-0 header description; the public Zipcode and Lynx
// format notes.
#pragma once

#include <cstdio>

// What the caller asks to happen to the named file when its stream closes.
constexpr int ZFILE_KEEP = 0;
constexpr int ZFILE_DELETE = 1;
constexpr int ZFILE_REQUEST = 2; // also deletes the named file

// A stream on the (unpacked) content of name, or nullptr. Writing ("w" or
// "+" in the mode) needs an existing writable file and is refused (EACCES)
// for archives, zipcode sets and lynx archives.
FILE *zfile_open_stream(const char *name, const char *mode);
// Closes the stream; a written gzip or bzip2 stream is packed back into its
// named file first. 0, or -1 (errno EBADF when packing failed or nothing
// was ever opened).
int zfile_close_stream(FILE *stream);
// Sets what happens to the named file at close for the open stream of that
// (resolved) name; 0, or -1 when no stream of that name is open.
int zfile_set_close_mode(const char *name, int mode, const char *argument);

// While a cache is open (the calls nest), each unchanged file (the same
// name, size and modification time) is unpacked, or found plain or refused,
// only once: later opens get their own temporary file with that content and
// the usual rules (a stream opened for writing packs back at close).
// Closing the last removes what the cache kept. Autostart opens one around
// its probes, which would otherwise each unpack the file again.
void zfile_begin_unpack_cache(void);
void zfile_end_unpack_cache(void);
// How many times a packed or archived file has been unpacked (or refused
// for its size) since start-up; the tests count them.
long zfile_count_unpacks(void);
