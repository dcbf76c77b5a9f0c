// DISK.ID: the reader, the writer, and the checks for the input disk and the output
// floppy.
#include "engine/diskid.h"
#include "engine/state.h"

#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "base/reports.h"
#include "drives/drives.h"
#include "drives/paths.h"
#include "engine/fileops.h"
#include "engine/plan.h"
#include "engine/plancheck.h"
#include "platform/dos.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/reader.h"
#include "script/store.h"


namespace {

// Takes one line value: trailing whitespace is cut; a value that does not fit its
// buffer is reported and refused.
bool take_line(char* text, int line, char* out, size_t out_size) {
  // Trimming is done in place, so the file buffer behind text is changed as well.
  size_t length = std::strlen(text);
  while (length > 0 && is_blank(static_cast<unsigned char>(text[length - 1]))) text[--length] = '\0';
  // The terminator needs a place too: a buffer of 10 takes at most 9 characters.
  if (length >= out_size) {
    wputs(key_window, "This disk contains a DISK.ID file, but the file contains");
    wputs(key_window, "data on line %d that is invalid (it is too long).", line);
    wait_any_key(key_window);
    return false;
  }
  std::memcpy(out, text, length + 1);
  return true;
}

const char* var_text(InstallContext* context, Variable* InstallContext::*field, const char* name) {
  Variable* v = context_var(context, field, name);
  // A variable without text reads as "", so callers can compare and measure the result without a
  // null test.
  return v->text ? v->text : "";
}

char drive_letter(InstallContext* context, Variable* InstallContext::*field, const char* name) {
  return static_cast<char>(to_upper_ascii(context_var(context, field, name)->small));
}

bool flag_set(const char* name) {
  Variable* v = lookup_var(name);
  // A variable that does not exist counts as switched off.
  return v && v->value != 0;
}

// Lines already allocated are kept, so calling this at the start of each disk check costs memory
// only once.
void alloc_lines(char** lines, const char* tag) {
  for (int i = 0; i < 3; ++i)
    if (!lines[i]) EMemCalloc(&lines[i], DISK_ID_LINE, 1, tag);
}

// The text of the last DOS failure (when there is one) in the window; whether it is a
// fault the user can mend at the drive (not ready, write protection, a bad medium ...).
bool show_dos_error(int window, bool blank_after) {
  // Stays 0 unless dos_error_text sets it, so the default answer is that the drive itself is not
  // at fault.
  int drive_fault = 0;
  const char* text = dos_error_text(&drive_fault);
  if (text) {
    wputs(window, "%s", text);
    if (blank_after) wputs(window);
  }
  return drive_fault != 0;
}

// The command processor with an empty command line (the S key at the insert-disk
// prompt). On this host it has nothing to run and returns at once; the disk check is
// then repeated.
void run_empty_command() {}

// Asks for the output floppy: the one labelled before, or a blank one to be labelled.
void ask_for_out_floppy(const OutDiskRecord* out, char drive) {
  // labelled is set at the end of new_out_disk, so the first request for a floppy asks for a blank
  // one and later requests ask for it by its label.
  if (out->labelled) {
    wputs(key_window, "Please replace the disk in drive %c with the disk", drive);
    wputs(key_window, "labeled \"%s\".", out->label);
  } else {
    wputs(key_window, "Please label a blank, formatted %s",
          flag_set("@FORMATALLOWED") ? "(or unformatted)" : "");
    wputs(key_window, "disk \"%s\", and place it in drive %c:.", out->label, drive);
  }
}

}  // namespace

int read_id(char drive, char* product, size_t product_size, char* version, size_t version_size,
            char* label, size_t label_size) {
  char* buffers[3] = {product, version, label};
  size_t sizes[3] = {product_size, version_size, label_size};
  for (int i = 0; i < 3; ++i)
    if (buffers[i] && sizes[i]) buffers[i][0] = '\0';

  char path[16];
  std::snprintf(path, sizeof path, "%c:DISK.ID", drive);
  int handle = dos_open(path, DOS_READ);
  if (handle < 0) return -1;
  uint32_t size = dos_file_size(handle);
  if (size == 0) {
    dos_close(handle);
    return -1;
  }
  if (size > DISK_ID_MAX) {
    dos_close(handle);
    wputs(key_window, "DISK.ID file is too large.");
    wait_any_key(key_window);
    return 0;
  }
  // One buffer that holds the largest acceptable file serves every call.
  if (!engine.disk_id.contents) EMemCalloc(&engine.disk_id.contents, DISK_ID_MAX + 1, 1, "read_id");
  int32_t got = dos_read(handle, engine.disk_id.contents, size);
  dos_close(handle);
  if (got != static_cast<int32_t>(size)) return 0;
  engine.disk_id.contents[size] = '\0';

  char* p = engine.disk_id.contents;
  for (int line = 1; line <= 3; ++line) {
    char* start = p;
    char* cr = std::strchr(p, '\r');
    if (cr) {
      *cr = '\0';
      p = cr + 1;
      if (line < 3)
        while (*p && is_blank(static_cast<unsigned char>(*p))) ++p;
    } else {
      p = start + std::strlen(start);
    }
    // A line of nothing but blanks is as empty as one without any characters.
    const char* q = start;
    while (*q && is_blank(static_cast<unsigned char>(*q))) ++q;
    if (*q == '\0') return 0;
    int i = line - 1;
    if (buffers[i] && sizes[i] && !take_line(start, line, buffers[i], sizes[i])) return 0;
  }
  return 1;
}

