// Copying stored files through one RAM buffer: copy_file reads each stored file (a plain
// file of a distribution disk or a stored library member) into the buffer and queues
// it; flushram writes the queued files out -- when the buffer is nearly full, when a
// disk's or library's list ends, before a compressed file is expanded and when the
// output floppy changes -- with their dates, and checks them when asked. A file larger
// than the buffer passes through it in pieces.
#pragma once
#include <cstdint>

struct InstallContext;
struct DiskRecord;
struct FileRecord;

constexpr uint32_t RAM_BUFFER_MAX = 64000;      // the buffer at most
constexpr uint32_t RAM_BUFFER_LOW = 5120;       // with the low-memory switch
constexpr uint32_t RAM_READ_CHUNK = 61440;      // largest read into the buffer
constexpr uint32_t RAM_WRITE_CHUNK = 30720;     // largest write out of it


// Sets up the buffer (tag "init") with size bytes; ram_release frees it (once).
void ram_setup(uint32_t size);
void ram_release();
uint32_t ram_size();
// The buffer's start (null before ram_setup) and the bytes read into it not yet written.
const uint8_t* ram_buffer();
uint32_t ram_buffered();

// Reads the record's data into the buffer and queues it, writing the queue out when it
// is due. Returns the current input handle. With all three arguments null it only
// forgets the input handle and returns -1 (done whenever a library is closed).
int copy_file(InstallContext* context, DiskRecord* disk, FileRecord* record);

// Writes out the queued files of *list in order, with their dates, verifying them when
// asked, and unlinks the records that are done. 1 when the list is empty or the last
// file handled was written completely; 0 when it stopped at a file whose data is not
// all in the buffer yet.
int flushram(InstallContext* context, FileRecord** list);
// Writes out the whole pending list and empties it; the buffer starts over.
void flush_pending(InstallContext* context);

// If Esc is waiting, asks whether to end the installation; J ends it.
void check_esc();
