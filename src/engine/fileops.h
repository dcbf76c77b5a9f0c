// File operations with the program's error handling: open, read, write, seek and close
// that show what failed and ask to retry or abort, the disk-full rule of writes, and
// copying between files.
//
// Each helper takes a tag (a short text naming the caller, shown in its messages).
// With a null tag it stays silent and returns a failure value instead.
#pragma once
#include <cstddef>
#include <cstdint>

// Open flags of s_open (the access mode in the low bits, as DOS_READ/WRITE/READWRITE).
enum : int {
  OPEN_READ = 0,
  OPEN_WRITE = 1,
  OPEN_READWRITE = 2,
  OPEN_ACCESS_MASK = 3,
  OPEN_CREATE = 0x0100,  // create the file when it is missing
  OPEN_TRUNC = 0x0200,   // empty an existing file
  OPEN_EXCL = 0x0400,    // with OPEN_CREATE: fail when the file exists
  OPEN_APPEND = 0x0800,  // start at the end of the file
  OPEN_BINARY = 0x8000,  // no text translation (files are always binary here)
};
// Permission of a created file: without PERM_WRITE it is created read-only.
enum : int { PERM_READ = 0x0100, PERM_WRITE = 0x0080 };

// Handle, or -1 (only without a tag). A failure with a tag shows the DOS error text,
// "Kann Datei nicht öffnen: <path>", an empty line and the tag in warn_window and asks
// to retry or abort. s_open_copy is the same with the tag directly after the path line.
int s_open(const char* path, int mode, int permission, const char* tag);
int s_open_copy(const char* path, int mode, int permission, const char* tag);

// Bytes read (0 at end of file), or -1 without a tag.
int32_t s_read(int handle, void* buffer, uint32_t count, const char* tag);
// Whether exactly count bytes came back.
bool s_read_all(int handle, void* buffer, uint32_t count, const char* tag);

// Writes count bytes; drive is a letter (either case) or a number 0..25 for the
// disk-full report ('.' when unknown). A short write with a tag measures the drive:
// when its free bytes are below the bytes still to write, both numbers are shown and
// the installation ends; otherwise the user may retry the rest. Returns the bytes
// written (count), 0 for a short write without a tag, -1 for an error without a tag.
int32_t s_write(int drive, const void* buffer, uint32_t count, int handle, const char* tag);

// New position from the start of the file, or -1 (only without a tag). s_seek_to
// stores the position in *position and returns 0 or -1.
int64_t s_seek(int handle, int32_t position, int origin, const char* name, const char* tag);
int s_seek_to(int handle, int32_t offset, int origin, const char* name, const char* tag,
              uint32_t* position);

// Closes *handle and sets it to -1: 0, or 1 for a failure without a tag.
int s_close(int* handle, const char* name, const char* tag);

// Copies a file (the target is created or truncated) with its date and time; the
// target's drive is the current write drive meanwhile. Failures are fatal. Returns
// the bytes copied; a file copied onto itself is left as it is (0 bytes copied).
int32_t s_copy(const char* source, const char* target);
// Copies length bytes (-1: to the end of the source) between open handles; the bytes
// copied, or -1.
int32_t s_copy_handles_len(int source, int target, int32_t length);

// The drive letter of s_copy's writes, '.' when none.
char current_write_drive();