void make_id(InstallContext* context, const char* label, int drive) {
  // Takes an index or a letter. The two cannot be confused, as the letters start at 65, far above
  // index 25.
  char letter = drive >= 0 && drive <= 25 ? static_cast<char>('A' + drive)
                                          : static_cast<char>(to_upper_ascii(drive));
  char path[16];
  std::snprintf(path, sizeof path, "%c:\\DISK.ID", letter);
  // The result is not looked at: on a blank floppy there is no old file to delete.
  EDelete(path);
  int handle = s_open(path, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC | OPEN_BINARY,
                      PERM_READ | PERM_WRITE, "make_id");
  // The order is the one read_id expects: product, version, label.
  const char* lines[3] = {var_text(context, &InstallContext::name_var, "@NAME"),
                          var_text(context, &InstallContext::version_var, "@VERSION"),
                          label ? label : ""};
  for (const char* text : lines) {
    // A write of no bytes would cut the file: an empty value writes nothing.
    if (size_t n = std::strlen(text)) s_write(letter, text, static_cast<uint32_t>(n), handle, "make_id");
    // Needed after every value, since read_id splits at the carriage return. Without it the three
    // values would form one line and the file would be refused.
    s_write(letter, "\n\r", 2, handle, "make_id");
  }
  s_close(&handle, path, "make_id()");
}

int new_in_disk(InstallContext* context, DiskRecord* disk) {
  DiskIdState& s = engine.disk_id;
  alloc_lines(s.in_id, "new_in_disk");
  char drive = drive_letter(context, &InstallContext::indrive_var, "@INDRIVE");
  const char* label = disk && disk->label ? disk->label : "";
  const char* product = var_text(context, &InstallContext::name_var, "@NAME");
  const char* version = var_text(context, &InstallContext::version_var, "@VERSION");
  int drive_index = drive - 'A';
  if (s.accepted_drive == drive && s.accepted_generation == dos_media_generation(drive_index) &&
      s.accepted_label == label && s.accepted_product == product && s.accepted_version == version)
    return 0;
  for (;;) {
    int got;
    while ((got = read_id(drive, s.in_id[0], DISK_ID_LINE, s.in_id[1], DISK_ID_LINE, s.in_id[2],
                          DISK_ID_LINE)) == -1) {
      bool drive_fault = show_dos_error(warn_window, false);
      wputs(warn_window, "Unable to read disk ID file \"%c:\\DISK.ID\"", drive);
      if (!drive_fault) {
        wputs(warn_window, "The disk in drive %c: is not the Master Distribution Disk", drive);
        wputs(warn_window, "\"%s\" or a complete copy", label);
      }
      wputs(warn_window, "Please place the distribution disk labeled");
      wputs(warn_window, "\"%s\" in drive %c:", label, drive);
      if (flag_set("@INDISKBELL")) bell();
      ask_retry(warn_window);
    }
    // An unusable DISK.ID has been reported by the reader; it counts as the wrong disk.
    if (got == 1) {
      if (!same_text_ci(s.in_id[0], product)) {
        wputs(err_window, "The disk in drive %c: contains files for", drive);
        wputs(err_window, "the product: \"%s\"", s.in_id[0]);
        wait_esc(err_window);
      } else if (!same_text_ci(s.in_id[1], version)) {
        wputs(err_window, "The version of the disk in drive %c: is: \"%s\"", drive, s.in_id[1]);
        wputs(err_window, "The version of \"%s\" which is now being installed is: \"%s\"", product,
              version);
        wait_esc(err_window);
      } else if (same_text_ci(s.in_id[2], label)) {
        s.accepted_drive = drive;
        s.accepted_generation = dos_media_generation(drive_index);
        s.accepted_label = label;
        s.accepted_product = product;
        s.accepted_version = version;
        return 0;
      }
    }
    if (flag_set("@INDISKBELL")) bell();
    wputs(key_window, "Please insert the disk labeled:\n");
    wputs(key_window, "%s\n", label);
    wputs(key_window, "for %s version %s", product, version);
    wputs(key_window, "into drive %c and close the drive door.", drive);
    wputs(key_window, "Press the [Esc] key to abort, any other key to continue...");
    uint8_t key = wait_any_key(key_window);
    if (key == 'S' || key == 's') run_empty_command();
  }
}

