// The drive table, the DOS free-space query, measuring, the readable-disk test and the
// free-space check of the plan.
#include "drives/drives.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "base/reports.h"
#include "drives/cdrom.h"
#include "drives/paths.h"
#include "drives/state.h"
#include "platform/dos.h"
#include "platform/names.h"
#include "screen/prompt.h"
#include "screen/window.h"

// Keeps one process-wide table of the 26 drives and answers from it whether the planned files fit.
// init_drive_table fills it; later space queries run through drive_take_answer, which vets the DOS
// figures and leaves them in last_measure, and measure turns them into bytes and stores them in
// the drive's entry. For the space check, recount_begin zeroes the overwritten counts,
// count_overwritten then takes one output path at a time, and check_required_space or
// check_needed_space compares the sums. Fixed disks are counted per drive, other drives per
// current floppy unless requires_harddisk is set.
DriveTableState drive_table_state;

namespace {

// The entry of drive index 0..25 for this folder's writes; any other index is fatal.
DriveEntry& entry(int index) {
  if (index < 0 || index > 25) fatal_message("Reference to drive_table() out of range");
  return drive_table_state.table[index];
}

constexpr int32_t UNLIMITED = 0x7FFFFFFF;

// The registers of a DOS 36h answer.
struct FreeSpaceAnswer {
  uint16_t ax, bx, cx, dx;  // sectors per cluster, free clusters, bytes per sector, clusters
};

FreeSpaceAnswer ask_dos(int drive_number) {
  FreeSpaceAnswer a{0xFFFF, 0, 0, 0};
  // A failed call is turned into AX = FFFFh, DOS's own sign for an invalid drive, so
  // drive_take_answer needs one test for both.
  if (dos_free_space(drive_number, &a.ax, &a.bx, &a.cx, &a.dx) != 0) a.ax = 0xFFFF;
  return a;
}

int drive_index_of(char letter) {
  int c = std::toupper(static_cast<unsigned char>(letter));
  return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

}  // namespace

int drive_take_answer(int drive_number, uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  const FreeSpaceAnswer a{ax, bx, cx, dx};
  if (drive_number == 0) drive_number = dos_get_drive() + 1;
  char letter = static_cast<char>('A' + drive_number - 1);
  // FFFFh fails this test too, being above 512, and is sorted out below. The initialiser follows
  // DriveMeasure's field order (AX, BX, DX, CX), not the register order.
  if (a.ax >= 1 && a.ax <= 512 && a.bx <= a.dx && a.cx <= 10240) {
    drive_table_state.last_measure = {a.ax, a.bx, a.dx, a.cx};
    return 0;
  }
  if (a.ax == 0xFFFF) {
    if (!drive_table_state.drive_probe) {
      wputs(err_window, "Kann auf Laufwerk %c: nicht zugreifen", letter);
      wait_esc(err_window);
    }
    return -1;
  }
  // While probing, an implausible answer counts as a failure: no question is asked, and neither
  // last_measure nor the table changes.
  if (drive_table_state.drive_probe) return -1;
  wputs(check_window, "INTERNER MS-DOS FEHLER GEFUNDEN");
  wputs(check_window, "AX: %4.4X, BX: %4.4X, CX: %4.4X, DX: %4.4X\n", a.ax, a.bx, a.cx, a.dx);
  wputs(check_window, "AX: Sektoren pro Cylinder");
  wputs(check_window, "BX: Verf\x81gbare Cluster auf dem Medium");
  wputs(check_window, "CX: Bytes pro Sektor");
  wputs(check_window, "DX: Anzahl aller Cluster auf dem Medium\n");
  wputs(check_window, "Kann die Gr\x94\xE1" "e des Laufwerks %c: nicht feststellen.\n", letter);
  wputs(check_window, "M\x94" "chtest Du, da\xE1 DORVANT ohne genau die Gr\x94\xE1" "e des");
  wputs(check_window, "freien Festplattenspeichers vom Laufwerk %c:", letter);
  wputs(check_window, "feststellen zu k\x94nnen, trotzdem versuchen soll die");
  wputs(check_window, "Dateien zu installieren (J/N)?");
  if (!ask_yes_no(check_window)) abort_run(false);
  // Multiplied out in 32 bits these figures would wrap to FFFFFE00h, or -512, so a caller must go
  // by the return value 1 instead; measure does, and uses UNLIMITED.
  drive_table_state.last_measure = {1, 0x7FFFFFFFu, 0x7FFFFFFFu, 512};
  if (drive_number >= 1 && drive_number <= 26) {
    DriveEntry& e = drive_table_state.table[drive_number - 1];
    e.total_size = UNLIMITED;
    e.free_size = UNLIMITED;
  }
  return 1;
}

namespace {

// Measures free (or total) bytes with the "Lese ..." notice in check_window.
int32_t measure(char letter, bool total) {
  int index = drive_index_of(letter);
  if (index < 0) return -1;
  char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (total) {
    wputs(check_window, "Lese gesamt Gr\x94\xE1" "e des Laufwerks %c:", up);
    wputs(check_window);
    wputs(check_window);
  } else {
    wputs(check_window, "Lese freien Festplattenspeicher vom Laufwerk %c:", up);
    wputs(check_window);
  }
  open_window(check_window);
  FreeSpaceAnswer a = ask_dos(index + 1);
  // Closed before the answer is checked, because drive_take_answer may fill this same window with
  // its question.
  close_window(check_window);

  int rc = drive_take_answer(index + 1, a.ax, a.bx, a.cx, a.dx);
  int32_t bytes;
  if (rc == 1) {
    bytes = UNLIMITED;  // the user chose to go on: counted as unlimited
  } else if (rc != 0) {
    bytes = -1;
  } else {
    const DriveMeasure& m = drive_table_state.last_measure;
    uint32_t clusters = total ? m.total_clusters : m.available_clusters;
    // Worked in unsigned 32 bits: 512 bytes x 1000 clusters x 8 sectors gives 4096000. From 2 GB
    // up the stored value is negative, and the space checks cast it back to unsigned.
    bytes = static_cast<int32_t>(m.bytes_per_sector * clusters * m.sectors_per_cluster);
  }
  (total ? drive_table_state.table[index].total_size : drive_table_state.table[index].free_size) = bytes;
  return bytes;
}

// Size of an existing file (any of the attributes read-only, hidden, system, archive),
// or -1 when there is none.
int64_t existing_file_size(const char* path) {
  DosFindData found;
  uint16_t attributes = DOS_ATTR_READONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE;
  // Without the directory attribute a directory of that name is not matched. A failed search also
  // leaves the DOS error that count_overwritten reads.
  if (dir_find_first(path, attributes, &found) != 0) return -1;
  return found.size;
}

}  // namespace

const DriveEntry& drive_table(int index) { return entry(index); }

void drive_set_kind(int index, int16_t kind) { entry(index).kind = kind; }
void drive_mark_type_asked(int index) { entry(index).flags |= DRIVE_TYPE_ASKED; }
void drive_add_needed(int index, uint32_t bytes) { entry(index).bytes_needed += bytes; }

void drive_add_out_disk(int index, OutDiskRecord* record) {
  DriveEntry& e = entry(index);
  record->next = e.out_disks;
  e.out_disks = record;
}

OutDiskRecord* drive_take_out_disk(int index) {
  DriveEntry& e = entry(index);
  OutDiskRecord* front = e.out_disks;
  if (front) e.out_disks = front->next;
  return front;
}

// nullptr means no current floppy: the recount functions test for it, while the three functions
// below need a record to be set.
void drive_set_current_out_disk(int index, OutDiskRecord* record) {
  entry(index).current_out_disk = record;
}

void drive_out_disk_add_needed(int index, uint32_t bytes) {
  entry(index).current_out_disk->needed += bytes;
}

void drive_out_disk_measured(int index, uint32_t free_bytes) {
  entry(index).current_out_disk->free = free_bytes;
}

void drive_out_disk_labelled(int index) { entry(index).current_out_disk->labelled = 1; }

void drive_forget_out_disks() {
  for (DriveEntry& e : drive_table_state.table) {
    e.out_disks = nullptr;
    e.current_out_disk = nullptr;
  }
}

const DriveMeasure& drive_last_measure() { return drive_table_state.last_measure; }

bool set_drive_probe(bool on) {
  bool before = drive_table_state.drive_probe;
  drive_table_state.drive_probe = on;
  return before;
}

void drive_table_reset() { drive_table_state = DriveTableState{}; }

// Kind -1 counts as removable as well, so a network drive's files reach bytes_overwritten only
// when requires_harddisk is set.
bool drive_counts_removable(int index) { return drive_table(index).kind != 0; }

int drive_query(int drive_number) {
  FreeSpaceAnswer a = ask_dos(drive_number);
  return drive_take_answer(drive_number, a.ax, a.bx, a.cx, a.dx);
}

int32_t drive_free_size(char letter) { return measure(letter, false); }
int32_t drive_total_size(char letter) { return measure(letter, true); }

int drive_is_remote(int drive_number) { return dos_is_remote(drive_number); }

int drive_is_removable(int drive_number) {
  if (dos_is_remote(drive_number) == 1) return -1;
  // The DOS answer is the other way round: 0 means removable, 1 fixed.
  switch (dos_is_removable(drive_number)) {
    case 0: return 1;
    case 1: return 0;
    default: return -1;
  }
}

void init_drive_table() {
  int saved = dos_get_drive();
  for (int i = 0; i < 26; ++i) {
    DriveEntry& e = drive_table_state.table[i];
    dos_set_drive(i);
    // Selecting a drive that is not there leaves another one current, so reading the drive back
    // tells whether it exists.
    if (dos_get_drive() == i) {
      e.flags |= DRIVE_EXISTS;
      e.total_size = 0;
      e.free_size = 0;
      if (drive_is_remote(i + 1) == 1) {
        e.flags |= DRIVE_NETWORK;
        e.kind = -1;
      } else {
        e.flags &= static_cast<uint8_t>(~DRIVE_NETWORK);
        e.kind = static_cast<int16_t>(drive_is_removable(i + 1));
        // Only fixed disks are measured, so no floppy has to be inserted at start-up.
        if (e.kind == 0) {
          measure(static_cast<char>('A' + i), true);
          measure(static_cast<char>('A' + i), false);
        }
      }
      // Must come after the kind was set: a CD-ROM drive can answer as a network drive, and this
      // replaces kind -1 and clears that flag.
      if (cdrom_is_drive(i)) {
        e.kind = 1;
        e.flags |= DRIVE_CDROM;
        e.flags &= static_cast<uint8_t>(~DRIVE_NETWORK);
      }
    } else {
      e.flags &= static_cast<uint8_t>(~(DRIVE_NETWORK | DRIVE_EXISTS | DRIVE_CDROM));
      e.kind = -1;
      e.total_size = -1;
      e.free_size = -1;
    }
    e.bytes_needed = 0;
    e.bytes_overwritten = 0;
    e.out_disks = nullptr;
    e.current_out_disk = nullptr;
  }
  dos_set_drive(saved);
}

// Letters and indexes share one parameter because their ranges do not meet: 'C' (67), 'c' (99) and
// 2 all give index 2.
int ckdrive_open(int drive) {
  int index;
  if ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'))
    index = std::toupper(drive) - 'A';
  else if (drive >= 0 && drive <= 25)
    index = drive;
  else
    fatal_message("Invalid drive in ckdrive_open()");
  // Drive numbers count from 1 here, the boot-sector read below from 0. A network drive also ends
  // here with -1.
  if (drive_is_removable(index + 1) != 1) return -1;
  unsigned char sector[512];
  if (dos_read_boot_sector(index, sector) == 0) return 0;
  // The failed read is answered here; its error must not surface in a later report.
  dos_set_last_error(0);
  critical_clear();
  return 1;
}

void recount_begin(int d, bool requires_harddisk) {
  // Labels and the missing directory hold for one recount only; the disks may have changed since
  // the last.
  for (std::string& label : drive_table_state.current_label) label.clear();
  drive_table_state.missing_dir.clear();
  if (d == -1) {
    // The floppy records keep their counts here; with d = -1 count_overwritten sets no label, so
    // files on a labelled floppy are not added either.
    for (DriveEntry& e : drive_table_state.table) e.bytes_overwritten = 0;
  } else if (!drive_counts_removable(d) || requires_harddisk) {
    entry(d).bytes_overwritten = 0;
  } else if (entry(d).current_out_disk) {
    entry(d).current_out_disk->overwritten = 0;
  }
}

void count_overwritten(int d, const char* path, const char* out_disk_label,
                       bool requires_harddisk) {
  if (d != -1) drive_table(d);  // a bad index is fatal
  // Without a label the last one given stays in force, so the records after a labelled one count
  // towards the same floppy.
  if (out_disk_label && d != -1) drive_table_state.current_label[d] = out_disk_label;
  int pd = path[0] && path[1] == ':' ? drive_index_of(path[0]) : dos_get_drive();
  if (pd < 0) return;
  if (d != -1 && pd != d) return;
  // No file is in a directory that is not there. The recount changes nothing on the
  // disks, so a fixed drive's missing directory stays missing through it.
  // (Only paths written with backslashes: the directory is what comes before the last.)
  const char* last = std::strchr(path, '/') ? nullptr : std::strrchr(path, '\\');
  // C:\TOOLS\A.EXE gives C:\TOOLS. A path with a forward slash gives an empty directory, which
  // turns the shortcut off and sends the path to the search.
  std::string_view dir(path, last ? static_cast<size_t>(last - path) : 0);
  std::string& missing = drive_table_state.missing_dir;
  if (!dir.empty() && dir == missing) return;
  int64_t size = existing_file_size(path);
  if (size < 0) {
    // Not found as a path: with a valid name that is the directory's doing (an invalid
    // name in a directory that is there fails the same way).
    std::string_view name = last ? std::string_view(last + 1) : std::string_view();
    // dos_last_error still belongs to the search above, so no other DOS call may come between the
    // two.
    if (!dir.empty() && dos_last_error() == DOSERR_PATH_NOT_FOUND && dos_valid_name(name) &&
        !drive_counts_removable(pd))
      missing = std::string(dir);
    return;
  }
  DriveEntry& e = entry(pd);
  // With requires_harddisk even a removable drive is counted as a whole, to match
  // check_needed_space, which then compares bytes_overwritten for it.
  if (!drive_counts_removable(pd) || requires_harddisk) {
    e.bytes_overwritten += static_cast<uint32_t>(size);
    return;
  }
  OutDiskRecord* disk = e.current_out_disk;
  // Only files of the floppy now current may count; those of another label would be looked up on
  // the wrong disk. The texts are compared, not the pointers.
  if (!disk || !disk->label || drive_table_state.current_label[pd] != disk->label) return;
  disk->overwritten += static_cast<uint32_t>(size);
}

void free_space_error(char letter, uint32_t needed, uint32_t free_bytes, uint32_t overwritten) {
  wputs(err_window, "Das Laufwerk %c: hat nicht gen\x81gend freien Platz.", letter);
  wputs(err_window);
  wputs(err_window, "Es mu\xE1 mindestens %lu Bytes freien Speicher haben.",
        static_cast<unsigned long>(needed));
  wputs(err_window, "Das Laufwerk %c: hat zur Zeit nur %lu Bytes frei,", letter,
        static_cast<unsigned long>(free_bytes));
  wputs(err_window, "plus %lu Bytes der Dateien, die \x81" "berschrieben werden.",
        static_cast<unsigned long>(overwritten));
  fail_run(err_window);
}

// Sums are taken in 64 bits so that an unknown size (-1) never wraps into a failure.
void check_required_space(char out_drive, uint32_t required) {
  int index = drive_index_of(out_drive);
  const DriveEntry& e = drive_table(index);
  // The stored size is used without measuring anew, so the drive must have been measured before: a
  // removable one still holds 0 from init_drive_table.
  uint32_t free_bytes = static_cast<uint32_t>(e.free_size);
  if (uint64_t{free_bytes} + e.bytes_overwritten >= required) return;
  free_space_error(static_cast<char>('A' + index), required, free_bytes, e.bytes_overwritten);
}

void check_needed_space(bool requires_harddisk) {
  for (int i = 0; i < 26; ++i) {
    DriveEntry& e = drive_table_state.table[i];
    if (!(e.flags & DRIVE_EXISTS) || e.bytes_needed == 0) continue;
    // Removable drives have their output floppies checked one by one as they are
    // inserted; measuring them here would only ask for a disk that is not there yet.
    if (drive_counts_removable(i) && !requires_harddisk) continue;
    // Measured afresh, which also updates free_size. A failed measurement gives -1, or 4294967295
    // here, and lets the installation go on.
    uint32_t free_bytes = static_cast<uint32_t>(drive_free_size(static_cast<char>('A' + i)));
    if (uint64_t{free_bytes} + e.bytes_overwritten < e.bytes_needed)
      free_space_error(static_cast<char>('A' + i), e.bytes_needed, free_bytes, e.bytes_overwritten);
  }
}
