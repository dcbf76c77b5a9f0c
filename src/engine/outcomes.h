// What the install phase did with each file it reached and which directories it made,
// in the order it happened, for the run report (--report; nothing is recorded without
// it). Entries are copies: they outlive the plan records of immediate mode.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FileRecord;

enum class FileOutcome : uint8_t {
  not_completed,  // being written, or taken back at a way out
  installed,
  kept,     // an existing file stayed (@NOOVERWRITE)
  skipped,  // the user chose not to overwrite it (@ASKOVERWRITE)
  damaged,  // its input or its CRC was damaged and the user skipped it
};
const char* outcome_name(FileOutcome outcome);

struct OutcomeFile {
  std::string name;    // source name of the record
  std::string output;  // DOS path written
  std::string host;    // host path, empty when there is none (or only for the run: an image)
  std::string out_disk_label;  // the output floppy it went to, empty when none
  uint32_t size;       // the file's own size
  uint32_t date_time;  // DOS stamp: time in the low 16 bits, date in the high 16
  bool crc_known;      // a member's or a compressed file's CRC, or one the script gave,
                       // or the CRC of the bytes written once the file is complete
  uint16_t crc;
  bool crc_running;    // the CRC is being counted over the bytes written
  FileOutcome outcome;
};
struct OutcomeDir {
  std::string path;  // DOS path
  std::string host;
};

const std::vector<OutcomeFile>& outcome_files();
const std::vector<OutcomeDir>& outcome_dirs();

// The output file at path is opened for the record (it is not completed until
// outcome_end). A further piece of a file not yet completed continues its entry.
void outcome_begin(const FileRecord* record, const char* path);
// The output guard's end link: a file completed is recorded as installed. Set by the
// wiring at start-up.
void link_outcomes();
// The record's file at path was not written: kept or skipped.
void outcome_passed(const FileRecord* record, const char* path, FileOutcome outcome);
// True when the report counts the record's CRC over the bytes written (it has no CRC of
// its own): those bytes must pass through outcome_bytes.
bool outcome_counts_bytes(const FileRecord* record);
// Bytes written to the file at path: a file without a known CRC gets the one of its bytes.
void outcome_bytes(const char* path, const void* data, uint32_t count);
// What became of the file at path last begun.
void outcome_end(const char* path, FileOutcome outcome);
// A directory was made.
void outcome_dir(const char* dos_path);
