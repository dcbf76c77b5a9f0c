// The drive table: what the installer knows about drives A to Z (presence, kind, sizes,
// the bytes the plan writes and overwrites there, the output floppies planned for
// them), the DOS free-space query with its plausibility check, measuring, the test for
// a readable disk in a removable drive, and the free-space check before installing.
//
// All sizes are compared as unsigned 32-bit values, so a size of -1 (unknown) never
// fails a check.
#pragma once
#include <cstdint>

// One labelled output floppy of a removable output drive (created by the plan).
struct OutDiskRecord {
  char* label;           // the label the user writes on the floppy
  uint32_t needed;       // bytes of planned files going onto this floppy
  uint32_t overwritten;  // bytes of existing files on it that will be overwritten
  uint32_t free;         // its free bytes as last measured
  uint16_t labelled;     // set once the floppy has been accepted in the drive
  OutDiskRecord* next;   // next record of the same drive
};

// Bits of DriveEntry::flags.
enum : uint8_t {
  DRIVE_NETWORK = 0x01,     // a remote drive
  DRIVE_CDROM = 0x02,       // a CD-ROM drive
  DRIVE_TYPE_ASKED = 0x04,  // the hard-disk-or-floppy question has run for it
  DRIVE_EXISTS = 0x08,      // the drive can be made current
};

struct DriveEntry {
  int32_t total_size;           // 0 not measured yet, -1 absent or not measurable
  uint32_t bytes_needed;        // planned bytes on a fixed drive
  int32_t free_size;            // last measured free bytes, -1 absent
  uint32_t bytes_overwritten;   // bytes of existing files at planned output paths
  int16_t kind;                 // 0 fixed, 1 removable (also CD-ROM), -1 network/absent/undetermined
  uint8_t flags;                // DRIVE_*
  OutDiskRecord* out_disks;     // the drive's output floppies, newest first
  OutDiskRecord* current_out_disk;
};

// The last answer of the free-space query that was taken.
struct DriveMeasure {
  uint32_t sectors_per_cluster;
  uint32_t available_clusters;
  uint32_t total_clusters;
  uint16_t bytes_per_sector;
};

// The entry of drive index 0 (A) to 25 (Z), for reading; any other index is fatal here
// and in the functions below that change an entry. Other folders change the table only
// through these functions (the output-floppy records too, once they are in a list).
const DriveEntry& drive_table(int index);
// The answer of the hard-disk-or-floppy question (the entry's kind), and the mark that
// the question has run for the drive.
void drive_set_kind(int index, int16_t kind);
void drive_mark_type_asked(int index);
// Counts a planned file's bytes on a fixed drive (bytes_needed).
void drive_add_needed(int index, uint32_t bytes);

// The drive's output floppies. A record the plan made is put at the front of the list
// (its next is set here); drive_take_out_disk unlinks the front record and hands it
// back to be freed (nullptr when the list is empty).
void drive_add_out_disk(int index, OutDiskRecord* record);
OutDiskRecord* drive_take_out_disk(int index);
void drive_set_current_out_disk(int index, OutDiskRecord* record);
// On the drive's current output floppy (there must be one): a planned file's bytes,
// its free bytes as just measured, and the mark that it has been accepted in the drive.
void drive_out_disk_add_needed(int index, uint32_t bytes);
void drive_out_disk_measured(int index, uint32_t free_bytes);
void drive_out_disk_labelled(int index);
// No output floppies on any drive (a new compile pass): the records are dropped, not
// freed.
void drive_forget_out_disks();
// The free-space query's last answer that was taken.
const DriveMeasure& drive_last_measure();
// Quiet measuring: while on, the free-space query shows no messages. Returns the
// setting before.
bool set_drive_probe(bool on);

// Puts the drive table (and the scratch of the path calls) back as at the start of the
// process: no drive known, nothing planned. The output-floppy records and the path
// buffers are dropped, not freed (the memory service keeps its blocks and may have
// released them already).
void drive_table_reset();
// Whether the install engine treats the drive as removable (kind other than 0).
bool drive_counts_removable(int index);

// Fills the table from the machine: presence, network and CD-ROM flags, kind, and the
// sizes of fixed disks (measuring shows its notice, so the screen must be up).
// Called once at start-up; the current drive is kept.
void init_drive_table();

// DOS function 36h for drive number (1 = A) with the plausibility check: 0 when the
// answer was taken (it is then the last measurement), -1 when it was not (after the
// messages), 1 when it was implausible and the user chose to go on anyway: the drive's
// sizes are then counted as unlimited (7FFFFFFFh). No messages while drive_probe is set.
int drive_query(int drive_number);
// The check of one answer of function 36h (AX sectors per cluster, BX free clusters,
// CX bytes per sector, DX total clusters), as drive_query makes it.
int drive_take_answer(int drive_number, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);
// Free and total bytes of a drive (letter, either case), or -1; 7FFFFFFFh when the
// user chose to go on with an unmeasurable drive. The result is also stored in the
// drive's entry.
int32_t drive_free_size(char letter);
int32_t drive_total_size(char letter);

// Drive number 1 = A. Remote: 1 remote, 0 local, -1 error. Removable: 1 removable,
// 0 fixed, -1 on error or for a remote drive.
int drive_is_remote(int drive_number);
int drive_is_removable(int drive_number);

// Drive letter (either case) or index 0..25: -1 when the drive is not removable, 0
// when a readable disk is in it, 1 when reading its first sector failed.
int ckdrive_open(int drive);

// Overwritten-byte counting, the parts that work on the drive table. The plan walks
// its records itself (check_file): it starts a recount with recount_begin and hands
// each record's output path to count_overwritten.
// d: drive index 0..25, or -1 for all drives.
void recount_begin(int d, bool requires_harddisk);
void count_overwritten(int d, const char* path, const char* out_disk_label,
                       bool requires_harddisk);

// The plan check after the recount. With a stated total requirement only the output
// drive is checked; otherwise every existing drive with bytes needed is measured and
// checked (removable drives only when requires_harddisk). Not enough space shows the
// free-space error and ends the installation.
void check_required_space(char out_drive, uint32_t required);
void check_needed_space(bool requires_harddisk);
[[noreturn]] void free_space_error(char letter, uint32_t needed, uint32_t free_bytes,
                                   uint32_t overwritten);