void new_out_disk(InstallContext* context, FileRecord* record) {
  DiskIdState& s = engine.disk_id;
  alloc_lines(s.out_id, "new_out_disk");
  char drive = (record->flags & FILE_OUT_ABSOLUTE) && record->out_name
                   ? static_cast<char>(to_upper_ascii(static_cast<unsigned char>(record->out_name[0])))
                   : drive_letter(context, &InstallContext::outdrive_var, "@OUTDRIVE");
  if (drive < 'A' || drive > 'Z') fatal_message("Ung\x81ltiger Ausgabelaufwerks Buchstabe");
  s.out_drive = drive;
  int d = drive - 'A';
  const DriveEntry& entry = drive_table(d);

  if (record->out_disk_label && (!s.out_label || std::strcmp(record->out_disk_label, s.out_label) != 0)) {
    OutDiskRecord* out = entry.out_disks;
    while (out && std::strcmp(out->label, record->out_disk_label) != 0) out = out->next;
    if (!out)
      fatal_message("FEHLER: label \"%s\" for disk %c: not previously found", record->out_disk_label, drive);
    drive_set_current_out_disk(d, out);
    s.out_label = out->label;
  }
  const OutDiskRecord* out = entry.current_out_disk;
  if (!out) fatal_message("FEHLER: label \"%s\" for disk %c: not previously found", "", drive);
  if (!s.out_label) s.out_label = out->label;
  // The drive may be empty yet: measured quietly, as the floppy is asked for below.
  if (entry.total_size == 0) {
    bool probing = set_drive_probe(true);
    drive_total_size(drive);
    set_drive_probe(probing);
  }

  const char* product = var_text(context, &InstallContext::name_var, "@NAME");
  const char* version = var_text(context, &InstallContext::version_var, "@VERSION");
  bool written = false;      // this call gave a blank floppy its DISK.ID
  bool asked_blank = false;  // this call asked for a blank floppy to be labelled
  for (;;) {
    while (read_id(drive, s.out_id[0], DISK_ID_LINE, s.out_id[1], DISK_ID_LINE, s.out_id[2],
                   DISK_ID_LINE) == -1) {
      bool drive_fault = show_dos_error(key_window, true);
      ask_for_out_floppy(out, drive);
      wputs(key_window);
      wputs(key_window, "Dr\x81" "cke [Esc] um abzubrechen; jede andere Taste um fortzufahren...");
      if (drive_fault) {
        if (flag_set("@OUTDISKBELL")) bell();
        wait_any_key(key_window);
        continue;
      }
      // A ready drive without DISK.ID holds a blank floppy: it is labelled at once.
      make_id(context, out->label, drive);
      clear_window(key_window);
      if (!asked_blank) {
        wputs(key_window, "If you have not already done so, please remember to label");
        wputs(key_window, "the disk in drive %c: as the \"%s\" disk.", drive, out->label);
        wait_any_key(key_window);
      }
      written = true;
    }

    recount(context, d);
    int32_t free_bytes = drive_free_size(drive);
    drive_out_disk_measured(d, static_cast<uint32_t>(free_bytes));
    // The sum is taken wide: an unmeasurable drive (all bits set) always has room.
    bool room = out->labelled ||
                out->needed <= static_cast<uint64_t>(out->free) + out->overwritten;
    if (room) {
      if (written) break;
      if (!same_text_ci(s.out_id[0], product)) {
        wputs(check_window, "Name from DISK.ID: \"%s\"\n", s.out_id[0]);
        wputs(check_window, "Expected name (from DORVANT.DAT): \"%s\"\n", product);
        wputs(check_window, "The disk in drive %c: contains files for the product: %s", drive, s.out_id[0]);
        wputs(check_window);
        wputs(check_window, "Do you wish to add the files for %s to this disk (Y/N)?", product);
        if (ask_yes_no(check_window)) {
          make_id(context, out->label, drive);
          break;
        }
      } else if (!same_text_ci(s.out_id[1], version)) {
        wputs(check_window, "The version of %s on the disk in drive %c: is: %s", product, drive, s.out_id[1]);
        wputs(check_window, "The version of %s now being installed is: %s", product, version);
        wputs(check_window, "Do you wish to overwrite the files now on drive %c: (Y/N)?", drive);
        if (ask_yes_no(check_window)) {
          make_id(context, out->label, drive);
          break;
        }
      } else if (same_text_ci(s.out_id[2], out->label)) {
        break;
      }
      if (!out->labelled) asked_blank = true;
      ask_for_out_floppy(out, drive);
      wputs(key_window);
      wputs(key_window, "Press [Esc] to abort, any other key to continue...");
      if (flag_set("@OUTDISKBELL")) bell();
    } else {
      wputs(key_window, "The disk in output drive %c: does not have enough space.", drive);
      wputs(key_window);
      wputs(key_window, "Drive %c: has only %lu bytes currently free,", drive,
            static_cast<unsigned long>(out->free));
      wputs(key_window, "plus %lu bytes of files that will be overwritten.",
            static_cast<unsigned long>(out->overwritten));
      wputs(key_window);
      wputs(key_window, "Please place a disk with at least %lu bytes free in drive %c:",
            static_cast<unsigned long>(out->needed), drive);
      wputs(key_window, "or press [Esc] to abort ...");
    }
    wait_any_key(key_window);
  }
  drive_out_disk_labelled(d);
}
