// The engine's state over a run, owned by this folder: the install side (the loop, the
// RAM buffer, output files and paths, progress, what became of each file, the disk
// identities; one object, engine) and the input side (the library being read, the link to
// the script's next disk, the decompressor and its I/O; disk_input). Only the files of
// src/engine/ and its tests include this header; others go through the functions of the
// public headers (engine_reset() in engine/install.h puts it back as at process start).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/diskid.h"
#include "engine/diskin.h"
#include "engine/outcomes.h"
#include "engine/plancheck.h"
#include "engine/press.h"
#include "engine/pressio.h"
#include "platform/dos.h"

struct InstallContext;
struct DiskRecord;
struct FileRecord;
class Lh5Decoder;

// What the install loop works on.
struct InstallState {
  DiskRecord* disk = nullptr;
  FileRecord* record = nullptr;
  bool library_open = false;  // a library handle stays open for its members
  // The library the open handle reads: after a split file's join it is the one that
  // held the last fragment, on a later disk than the loop's own position.
  FileRecord* open_library = nullptr;
};

struct RamCopyState {
  // The buffer: start, end, and where the next read goes.
  uint8_t* start = nullptr;
  uint8_t* end = nullptr;
  uint8_t* pos = nullptr;
  // Copies of the records whose data sits in the buffer, in reading order (linked
  // through next). ram_pos is where a copy's data starts (null when none), ram_read its
  // bytes read so far, ram_flushed its bytes written so far.
  FileRecord* pending = nullptr;
  int in_handle = -1;        // the input being read; shared by consecutive library members
  bool opened_here = false;  // copy_file opened the input (and closes it)
  char* file_name = nullptr;     // name of the file being read, for messages
  char* last_label = nullptr;    // output floppy of the queued files (tag "copy_file")
  int out_handle = -1;           // flushram's output while a file is written in pieces
};

// The values last read from an input and an output disk, and where output goes now.
struct DiskIdState {
  char* contents = nullptr;     // the file's bytes and a terminator (DISK_ID_MAX + 1)
  char* in_id[3] = {};          // product, version, label of the input disk (tag "new_in_disk")
  char* out_id[3] = {};         // the same of the output floppy (tag "new_out_disk")
  char out_drive = 0;           // output drive letter of the last new_out_disk
  const char* out_label = nullptr;  // label of the output floppy in use (the plan's text)
  // The input disk found right last: its drive, the medium's generation and what was
  // asked for (label, product, version). While that medium stays in the drive the same
  // question has the same answer, so each member of a library does not read DISK.ID
  // again.
  char accepted_drive = 0;
  uint32_t accepted_generation = 0;
  std::string accepted_label, accepted_product, accepted_version;
};

struct OutputState {
  char* path = nullptr;  // the output path (tag "s_open_out")
  char* dir = nullptr;   // mkpath's copy of the directory path (tag "mkpath")
};

struct ProgressState {
  char* line = nullptr;  // tag "display_copy_progress", from the first line on
};

struct Outcomes {
  std::vector<OutcomeFile> files;
  std::vector<OutcomeDir> dirs;
  std::unordered_map<std::string, size_t> last;  // DOS path to its last entry
};

struct FileOpsState {
  char write_drive = '.';  // drive of s_copy's writes, for the disk-full report
};

struct EngineState {
  InstallState install;
  RamCopyState ram;
  DiskIdState disk_id;
  OutputState output;
  char output_path[OUT_PATH_MAX] = {};  // output_path_of's path of a record
  ProgressState progress;
  Outcomes outcomes;
  FileOpsState fileops;
  char* check_path = nullptr;  // the plan check's path buffer (tag "check_file"), made once
};
extern EngineState engine;

struct InputLinks {
  int (*next_disk)(InstallContext* context) = nullptr;
};

struct InputState {
  // Immediate mode: the disk block being read is the disk in the input drive, and each
  // entry is installed as it is read, from the library kept open meanwhile.
  bool disk_immediate = false;
  int library_handle = -1;
  char path[PATH_BUFFER_SIZE] = {};  // the current input path "X:NAME", for messages
  int last_handle = -1;              // the last input handle open_in returned
  uint32_t resume = 0;               // immediate mode: where the previous scan stopped
  DiskRecord* disk = nullptr;        // of the last open_in
  // Split files: the fragment read last and the fragment number expected next.
  DiskRecord* split_disk = nullptr;
  FileRecord* split_record = nullptr;
  uint16_t expected_piece = 0;
  bool split_pending = false;        // immediate mode: the member found is a split file
  FileRecord* join = nullptr;        // scratch record of a fragment (tag "join")
};

struct PressState {
  uint8_t* in_buf = nullptr;     // raw input buffer
  uint8_t* pack_buf = nullptr;   // reserved for compression
  uint32_t buf_size = 4096;      // size of in_buf and pack_buf
  Lh5Decoder* decoder = nullptr; // window and tables, made at initialisation
  PressMessageFn error_fn = nullptr;
  PressMessageFn corrupt_fn = nullptr;
  unsigned spin = 0;             // spinner position
};

// One spinner step on standard error: the decompressor's default spinner.
void press_spin_stderr(char c);

struct DiskInputState {
  InputState input;
  InputLinks links;
  PressIo io = {dos_read, dos_write, nullptr, press_spin_stderr};
  PressState press;
};
extern DiskInputState disk_input;
