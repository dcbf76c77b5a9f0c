// The recount of overwritten bytes over the plan and the free-space check.
#include "engine/plancheck.h"
#include "engine/state.h"

#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "drives/drives.h"
#include "engine/plan.h"
#include "script/reader.h"
#include "script/store.h"

namespace {

// Turns a planned record into its output drive and path, and walks the plan to count the bytes of
// existing files it would replace. plan_check picks the scope, one drive or all of them, and
// recount goes over the records with check_file before the matching space check runs. The path
// buffer is shared through engine and reused for each record.
constexpr size_t CHECK_PATH_SIZE = 260;

}  // namespace

int file_out_drive(InstallContext* context, const FileRecord* file) {
  char letter = (file->flags & FILE_OUT_ABSOLUTE) ? file->out_name[0] : outdrive_letter(context);
  // Upper-casing first makes both cases give one index: 'c' becomes 'C', and 'C' - 'A' is 2. The
  // range is not tested here.
  return to_upper_ascii(static_cast<unsigned char>(letter)) - 'A';
}

bool build_output_path(InstallContext* context, const FileRecord* file, char* buffer, size_t size) {
  // Made for every file installed, twice: joined by hand rather than formatted.
  char drive[2] = {0, ':'};
  const char* pieces[3] = {file->out_name ? file->out_name : "", "", ""};
  size_t lengths[3] = {std::strlen(pieces[0]), 0, 0};
  if (!(file->flags & FILE_OUT_ABSOLUTE)) {
    const char* subdir = context_var(context, &InstallContext::subdir_var, "@SUBDIR")->text;
    const char* name = file->out_name && file->out_name[0] ? file->out_name : file->name;
    drive[0] = outdrive_letter(context);
    pieces[0] = drive;
    // drive has no terminating zero, so its length is set by hand and strlen must not be used on
    // it.
    lengths[0] = 2;
    pieces[1] = subdir ? subdir : "";
    lengths[1] = std::strlen(pieces[1]);
    pieces[2] = name ? name : "";
    lengths[2] = std::strlen(pieces[2]);
  }
  // The >= keeps one byte for the terminator: with size 260, 259 characters fit and 260 do not.
  if (lengths[0] + lengths[1] + lengths[2] >= size) {
    // With size 0 not even the terminator may be written.
    if (size) buffer[0] = 0;
    return false;
  }
  size_t used = 0;
  for (int i = 0; i < 3; ++i) {
    std::memcpy(buffer + used, pieces[i], lengths[i]);
    used += lengths[i];
  }
  buffer[used] = 0;
  return true;
}

void check_file(InstallContext* context, const FileRecord* file, int drive) {
  if (!engine.check_path) EMemCalloc(&engine.check_path, CHECK_PATH_SIZE, 1, "check_file");
  // A path too long for DOS names no file that could be overwritten.
  if (!build_output_path(context, file, engine.check_path, CHECK_PATH_SIZE)) return;
  count_overwritten(drive, engine.check_path, file->out_disk_label, requires_harddisk());
}

void recount(InstallContext* context, int drive) {
  recount_begin(drive, requires_harddisk());
  for (DiskRecord* disk = context->disks; disk; disk = disk->next) {
    for (FileRecord* file = disk->files; file; file = file->next) {
      // A library record is not checked itself; its members are, since they carry the output
      // files.
      if ((file->flags & FILE_KIND_MASK) == FILE_KIND_LIBRARY) {
        for (FileRecord* member = file->members; member; member = member->next)
          check_file(context, member, drive);
      } else {
        check_file(context, file, drive);
      }
    }
  }
}

void plan_check(InstallContext* context) {
  // A stated requirement limits the recount to the output drive; 0 means none was stated.
  if (context->required_space != 0) {
    char letter = outdrive_letter(context);
    recount(context, letter - 'A');
    check_required_space(letter, context->required_space);
    return;
  }
  recount(context, -1);
  check_needed_space(requires_harddisk());
}
