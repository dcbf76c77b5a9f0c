// Host files behind the handles the tool reads and writes: a small handle table over
// file descriptors with large buffers of fixed size (memory does not grow with the files),
// and output handles that only run checksums (for testing a library).
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// Opens a host file; returns a handle (5 or above) or -1. Modes: "rb" reads, "wb" creates
// or truncates, "wbx" creates a file that must not exist yet.
int host_open(const std::string& path, const char* mode);
// Opens a file to read without waiting for it (a FIFO or a device is never waited on)
// and only when it is a regular file: a descriptor, or -1 with the reason in *why
// ("not a regular file", or the system's).
int open_input(const std::string& path, std::string* why);
// The same as a handle.
int host_open_input(const std::string& path, std::string* why);
// A whole input file (open_input), at most max bytes; false with the reason in *why.
bool read_input(const std::string& path, std::string* data, std::string* why, size_t max = 64u << 20);
// A handle over a descriptor the caller opened (the handle closes it).
int host_adopt(int fd, bool writing);
// A handle that swallows what is written and only runs the CRCs.
int host_open_sink();
// Writes out what is buffered and closes; false (errno set) when the file could not
// take it or the close failed.
bool host_close(int handle);
bool host_seek(int handle, uint64_t pos);
uint64_t host_size(int handle);
// Writes out what is buffered; false when the file could not take it.
bool host_flush(int handle);
// Sets the modification (and access) time of an open output file.
bool host_set_mtime(int handle, std::time_t t);

int32_t host_read(int handle, void* buffer, uint32_t count);
int32_t host_write(int handle, const void* buffer, uint32_t count);

// CRC-16 (CCITT-FALSE, from 0xFFFF) and LHA's CRC-16 (ARC, from 0) of everything written
// to the handle since it was opened.
uint16_t host_crc(int handle);
uint16_t host_crc_arc(int handle);
// Counts written bytes too.
uint64_t host_written(int handle);
void host_want_arc(int handle);  // also run the ARC CRC (packing)

// Writes all n bytes to a descriptor (again after an interruption); false with errno
// set when it could not (ENOSPC when the file took nothing).
bool write_all(int fd, const uint8_t* p, size_t n);

uint16_t crc_arc(uint16_t crc, const uint8_t* data, size_t count);
