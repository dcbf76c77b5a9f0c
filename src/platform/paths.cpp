// Resolution of DOS paths inside the host directory of their drive.
//
// The walk never hands ".." or a symbolic link to the host: it keeps its own stack of
// real directory paths, so ".." at the root stays at the root and a link is followed
// only after its real target has been checked to lie inside the medium.
#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/names.h"

bool path_inside(const std::string& p, const std::string& root) {
  if (root == "/") return !p.empty() && p[0] == '/';
  return p == root || (p.size() > root.size() && p.compare(0, root.size(), root) == 0 &&
                       p[root.size()] == '/');
}

// The real path of a host entry when it is a plain file or directory inside root;
// "" otherwise (links out of the medium, dangling links, devices, sockets, pipes).
std::string visible_target(const std::string& path, const std::string& root, bool* is_dir) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "";
  std::string target = path;
  if (S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real) || !path_inside(real, root)) return "";
    target = real;
    if (stat(real, &st) != 0) return "";
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return "";
  *is_dir = S_ISDIR(st.st_mode);
  return target;
}

std::string find_entry(const std::string& dir_host, const std::string& dos_name, bool* blocked,
                       bool* is_dir, const std::string& root) {
  *blocked = false;
  std::string want = dos_upper(dos_name);
  std::string found;
  DIR* dir = opendir(dir_host.c_str());
  if (!dir) return "";
  while (struct dirent* e = readdir(dir)) {
    std::string n = e->d_name;
    if (dos_upper(n) != want || !dos_valid_name(n)) continue;
    bool d = false;
    if (visible_target(dir_host + "/" + n, root, &d).empty()) {
      *blocked = true;
      continue;
    }
    // Of several spellings the upper-case one wins, then the first in name order.
    if (found.empty() || n == want || (found != want && n < found)) {
      found = n;
      *is_dir = d;
    }
  }
  closedir(dir);
  if (!found.empty()) *blocked = false;
  return found;
}

std::string DosPath::host() const {
  if (name.empty()) return dir_host;
  return dir_host + "/" + (host_name.empty() ? dos_upper(name) : host_name);
}

std::string DosPath::dos() const {
  std::string r = std::string(1, char('A' + drive)) + ":\\" + dir_dos;
  if (!name.empty()) r += (dir_dos.empty() ? "" : "\\") + dos_upper(name);
  return r;
}

static void split(const std::string& s, std::vector<std::string>* parts) {
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('\\', start);
    if (end == std::string::npos) end = s.size();
    parts->push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

struct Level {
  std::string host;  // real host path of the directory
  std::string name;  // its DOS name (upper case)
};

int resolve_path(const char* path, DosPath* out, bool writing, bool final_may_be_pattern) {
  *out = DosPath{};
  std::string p = path ? path : "";
  for (char& c : p)
    if (c == '/') c = '\\';
  int drive = drive_state.current;
  if (p.size() >= 2 && p[1] == ':') {
    char l = p[0];
    if (l >= 'a' && l <= 'z') l = char(l - 'a' + 'A');
    if (l < 'A' || l > 'Z') return dos_fail(DOSERR_BAD_DRIVE), DOSERR_BAD_DRIVE;
    drive = l - 'A';
    p = p.substr(2);
  }
  if (!drive_ready(drive, writing)) return dos_last_error();
  out->drive = drive;
  const std::string& root = drive_root(drive);

  std::vector<std::string> parts;
  bool absolute = !p.empty() && p[0] == '\\';
  if (!absolute && !drive_state.drives[drive].cwd.empty())
    split(drive_state.drives[drive].cwd, &parts);
  size_t first_own = parts.size();
  if (!p.empty()) split(absolute ? p.substr(1) : p, &parts);
  // A trailing backslash names the directory itself.
  while (parts.size() > first_own && parts.back().empty()) parts.pop_back();

  std::vector<Level> stack{{root, ""}};
  std::string final_name;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    if (last) {
      final_name = part;
      break;
    }
    bool blocked = false, is_dir = false;
    std::string entry = dos_valid_name(part)
                            ? find_entry(stack.back().host, part, &blocked, &is_dir, root)
                            : "";
    if (entry.empty() || !is_dir) return dos_fail(DOSERR_PATH_NOT_FOUND), DOSERR_PATH_NOT_FOUND;
    bool d = false;
    std::string target = visible_target(stack.back().host + "/" + entry, root, &d);
    if (target.empty()) return dos_fail(DOSERR_PATH_NOT_FOUND), DOSERR_PATH_NOT_FOUND;
    stack.push_back({target, dos_upper(entry)});
  }
  if (final_name.empty() && stack.size() > 1) {
    // "C:\DIR\.." or "C:\DIR\" : the directory on top is the final component.
    final_name = stack.back().name;
    stack.pop_back();
  }
  out->dir_host = stack.back().host;
  for (size_t i = 1; i < stack.size(); ++i)
    out->dir_dos += (i > 1 ? "\\" : "") + stack[i].name;
  if (final_name.empty()) {  // the root itself
    out->exists = out->is_dir = out->valid = true;
    return 0;
  }
  out->name = dos_upper(final_name);
  out->valid = final_may_be_pattern ? dos_valid_pattern(final_name) : dos_valid_name(final_name);
  if (!out->valid || dos_has_wildcards(final_name)) return 0;
  bool is_dir = false;
  out->host_name = find_entry(out->dir_host, final_name, &out->blocked, &is_dir, root);
  if (!out->host_name.empty()) {
    out->exists = true;
    out->is_dir = is_dir;
    bool d = false;
    out->target = visible_target(out->dir_host + "/" + out->host_name, root, &d);
  }
  return 0;
}

bool is_virtual_comspec(const DosPath& p) {
  return !p.exists && !p.blocked && p.drive == drive_state.boot && p.dir_dos.empty() &&
         p.name == "COMMAND.COM";
}
