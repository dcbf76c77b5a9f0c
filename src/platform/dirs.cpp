// Directories: the current directory of each drive, mkdir, rmdir and chdir.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/names.h"

// DOS path of a resolved directory without drive and leading backslash.
static std::string dir_of(const DosPath& p) {
  if (p.name.empty()) return p.dir_dos;
  return p.dir_dos.empty() ? p.name : p.dir_dos + "\\" + p.name;
}

int dos_get_cwd(int drive, char* buffer, size_t size) {
  int d = drive == 0 ? drive_state.current : drive - 1;
  if (!dos_drive_exists(d)) return dos_fail(DOSERR_BAD_DRIVE);
  const std::string& cwd = drive_state.drives[d].cwd;
  if (cwd.size() + 1 > size) return dos_fail(DOSERR_BAD_FUNCTION);
  std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
  return 0;
}

int dos_chdir(const char* path) {
  DosPath p;
  if (resolve_path(path, &p, false)) return -1;
  if (!p.exists || !p.is_dir) return dos_fail(DOSERR_PATH_NOT_FOUND);
  drive_state.drives[p.drive].cwd = dir_of(p);
  return 0;
}

int dos_mkdir(const char* path) {
  DosPath p;
  if (resolve_path(path, &p, true)) return -1;
  if (p.name.empty() || p.exists || p.blocked) return dos_fail(DOSERR_ACCESS_DENIED);
  if (!p.valid || dos_has_wildcards(p.name)) return dos_fail(DOSERR_PATH_NOT_FOUND);
  if (mkdir(p.host().c_str(), 0777) != 0)
    return dos_fail(dos_error_from_errno(errno, DOSERR_PATH_NOT_FOUND));
  return 0;
}

int dos_rmdir(const char* path) {
  DosPath p;
  if (resolve_path(path, &p, true)) return -1;
  if (!p.exists || !p.is_dir) return dos_fail(DOSERR_PATH_NOT_FOUND);
  // The drive's current directory, or one it lies in, cannot go (the root included).
  std::string dir = dir_of(p), cwd = drive_state.drives[p.drive].cwd;
  if (p.name.empty() || cwd == dir || cwd.compare(0, dir.size() + 1, dir + "\\") == 0)
    return dos_fail(DOSERR_CURRENT_DIR);
  if (rmdir(p.host().c_str()) != 0) return dos_fail(dos_error_from_errno(errno));
  attributes_forget(p.target);
  return 0;
}
