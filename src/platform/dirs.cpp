// Directories: the current directory of each drive, mkdir, rmdir and chdir.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/names.h"
#include "platform/state.h"

using namespace platform;

// DOS path of a resolved directory without drive and leading backslash.
static std::string dir_of(const DosPath& p) {
  if (p.name.empty()) return p.dir_dos;
  return p.dir_dos.empty() ? p.name : p.dir_dos + "\\" + p.name;
}

int dos_get_cwd(int drive, char* buffer, size_t size) {
  int d = drive == 0 ? dos.drive_map.current : drive - 1;
  if (!dos_drive_exists(d)) return dos_fail(DOSERR_BAD_DRIVE);
  const std::string& cwd = dos.drive_map.drives[d].cwd;
  if (cwd.size() + 1 > size) return dos_fail(DOSERR_BAD_FUNCTION);
  std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
  return 0;
}

int dos_chdir(const char* path) {
  DosPath p;
  if (resolve_path(path, &p, false)) return -1;
  if (!p.exists || !p.is_dir) return dos_fail(DOSERR_PATH_NOT_FOUND);
  dos.drive_map.drives[p.drive].cwd = dir_of(p);
  return 0;
}

int dos_mkdir(const char* path) {
  DosPath p;
  if (resolve_path(path, &p, true)) return -1;
  if (p.name.empty() || p.exists || p.blocked) return dos_fail(DOSERR_ACCESS_DENIED);
  if (!p.valid || dos_has_wildcards(p.name)) return dos_fail(DOSERR_PATH_NOT_FOUND);
  if (mkdirat(p.dir_fd(), p.name.c_str(), 0777) != 0)
    return dos_fail(dos_error_from_errno(errno, DOSERR_PATH_NOT_FOUND));
  names_changed(p.dirs.back(), "", p.name);
  return 0;
}

int dos_rmdir(const char* path) {
  DosPath p;
  if (resolve_path(path, &p, true)) return -1;
  if (!p.exists || !p.is_dir) return dos_fail(DOSERR_PATH_NOT_FOUND);
  // The drive's current directory, or one it lies in, cannot go (the root included).
  std::string dir = dir_of(p), cwd = dos.drive_map.drives[p.drive].cwd;
  if (p.name.empty() || cwd == dir || cwd.compare(0, dir.size() + 1, dir + "\\") == 0)
    return dos_fail(DOSERR_CURRENT_DIR);
  struct stat st;
  bool known = fstatat(p.dir_fd(), p.host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  // Removed from the directory that was walked to; a link swapped in is refused.
  if (unlinkat(p.dir_fd(), p.host_name.c_str(), AT_REMOVEDIR) != 0)
    return dos_fail(dos_error_from_errno(errno));
  names_changed(p.dirs.back(), p.host_name, "");
  if (known) attributes_forget(st.st_dev, st.st_ino);
  return 0;
}
