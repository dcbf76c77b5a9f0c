// Media from image files: FAT floppy images through mtools, ISO 9660 images through
// libarchive, unpacked into a private temporary directory and served as directory media.
//
// Nothing of an image reaches a host path by itself: the listing of a FAT image is
// parsed and checked (8.3 names only, every directory listed before its entries), the
// directories are made by this code, and mtools copies files only into an empty
// staging directory from which the expected names are moved into place. ISO entries are
// written by this code alone, each path component checked. Children of mtools get a
// fixed argument vector, a clean environment (HOME in the temporary space, so no
// ~/.mtoolsrc of the user applies), no input, and limits on time, output and file size.
#include "platform/images.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/names.h"
#include "platform/state.h"

using namespace platform;

// The disk images.
ImageState platform::images;

namespace {

// The pieces of text between the separators (empty pieces included).
std::vector<std::string> split(const std::string& text, char sep) {
  // A text with n separators gives n + 1 pieces, so "" gives one empty piece and "a:" gives "a"
  // and "". Callers have to deal with the empty ones: find_tool and the listing parsers skip them.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(sep, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Directory and last component of a DOS path below the root ("A\B" -> "A", "B").
std::string parent_of(const std::string& rel) {
  size_t slash = rel.rfind('\\');
  return slash == std::string::npos ? "" : rel.substr(0, slash);
}
std::string leaf_of(const std::string& rel) {
  size_t slash = rel.rfind('\\');
  return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// The names in a directory (an open descriptor of it), without "." and "..".
std::vector<std::string> dir_names(int dir_fd) {
  // Opening "." again gives the stream a descriptor of its own, because closedir closes the one it
  // was given and the caller still needs dir_fd. A directory that cannot be opened looks the same
  // as an empty one here.
  std::vector<std::string> names;
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) close(fd);
    return names;
  }
  while (struct dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  // readdir promises no order. Sorting makes fingerprint visit an unchanged tree in the same
  // sequence each time; otherwise it could take the tree for a changed one.
  std::sort(names.begin(), names.end());
  return names;
}

// Used twice in run_tool: as the parent's deadline in elapsed time, and as the child's limit on
// processor time.
constexpr int TOOL_SECONDS = 30;               // a tool that takes longer is stopped
constexpr size_t TOOL_OUTPUT_MAX = 4u << 20;   // listing bytes taken from a tool

// --- Child processes -------------------------------------------------------------------

std::string find_tool(const std::string& name) {
  // The system directories come before those of PATH. Relative and empty PATH entries are skipped,
  // so the current directory is not searched unless PATH names it absolutely. The result is ""
  // when no executable is found.
  std::string dirs = "/usr/bin:/bin:/usr/local/bin";
  if (const char* p = getenv("PATH")) dirs += std::string(":") + p;
  for (const std::string& d : split(dirs, ':')) {
    if (d.empty() || d[0] != '/') continue;
    std::string p = d + "/" + name;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return "";
}

// What a tool left behind. A caller has to look at status as well as at the return value of
// run_tool, since a tool that ran to its end may still have reported an error.
struct ToolResult {
  int status = -1;  // exit status, -1 when it did not end by itself
  std::string out, err;
};

// Runs an mtools program with args and waits for it; file_limit caps every file the
// child writes.
bool run_tool(const std::string& tool, const std::vector<std::string>& args, uint64_t file_limit,
              ToolResult* r, std::string* why) {
  std::string path = find_tool(tool);
  if (path.empty()) {
    *why = tool + " not found (the mtools package is needed for floppy images)";
    return false;
  }
  std::vector<std::string> argv{tool};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + images.root + "/home",
                               "MTOOLSRC=" + images.root + "/home/mtoolsrc",
                               "MTOOLS_SKIP_CHECK=1", "MTOOLS_NO_VFAT=1", "MTOOLS_LOWER_CASE=0",
                               "MTOOLS_TWENTY_FOUR_HOUR_CLOCK=1", "LC_ALL=C"};
  if (const char* tz = getenv("TZ")) env.push_back(std::string("TZ=") + tz);
  std::vector<char*> av, ev;
  for (std::string& s : argv) av.push_back(s.data());
  av.push_back(nullptr);
  for (std::string& s : env) ev.push_back(s.data());
  ev.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return *why = "pipe failed", false;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]), close(out_pipe[1]);
    return *why = "pipe failed", false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close_range(3, ~0u, 0);  // no file of the run reaches the tool
    struct rlimit lim {rlim_t(file_limit), rlim_t(file_limit)};
    setrlimit(RLIMIT_FSIZE, &lim);
    struct rlimit cpu {TOOL_SECONDS, TOOL_SECONDS};
    setrlimit(RLIMIT_CPU, &cpu);
    signal(SIGXFSZ, SIG_DFL);
    sigset_t none;  // a tool started on the way out of a signal gets no blocked signal
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir((images.root + "/home").c_str()) != 0) _exit(127);
    execve(path.c_str(), av.data(), ev.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]), close(err_pipe[0]);
    return *why = "cannot start " + tool, false;
  }
  bool killed = false;
  time_t deadline = time(nullptr) + TOOL_SECONDS;
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    int left = int(deadline - time(nullptr));
    if (left <= 0) {
      killed = true;
      break;
    }
    int n = poll(fds, 2, left * 1000);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i].fd = -1;
        --open_fds;
        continue;
      }
      std::string& dest = i == 0 ? r->out : r->err;
      dest.append(buf, size_t(got));
      if (dest.size() > TOOL_OUTPUT_MAX) killed = true;
    }
    if (killed) break;
  }
  if (killed) kill(pid, SIGKILL);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r->status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (killed) *why = tool + " did not finish (damaged image?)";
  else if (WIFSIGNALED(status)) *why = tool + " stopped (damaged image?)";
  return !killed;
}

// The first line mtools wrote on its error output, for a message.
std::string tool_complaint(const ToolResult& r) {
  // The text may contain names taken from the image, so only printable ASCII goes into the
  // message, 120 characters at most. If nothing is left of the line, the exit code stands in for
  // it.
  std::string e = r.err.substr(0, r.err.find('\n'));
  std::string clean;
  for (char c : e)
    if (c >= 32 && c < 127) clean += c;
  if (clean.empty()) return "it ended with code " + std::to_string(r.status);
  return clean.size() > 120 ? clean.substr(0, 120) : clean;
}

// --- Files of the temporary space ------------------------------------------------------

bool read_file(const std::string& path, size_t max, std::string* data) {
  // max itself is still allowed: with 2880 * 1024, a file of 2949120 bytes is read and one byte
  // more gives false. After a failure *data may hold part of the file.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  data->clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return n == 0;
    }
    data->append(buf, size_t(n));
    if (data->size() > max) {
      close(fd);
      return false;
    }
  }
}

// write may take fewer bytes than asked, so the rest is offered again until nothing is left. A
// size of 0 succeeds without a call.
bool write_fd(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// An existing file is overwritten, but a symbolic link as the last component is refused. The
// result of close counts as well, since some file systems report a failed write only there.
bool write_file(const std::string& path, const std::string& data, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write_fd(fd, data.data(), data.size());
  return close(fd) == 0 && ok;
}

// Removes a tree below dir_fd/name without following links.
void remove_tree_at(int dir_fd, const char* name) {
  // Plain files and symbolic links go at once, the link itself and not its target. For a directory
  // this unlink fails, so the code goes on to empty it and then removes it with AT_REMOVEDIR. A
  // name that does not exist counts as done.
  if (unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT) return;
  HostFd fd(openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.fd >= 0) {
    fchmod(fd.fd, 0700);  // a read-only directory of the medium
    for (const std::string& n : dir_names(fd.fd)) remove_tree_at(fd.fd, n.c_str());
  }
  unlinkat(dir_fd, name, AT_REMOVEDIR);
}

void remove_tree(const std::string& path) { remove_tree_at(AT_FDCWD, path.c_str()); }

// Makes the private temporary space on first use.
bool ensure_root(std::string* why) {
  if (!images.root.empty()) return true;
  const char* t = getenv("TMPDIR");
  std::string base = t && t[0] == '/' ? t : "/tmp";
  std::string templ = base + "/dorvant-img-XXXXXX";
  if (!mkdtemp(templ.data())) return *why = "cannot make a temporary directory in " + base, false;
  images.root = templ;
  mkdir((templ + "/home").c_str(), 0700);
  write_file(templ + "/home/mtoolsrc", "mtools_skip_check=1\nmtools_no_vfat=1\n", 0600);
  ssize_t n = readlink("/proc/self/exe", images.exe, sizeof images.exe - 1);
  images.exe[n > 0 ? n : 0] = 0;
  snprintf(images.state_path, sizeof images.state_path, "%s/state", templ.c_str());
  if (const char* tz = getenv("TZ")) snprintf(images.tz, sizeof images.tz, "TZ=%s", tz);
  return true;
}

// --- Fingerprint of a tree -------------------------------------------------------------

void fingerprint_walk(int dir_fd, const std::string& rel, uint64_t* h) {
  // Mixes one line of metadata per entry into *h: path, size, modification time, mode and DOS
  // attributes. File contents are not read; a rewrite shows through the size or the time in
  // nanoseconds. Renaming, adding or deleting an entry changes the lines themselves.
  for (const std::string& n : dir_names(dir_fd)) {
    struct stat st;
    if (fstatat(dir_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    char attr[32] = {};
    // O_PATH needs no read permission on the entry and, with O_NOFOLLOW, refers to a link itself.
    // Such a descriptor cannot be passed to fgetxattr, so the attribute is read through its name
    // in /proc/self/fd. An entry without the attribute contributes an empty text.
    int ofd = openat(dir_fd, n.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (ofd >= 0) {
      std::string proc = "/proc/self/fd/" + std::to_string(ofd);
      getxattr(proc.c_str(), "user.DOSATTRIB", attr, sizeof attr - 1);
      close(ofd);
    }
    char line[PATH_MAX + 128];
    int len = snprintf(line, sizeof line, "%s/%s|%lld|%lld.%ld|%o|%s\n", rel.c_str(), n.c_str(),
                       (long long)st.st_size, (long long)st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
                       unsigned(st.st_mode), attr);
    // snprintf returns the length the whole line would have had, which can exceed the buffer. The
    // second condition keeps the loop inside line when a long path was cut.
    for (int i = 0; i < len && i < int(sizeof line); ++i) {
      *h ^= uint8_t(line[i]);
      *h *= 1099511628211ull;
    }
    if (S_ISDIR(st.st_mode)) {
      HostFd sub(openat(dir_fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.fd >= 0) fingerprint_walk(sub.fd, rel + "/" + n, h);
    }
  }
}

// Returns 0 when the tree cannot be opened. For a writable medium that normally differs from the
// stored value, so packing is tried and pack_fat reports that the directory is gone.
uint64_t fingerprint(const std::string& dir) {
  uint64_t h = 14695981039346656037ull;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  fingerprint_walk(fd, "", &h);
  close(fd);
  return h;
}

// --- State file for the signal path ----------------------------------------------------

std::string hex(const std::string& s) {
  // Lets a path with blanks or line breaks travel as one word of the state file: "A B" becomes
  // "412042". Empty text becomes "-", because the sscanf in images_finish_helper cannot read an
  // empty field.
  static const char digits[] = "0123456789abcdef";
  std::string r;
  for (unsigned char c : s) r += digits[c >> 4], r += digits[c & 15];
  return r.empty() ? "-" : r;
}

// The reverse of hex, two digits at a time: "4142" gives "AB". The text must come from hex, as
// std::stoi throws on a pair that does not begin with a digit.
std::string unhex(const std::string& s) {
  std::string r;
  if (s == "-") return r;
  for (size_t i = 0; i + 1 < s.size(); i += 2) r += char(std::stoi(s.substr(i, 2), nullptr, 16));
  return r;
}

// What a fresh process needs to pack the writable images and remove the space.
void write_state() {
  std::string text = hex(images.root) + "\n";
  for (const ImageMedium& m : images.media) {
    if (!m.writable) continue;
    char nums[128];
    snprintf(nums, sizeof nums, "%u %u %llu", m.geometry.kilobytes, m.geometry.serial,
             (unsigned long long)m.fingerprint);
    text += std::string(nums) + " " + hex(m.image) + " " + hex(m.dir) + " " + hex(m.work) + " " +
            hex(m.label) + "\n";
  }
  std::string tmp = std::string(images.state_path) + ".new";
  if (write_file(tmp, text, 0600)) rename(tmp.c_str(), images.state_path);
}

}  // namespace

// --- Geometry --------------------------------------------------------------------------

bool floppy_size(uint64_t bytes, uint32_t* kb) {
  // Only exact sizes count: 1474560 bytes is 1440 * 1024 and gives 1440, one byte more gives
  // false. *kb is left untouched on failure, so image_open can preset its default there.
  static const uint32_t sizes[] = {160, 180, 320, 360, 720, 1200, 1440, 2880};
  for (uint32_t s : sizes)
    if (bytes == uint64_t(s) * 1024) {
      *kb = s;
      return true;
    }
  return false;
}

// Put together from single bytes, so neither the alignment of the buffer nor the byte order of the
// host matters: 00 02 gives 512.
static uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
static uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// b must hold at least the first 43 bytes of the boot sector; image_open makes sure of 512. The
// fields are checked against each other and against the real size, since later steps compute
// limits and free space from them. On false, *g may be partly filled.
bool fat_geometry(const uint8_t* b, uint64_t image_bytes, FatGeometry* g, std::string* why) {
  *g = FatGeometry{};
  if (!floppy_size(image_bytes, &g->kilobytes))
    return *why = "size " + std::to_string(image_bytes) + " bytes is no floppy size", false;
  if (b[0] != 0xEB && b[0] != 0xE9) return *why = "no FAT boot sector", false;
  uint32_t bps = le16(b + 11), spc = b[13], reserved = le16(b + 14), fats = b[16];
  uint32_t root = le16(b + 17), total = le16(b + 19), spf = le16(b + 22);
  // The 16-bit sector count is zero when the count is kept in the 32-bit field instead.
  if (total == 0) total = le32(b + 32);
  uint8_t media = b[21];
  g->sectors = uint32_t(image_bytes / 512);
  if (bps != 512 || spc == 0 || (spc & (spc - 1)) != 0 || spc > 64 || reserved == 0 ||
      fats == 0 || fats > 2 || root == 0 || root % 16 != 0 || spf == 0 || media < 0xF0)
    return *why = "the boot sector does not describe a floppy", false;
  if (total != g->sectors)
    return *why = "the boot sector gives " + std::to_string(total) + " sectors, the image has " +
                  std::to_string(g->sectors),
           false;
  // Everything before the first cluster: reserved sectors, the FATs and the root directory at 16
  // entries of 32 bytes per sector. A usual 1440K disk gives 1 + 2 * 9 + 224 / 16 = 33.
  uint32_t data_start = reserved + fats * spf + root / 16;
  if (data_start >= total) return *why = "the boot sector's layout does not fit the image", false;
  // On that disk (2880 - 33) / 1 = 2847 clusters. The check below adds the two reserved FAT
  // entries and counts 12 bits for each: 9 sectors hold 9 * 512 * 2 / 3 = 3072 entries, enough for
  // 2849.
  g->clusters = (total - data_start) / spc;
  g->cluster = spc * 512;
  g->root_entries = root;
  // FAT12 only, and every cluster must have its FAT entry.
  if (g->clusters == 0 || g->clusters >= 4085 || uint64_t(spf) * 512 * 2 / 3 < g->clusters + 2)
    return *why = "the boot sector's FAT does not fit its clusters", false;
  // The serial number is present only behind this signature byte. pack_fat passes a serial on to
  // mformat when it is not zero.
  if (b[38] == 0x29) g->serial = le32(b + 39);
  return true;
}

// --- Listings --------------------------------------------------------------------------

// "::/A/B" -> "A\B" with every component a valid 8.3 name, upper case; false otherwise.
static bool dos_path_of(const std::string& p, std::string* out) {
  out->clear();
  for (const std::string& part : split(p, '/')) {
    if (!dos_valid_name(part)) return false;
    *out += (out->empty() ? "" : "\\") + dos_upper(part);
  }
  return true;
}

// Turns the output of mattrib into entries and refuses the whole image at the first line that does
// not fit. It also establishes what unpack_fat builds on: a directory comes before its contents,
// and no path occurs twice, compared in upper case.
bool parse_attr_listing(const std::string& text, std::vector<ImageEntry>* out, std::string* why) {
  out->clear();
  // The empty string stands for the root directory, so entries directly below it find their parent
  // from the start.
  std::set<std::string> dirs{""}, seen;
  for (const std::string& line : split(text, '\n')) {
    if (line.empty()) continue;
    size_t at = line.find("::/");
    if (at == std::string::npos) return *why = "unexpected listing line", false;
    ImageEntry e;
    // Flag letters are looked for only in front of "::/"; the same letters inside the path mean
    // nothing. Any other character there rejects the listing.
    for (size_t i = 0; i < at; ++i) {
      switch (line[i]) {
        case 'A': e.attrs |= DOS_ATTR_ARCHIVE; break;
        case 'H': e.attrs |= DOS_ATTR_HIDDEN; break;
        case 'S': e.attrs |= DOS_ATTR_SYSTEM; break;
        case 'R': e.attrs |= DOS_ATTR_READONLY; break;
        case 'D': e.is_dir = true; break;
        case ' ': break;
        default: return *why = "unexpected listing line", false;
      }
    }
    std::string rest = line.substr(at + 3);
    if (rest.empty()) continue;  // the root itself
    if (!dos_path_of(rest, &e.path))
      return *why = "a name in its directory is not a DOS name: " + rest.substr(0, 40), false;
    if (!dirs.count(parent_of(e.path))) return *why = "an entry outside its directories: " + e.path, false;
    if (!seen.insert(e.path).second) return *why = "a name twice in one directory: " + e.path, false;
    if (e.is_dir) dirs.insert(e.path);
    out->push_back(e);
  }
  return true;
}

void parse_dir_listing(const std::string& text, DirListing* out) {
  *out = DirListing{};
  std::string current;
  bool in_dir = false;
  for (const std::string& line : split(text, '\n')) {
    static const char VOL[] = " Volume in drive ";
    if (line.compare(0, sizeof VOL - 1, VOL) == 0) {
      size_t is = line.find(" is ");
      if (is != std::string::npos && line.find("has no label") == std::string::npos) {
        std::string l = line.substr(is + 4);
        while (!l.empty() && l.back() == ' ') l.pop_back();
        out->label = l;
      }
      continue;
    }
    static const char DIRFOR[] = "Directory for ::/";
    if (line.compare(0, sizeof DIRFOR - 1, DIRFOR) == 0) {
      std::string p = line.substr(sizeof DIRFOR - 1);
      in_dir = p.empty() || dos_path_of(p, &current);
      if (p.empty()) current.clear();
      continue;
    }
    if (!in_dir || line.size() < 13) continue;
    std::string name = line.substr(0, 8), ext = line.substr(9, 3);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    if (name == "." || name == ".." || name.empty()) continue;
    std::string full = ext.empty() ? name : name + "." + ext;
    if (!dos_valid_name(full)) continue;
    std::string path = (current.empty() ? "" : current + "\\") + dos_upper(full);
    if (line.find("<DIR>") == std::string::npos) {
      // A file: its size is the first word after the name.
      size_t w = line.find_first_not_of(' ', 12);
      size_t e = w == std::string::npos ? w : line.find(' ', w);
      std::string size = w == std::string::npos ? "" : line.substr(w, e == std::string::npos ? e : e - w);
      if (!size.empty() && size.size() <= 10 && size.find_first_not_of("0123456789") == std::string::npos)
        out->file_sizes[path] = std::stoull(size);
      continue;
    }
    // The last two words are the date and the time.
    std::vector<std::string> words;
    size_t w = 12;
    while (w < line.size()) {
      while (w < line.size() && line[w] == ' ') ++w;
      size_t e = line.find(' ', w);
      if (e == std::string::npos) e = line.size();
      if (e > w) words.push_back(line.substr(w, e - w));
      w = e;
    }
    if (words.size() < 2) continue;
    std::string date = words[words.size() - 2], time = words.back();
    out->dir_dates.push_back({path, date + " " + time});
  }
}

// "YYYY-MM-DD H:MM" in local time; -1 when it is not that.
static int64_t listing_time(const std::string& s) {
  struct tm tm {};
  int y, mo, d, h, mi;
  if (sscanf(s.c_str(), "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi) != 5) return -1;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  // Lets mktime work out whether daylight saving time applied on that date; a fixed 0 would put
  // summer dates an hour off.
  tm.tm_isdst = -1;
  return int64_t(mktime(&tm));
}

// --- Unpacking -------------------------------------------------------------------------

namespace {

// Opens the directory at DOS path rel ("A\B") below root_fd without following links.
int open_rel_dir(int root_fd, const std::string& rel) {
  // The caller owns the descriptor returned, -1 on failure. The root is duplicated even for an
  // empty rel, so that closing the result does not close root_fd.
  int fd = fcntl(root_fd, F_DUPFD_CLOEXEC, 0);
  if (rel.empty()) return fd;
  for (const std::string& part : split(rel, '\\')) {
    if (fd < 0) break;
    // Opened one component at a time because O_NOFOLLOW guards just the last component of a path;
    // given "A/B" in one call, openat would still follow a link at A.
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  return fd;
}

// Sets the date of the directory at DOS path rel below root_fd.
void set_dir_time(int root_fd, const std::string& rel, int64_t t) {
  HostFd pd(open_rel_dir(root_fd, parent_of(rel)));
  struct timespec ts[2] = {{time_t(t), 0}, {time_t(t), 0}};
  if (pd.fd >= 0) utimensat(pd.fd, leaf_of(rel).c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

// From the inner form to the one mtools takes: "A\B" becomes "::/A/B".
std::string mtools_path(const std::string& dos) {
  std::string r = "::/" + dos;
  for (char& c : r)
    if (c == '\\') c = '/';
  return r;
}

bool unpack_fat(ImageMedium& m, const std::string& copy, std::string* why) {
  ToolResult r;
  if (!run_tool("mattrib", {"-/", "-X", "-i", copy, "::"}, 0, &r, why)) return false;
  if (r.status != 0) return *why = "unreadable directory: " + tool_complaint(r), false;
  std::vector<ImageEntry> entries;
  if (!parse_attr_listing(r.out, &entries, why)) return false;
  ToolResult listing;
  if (!run_tool("mdir", {"-/", "-a", "-i", copy, "::"}, 0, &listing, why)) return false;
  if (listing.status != 0) return *why = "unreadable directory: " + tool_complaint(listing), false;
  DirListing dl;
  parse_dir_listing(listing.out, &dl);
  m.label = dl.label;

  // What the files take, from their listed sizes, before a byte is copied: a valid image
  // holds no more than its data area, so one whose files would need more (entries
  // cross-linked to one chain) is refused before it can fill the temporary space.
  uint64_t capacity = uint64_t(m.geometry.clusters) * m.geometry.cluster, listed = 0;
  for (const ImageEntry& e : entries) {
    if (e.is_dir) continue;
    auto size = dl.file_sizes.find(e.path);
    if (size == dl.file_sizes.end()) return *why = "unreadable directory: no size listed for " + e.path, false;
    listed += (size->second + m.geometry.cluster - 1) / m.geometry.cluster * m.geometry.cluster;
    if (listed > capacity)
      return *why = "its files would take more than the disk holds (cross-linked or damaged FAT)", false;
  }

  int root_fd = open(m.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return *why = "cannot open the temporary directory", false;
  HostFd root(root_fd);
  std::map<std::string, std::vector<const ImageEntry*>> files;  // directory -> its files
  for (const ImageEntry& e : entries) {
    std::string parent = parent_of(e.path), name = leaf_of(e.path);
    if (e.is_dir) {
      HostFd pd(open_rel_dir(root.fd, parent));
      if (pd.fd < 0 || mkdirat(pd.fd, name.c_str(), 0755) != 0)
        return *why = "cannot make directory " + e.path, false;
    } else {
      files[parent].push_back(&e);
    }
  }
  // The files, one mtools run per directory, through an empty staging directory.
  std::string stage = m.work + ".stage";
  uint64_t total = 0;
  for (auto& [parent, list] : files) {
    remove_tree(stage);
    if (mkdir(stage.c_str(), 0700) != 0) return *why = "cannot make a staging directory", false;
    // All files of the directory at once (a name per file costs mcopy a directory scan
    // each); what lands in the staging directory must be exactly the listed names.
    std::string pattern = parent.empty() ? "::/*" : mtools_path(parent) + "/*";
    std::vector<std::string> args{"-m", "-n", "-i", copy, pattern, stage + "/"};
    std::set<std::string> wanted;
    for (const ImageEntry* e : list) wanted.insert(leaf_of(e->path));
    ToolResult c;
    if (!run_tool("mcopy", args, capacity + 1, &c, why)) return false;
    if (c.status != 0) return *why = "unreadable file: " + tool_complaint(c), false;
    HostFd sd(open(stage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    HostFd pd(open_rel_dir(root.fd, parent));
    if (sd.fd < 0 || pd.fd < 0) return *why = "cannot open the staging directory", false;
    for (const std::string& n : dir_names(sd.fd)) {
      std::string up = dos_upper(n);
      struct stat st;
      if (!wanted.count(up) || fstatat(sd.fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(st.st_mode))
        return *why = "unexpected file from the image: " + n.substr(0, 40), false;
      total += uint64_t(st.st_size);
      auto size = dl.file_sizes.find(parent.empty() ? up : parent + "\\" + up);
      if (total > capacity || size == dl.file_sizes.end() || size->second != uint64_t(st.st_size))
        return *why = "the files are not as listed (damaged FAT)", false;
      if (renameat(sd.fd, n.c_str(), pd.fd, up.c_str()) != 0)
        return *why = "cannot place " + up, false;
      wanted.erase(up);
    }
    if (!wanted.empty()) return *why = "a file could not be read: " + *wanted.begin(), false;
  }
  remove_tree(stage);
  // Attributes, then the dates of the directories (placing files changed them).
  for (const ImageEntry& e : entries) {
    HostObject obj;
    obj.dir = HostFd(open_rel_dir(root.fd, parent_of(e.path)));
    obj.name = leaf_of(e.path);
    obj.is_dir = e.is_dir;
    if (obj.dir.fd < 0 || host_set_attributes(obj, e.attrs) != 0)
      return *why = "cannot set the attributes of " + e.path, false;
  }
  for (auto it = dl.dir_dates.rbegin(); it != dl.dir_dates.rend(); ++it) {
    int64_t t = listing_time(it->second);
    if (t >= 0) set_dir_time(root.fd, it->first, t);
  }
  return true;
}

// An ISO path component as DOS sees it: the version suffix and a trailing dot dropped.
std::string iso_component(std::string s) {
  // "FILE.TXT;1" becomes "FILE.TXT", and "README.;1" first loses ";1" and then the dot, which
  // leaves "README".
  size_t semi = s.find(';');
  if (semi != std::string::npos) s.erase(semi);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The DOS path of an ISO entry's name ("A\\B.TXT"): 1, 0 for the root itself, -1 (with a
// reason) for a name that would leave its directory. *visible is false when a component
// is not an 8.3 name.
int iso_rel(const char* pathname, std::string* rel, bool* visible, std::string* why) {
  std::string p = pathname ? pathname : "";
  if (p.compare(0, 2, "./") == 0) p.erase(0, 2);
  while (!p.empty() && p.back() == '/') p.pop_back();
  if (p == ".") return 0;
  if (p.empty() || p[0] == '/') return *why = "an entry with no or an absolute name", -1;
  rel->clear();
  *visible = true;
  for (const std::string& piece : split(p, '/')) {
    std::string part = iso_component(piece);
    if (part.empty() || part == "." || part == ".." || part.find('\\') != std::string::npos)
      return *why = "an entry whose name leaves its directory: " + p.substr(0, 60), -1;
    if (!dos_valid_name(part)) *visible = false;
    *rel += (rel->empty() ? "" : "\\") + dos_upper(part);
  }
  return 1;
}

// libarchive, loaded when the first ISO image is opened: linked in, it and the libraries
// it needs cost every start of the program more than a millisecond. The program is built
// without its headers: the few functions, types and values used are those of its stable
// interface, soname libarchive.so.13 (every libarchive 3.x), declared here.
#define LIBARCHIVE_SONAME "libarchive.so.13"
constexpr int ARCHIVE_OK = 0;
constexpr int ARCHIVE_EOF = 1;
constexpr mode_t AE_IFREG = 0100000;
constexpr mode_t AE_IFDIR = 0040000;

// The functions used, each found by its own name.
#define ARCHIVE_FUNCTIONS(X)                                                              \
  X(archive_read_new) X(archive_read_support_format_iso9660) X(archive_read_set_options) \
  X(archive_read_open_filename) X(archive_read_next_header) X(archive_read_data)       \
  X(archive_read_free) X(archive_error_string) X(archive_entry_pathname)              \
  X(archive_entry_hardlink) X(archive_entry_filetype) X(archive_entry_mtime)

// This file's parts of the image state.
ArchiveLib& archive_lib = images.archive;
bool& pack_failed = images.pack_failed;

template <typename F>
bool find_symbol(void* handle, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(handle, name));
  return *out != nullptr;
}

// Loads libarchive once; false (with the reason) when it is not there.
bool load_archive(std::string* why) {
  ArchiveLib& l = archive_lib;
  if (!l.tried) {
    l.tried = true;
    l.handle = dlopen(LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
    bool found = l.handle != nullptr;
#define ARCHIVE_FIND(name) found = found && find_symbol(l.handle, #name, &l.name);
    ARCHIVE_FUNCTIONS(ARCHIVE_FIND)
#undef ARCHIVE_FIND
    if (l.handle && !found) {
      dlclose(l.handle);
      l.handle = nullptr;
    }
  }
  if (!l.handle)
    *why = "ISO 9660 images need libarchive (" LIBARCHIVE_SONAME "), which is not installed";
  return l.handle != nullptr;
}

// Reads the image in one pass and writes the entries as they come, so a parent directory or the
// target of a link has to appear before whatever needs it; otherwise the entry is skipped. On
// false, the caller removes the partly filled tree.
bool unpack_iso(ImageMedium& m, std::string* why) {
  if (!load_archive(why)) return false;
  const ArchiveLib& l = archive_lib;
  struct archive* a = l.archive_read_new();
  l.archive_read_support_format_iso9660(a);
  // The plain ISO 9660 names, as a DOS CD-ROM driver shows them.
  l.archive_read_set_options(a, "iso9660:!joliet,iso9660:!rockridge");
  if (l.archive_read_open_filename(a, m.image.c_str(), 65536) != ARCHIVE_OK) {
    *why = std::string("not a readable ISO 9660 image: ") + l.archive_error_string(a);
    l.archive_read_free(a);
    return false;
  }
  HostFd root(open(m.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat ist {};
  // The size sets the limit below: four times the image but at least 64 MiB. A 10 MiB image may
  // thus unpack to 64 MiB, a 600 MiB one to 2400 MiB.
  stat(m.image.c_str(), &ist);
  // Compressed (zisofs) files may grow; no image unpacks beyond this.
  uint64_t limit = std::max<uint64_t>(uint64_t(ist.st_size) * 4, 64u << 20), total = 0;
  std::vector<std::pair<std::string, int64_t>> dir_times;
  bool ok = true;
  struct archive_entry* entry;
  int rc;
  while (ok && (rc = l.archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
    std::string rel, link_rel;
    bool visible = true, link_visible = true;
    int r = iso_rel(l.archive_entry_pathname(entry), &rel, &visible, why);
    if (r < 0) {
      ok = false;
      break;
    }
    if (r == 0 || !visible) continue;  // the root; a name that is not 8.3 (DOS would not see it)
    // A file that shares its data with an earlier one comes as a link to it: its bytes are
    // copied from the earlier file in our own tree.
    const char* link = l.archive_entry_hardlink(entry);
    HostFd source;
    if (link) {
      if (iso_rel(link, &link_rel, &link_visible, why) <= 0) {
        ok = false;
        break;
      }
      HostFd ld(open_rel_dir(root.fd, parent_of(link_rel)));
      if (ld.fd >= 0)
        source = HostFd(openat(ld.fd, leaf_of(link_rel).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (source.fd < 0) continue;  // its first name was not visible
    }
    mode_t type = l.archive_entry_filetype(entry);
    // Symbolic links, devices and the like have no place on a DOS disk. For a hard link the type
    // is not asked, since its bytes come from source.
    if (!link && type != AE_IFDIR && type != AE_IFREG) continue;
    HostFd pd(open_rel_dir(root.fd, parent_of(rel)));
    if (pd.fd < 0) continue;  // its directory was not visible
    std::string name = leaf_of(rel);
    if (type == AE_IFDIR) {
      // A directory listed twice is no error; its entries then go into the one already made.
      if (mkdirat(pd.fd, name.c_str(), 0755) != 0 && errno != EEXIST) {
        *why = "cannot make directory " + rel;
        ok = false;
      }
      // Kept for the end, because placing files in a directory changes its modification time.
      dir_times.push_back({rel, int64_t(l.archive_entry_mtime(entry))});
      continue;
    }
    // Mode 0444 makes the file read-only for later openings, while this descriptor can still write
    // to it. O_EXCL is what reveals a repeated name.
    int fd = openat(pd.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0444);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // the same name twice: the first one stands
      *why = "cannot write " + rel;
      ok = false;
      break;
    }
    char buf[65536];
    ssize_t n;
    while ((n = link ? read(source.fd, buf, sizeof buf)
                     : l.archive_read_data(a, buf, sizeof buf)) > 0) {
      // The total runs over all files, and the bytes of links count again because they are copied.
      // A failed write, such as on a full temporary disk, ends with the same message.
      total += uint64_t(n);
      if (total > limit || !write_fd(fd, buf, size_t(n))) {
        *why = "the image unpacks to more than it can hold";
        ok = false;
        break;
      }
    }
    if (ok && n < 0) {
      *why = std::string("damaged image: ") + l.archive_error_string(a);
      ok = false;
    }
    struct timespec ts[2] = {{time_t(l.archive_entry_mtime(entry)), 0},
                             {time_t(l.archive_entry_mtime(entry)), 0}};
    // Set after the last write, which would otherwise put the current time there.
    futimens(fd, ts);
    close(fd);
  }
  // Reached with ok still true when the header loop stopped by itself. Anything other than the
  // regular end counts as damage, a mere warning from libarchive included.
  if (ok && rc != ARCHIVE_EOF && rc != ARCHIVE_OK) {
    *why = std::string("damaged image: ") + l.archive_error_string(a);
    ok = false;
  }
  l.archive_read_free(a);
  m.iso_bytes = total;
  for (auto it = dir_times.rbegin(); ok && it != dir_times.rend(); ++it)
    set_dir_time(root.fd, it->first, it->second);
  return ok;
}

// --- Packing ---------------------------------------------------------------------------

struct PackEntry {
  std::string path;  // DOS path, '\' separated
  bool is_dir;
  uint16_t attrs;
};

// The visible entries of the tree (valid 8.3 names, plain files and directories).
void pack_walk(int dir_fd, const std::string& rel, std::vector<PackEntry>* out) {
  // A directory is added before its contents, with names in sorted order. Entries that are skipped
  // here are missing from the attribute runs of pack_fat, and at the top level from the copy too.
  for (const std::string& n : dir_names(dir_fd)) {
    struct stat st;
    if (!dos_valid_name(n) || fstatat(dir_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    HostObject obj;
    obj.dir = HostFd(fcntl(dir_fd, F_DUPFD_CLOEXEC, 0));
    obj.name = n;
    obj.is_dir = S_ISDIR(st.st_mode);
    std::string path = rel.empty() ? n : rel + "\\" + n;
    // The mask keeps the read-only (1), hidden (2), system (4) and archive (20h) bits, which are
    // the four that pack_fat sets with mattrib; the directory bit is dropped.
    out->push_back({path, obj.is_dir, uint16_t(host_attributes(obj) & 0x27)});
    if (obj.is_dir) {
      HostFd sub(openat(dir_fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.fd >= 0) pack_walk(sub.fd, path, out);
    }
  }
}

// Builds a fresh image of the tree and puts it in place of the image file.
bool pack_fat(const std::string& image, const std::string& dir, const std::string& work,
              uint32_t kb, uint32_t serial, const std::string& label, std::string* why) {
  // The image is built completely in the temporary space and touches the user's file only at the
  // end. Any failure before the final rename leaves the old image as it was. An earlier failed
  // attempt may have left a file of this name, so it is removed first.
  std::string fresh = work + ".new";
  unlink(fresh.c_str());
  uint64_t limit = uint64_t(kb) * 1024 + 1;
  std::vector<std::string> args{"-C", "-i", fresh, "-f", std::to_string(kb)};
  if (!label.empty()) args.insert(args.end(), {"-v", label});
  if (serial) {
    char s[16];
    snprintf(s, sizeof s, "%08X", serial);
    args.insert(args.end(), {"-N", s});
  }
  args.push_back("::");
  ToolResult r;
  if (!run_tool("mformat", args, limit, &r, why)) return false;
  if (r.status != 0) return *why = "cannot format: " + tool_complaint(r), false;

  HostFd top(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.fd < 0) return *why = "the medium's directory is gone", false;
  std::vector<PackEntry> entries;
  pack_walk(top.fd, "", &entries);
  // With -s mcopy descends into directories by itself, so only top-level entries are named below;
  // naming deeper ones as well would copy them a second time into the root.
  std::vector<std::string> copy{"-s", "-m", "-n", "-i", fresh};
  for (const PackEntry& e : entries)
    if (e.path.find('\\') == std::string::npos) copy.push_back(dir + "/" + e.path);
  // The five fixed arguments are there in any case; no more than that means an empty tree. mcopy
  // is then not run, and the freshly formatted image is already the result.
  if (copy.size() > 5) {
    copy.push_back("::/");
    ToolResult c;
    if (!run_tool("mcopy", copy, limit, &c, why)) return false;
    if (c.status != 0) return *why = "the files do not fit: " + tool_complaint(c), false;
  }
  // Grouping needs one mattrib run per combination of attributes, at most 16 for four bits,
  // instead of one per entry.
  std::map<uint16_t, std::vector<std::string>> by_attrs;
  for (const PackEntry& e : entries) by_attrs[e.attrs].push_back(mtools_path(e.path));
  for (auto& [attrs, paths] : by_attrs) {
    std::vector<std::string> a{"-i", fresh};
    // Both states of a flag are spelled out, so the result does not depend on what mcopy set on
    // the copied entries.
    a.push_back(attrs & DOS_ATTR_ARCHIVE ? "+a" : "-a");
    a.push_back(attrs & DOS_ATTR_HIDDEN ? "+h" : "-h");
    a.push_back(attrs & DOS_ATTR_SYSTEM ? "+s" : "-s");
    a.push_back(attrs & DOS_ATTR_READONLY ? "+r" : "-r");
    a.insert(a.end(), paths.begin(), paths.end());
    ToolResult c;
    if (!run_tool("mattrib", a, limit, &c, why)) return false;
    if (c.status != 0) return *why = "cannot set attributes: " + tool_complaint(c), false;
  }
  // Beside the old image, then renamed over it: never a half-written image.
  std::string data;
  if (!read_file(fresh, limit, &data)) return *why = "cannot read the new image", false;
  size_t slash = image.rfind('/');
  // In the directory of the image, since rename replaces a file in one step only within a file
  // system: "/d/A.IMG" gives "/d/.A.IMG.XXXXXX". image is absolute, so it has a slash.
  std::string tmp = image.substr(0, slash + 1) + "." + image.substr(slash + 1) + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return *why = "cannot write beside " + image + ": " + strerror(errno), false;
  struct stat old {};
  // mkstemp creates the file for its owner alone. The permissions of the old image are carried
  // over; a new image gets 0644.
  fchmod(fd, stat(image.c_str(), &old) == 0 ? old.st_mode & 0777 : 0644);
  // The data must be on the disk before the rename; after a crash the name could otherwise point
  // to a file without its contents.
  bool ok = write_fd(fd, data.data(), data.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), image.c_str()) != 0) {
    unlink(tmp.c_str());
    return *why = "cannot write " + image + ": " + strerror(errno), false;
  }
  unlink(fresh.c_str());
  return true;
}

ImageMedium* medium_of(int drive, int index) {
  for (ImageMedium& m : images.media)
    if (m.drive == drive && m.index == index) return &m;
  return nullptr;
}

// True also when there was nothing to write. The fingerprint is taken before packing, so a change
// made in the meantime still differs at the next call. After a failure the old value stays and the
// next call tries again.
bool pack_medium(ImageMedium& m) {
  if (!m.writable) return true;
  uint64_t now = fingerprint(m.dir);
  if (now == m.fingerprint) return true;
  std::string why;
  if (!pack_fat(m.image, m.dir, m.work, m.geometry.kilobytes, m.geometry.serial, m.label, &why)) {
    dos_exit_message(("dorvant: the image " + m.image + " was not written: " + why).c_str());
    return false;
  }
  m.fingerprint = now;
  // Records the new fingerprint, so that a signal after this point does not pack an unchanged tree
  // once more.
  write_state();
  return true;
}

extern "C" void images_at_exit() { images_finish(); }

// Every orderly way out writes the images back; the fatal-signal handler of the
// platform calls images_on_signal.
void install_exit_hook() {
  if (images.exit_hooked) return;
  images.exit_hooked = true;
  dos_at_exit(images_at_exit);
}

}  // namespace

// --- The interface ---------------------------------------------------------------------

bool image_path_is_file(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file counts as one; a missing path gives
  // false.
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool image_open(const std::string& path, bool writable, bool kind_cdrom, uint64_t size_bytes,
                std::string* dir, std::string* error) {
  char real[PATH_MAX];
  std::string image;
  if (realpath(path.c_str(), real)) {
    image = real;
  } else if (writable && errno == ENOENT) {
    // A new output image: its directory must exist.
    size_t slash = path.rfind('/');
    std::string d = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    if (!realpath(d.c_str(), real)) return *error = "no such directory for image " + path, false;
    image = std::string(real) + (std::string(real) == "/" ? "" : "/") + path.substr(slash + 1);
  } else {
    return *error = "no such directory or image: " + path, false;
  }
  for (const ImageMedium& other : images.media)
    if (other.image == image && (writable || other.writable))
      return *error = "image " + path + " is named twice and written", false;
  if (!ensure_root(error)) return false;
  install_exit_hook();
  write_state();  // from now on a signal finds what to clean up
  ImageMedium m;
  m.image = image;
  m.writable = writable;
  m.iso = kind_cdrom;
  m.work = images.root + "/m" + std::to_string(images.media.size());
  m.dir = m.work + ".d";
  if (mkdir(m.dir.c_str(), 0755) != 0) return *error = "cannot make " + m.dir, false;
  auto fail = [&](const std::string& why) {
    *error = "image " + path + ": " + why;
    remove_tree(m.dir);
    return false;
  };
  struct stat st {};
  bool exists = stat(image.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return fail("not a file");
  if (kind_cdrom) {
    if (writable) return fail("a CD-ROM image cannot be written");
    int fd = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    char buf[6] = {};
    if (fd < 0 || pread(fd, buf, 5, 32769) != 5 || std::memcmp(buf, "CD001", 5) != 0) {
      if (fd >= 0) close(fd);
      return fail("not an ISO 9660 image");
    }
    close(fd);
    std::string why;
    if (!unpack_iso(m, &why)) return fail(why);
  } else {
    // The image is read from a private copy: mtools never opens the user's file.
    std::string copy = m.work + ".img", data;
    if (exists) {
      if (!read_file(image, 2880 * 1024, &data)) return fail("no floppy image (unreadable or too large)");
      if (data.size() < 512) return fail("no floppy image (truncated)");
      std::string why;
      if (!fat_geometry(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &m.geometry, &why))
        return fail(why);
      if (!write_file(copy, data, 0600)) return fail("cannot copy into the temporary space");
      if (!unpack_fat(m, copy, &why)) return fail(why);
    } else {
      uint32_t kb = 1440;
      if (size_bytes && !floppy_size(size_bytes, &kb))
        return fail("--size must be a floppy size (160K ... 2880K) for a new image");
      ToolResult r;
      std::string why;
      if (!run_tool("mformat", {"-C", "-i", copy, "-f", std::to_string(kb), "::"}, uint64_t(kb) * 1024 + 1, &r, &why))
        return fail(why);
      if (r.status != 0 || !read_file(copy, 2880 * 1024, &data)) return fail("cannot format: " + tool_complaint(r));
      if (!fat_geometry(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &m.geometry, &why))
        return fail(why);
      m.fingerprint = 1;  // a new image is written even when nothing lands on it
    }
    std::memcpy(m.boot, data.data(), 512);
    unlink(copy.c_str());
  }
  if (exists && writable) m.fingerprint = fingerprint(m.dir);
  *dir = m.dir;
  images.media.push_back(std::move(m));
  write_state();
  return true;
}

void image_attach(const std::string& dir, int drive, int index) {
  char real[PATH_MAX];
  std::string d = realpath(dir.c_str(), real) ? real : dir;
  for (ImageMedium& m : images.media) {
    char r2[PATH_MAX];
    if ((realpath(m.dir.c_str(), r2) ? std::string(r2) : m.dir) == d) {
      m.drive = drive;
      m.index = index;
    }
  }
}

bool image_medium(int drive, int index) { return medium_of(drive, index) != nullptr; }

// Writes the changes back but leaves the medium in the list with its tree, so images_finish looks
// at it again and picks up anything changed later.
void image_take_out(int drive, int index) {
  ImageMedium* m = medium_of(drive, index);
  if (m && !pack_medium(*m)) pack_failed = true;
}

// Bytes a tree takes on a FAT disk: files and subdirectories in whole clusters.
static uint64_t fat_used(int dir_fd, uint32_t cluster, bool is_root) {
  // A subdirectory starts with two entries for "." and "..". The root counts none, since its
  // entries lie in a fixed area outside the clusters.
  uint64_t used = 0, entries = is_root ? 0 : 2;
  // Rounds up to whole clusters: with 512 bytes, 600 becomes 1024 and 0 stays 0. A subdirectory
  // holding just that file takes 1024 for the file and 3 * 32 = 96, rounded to 512, for itself:
  // 1536 in all.
  auto round = [cluster](uint64_t b) { return (b + cluster - 1) / cluster * cluster; };
  for (const std::string& n : dir_names(dir_fd)) {
    struct stat st;
    if (!dos_valid_name(n) || fstatat(dir_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    ++entries;
    if (S_ISREG(st.st_mode)) {
      used += round(uint64_t(st.st_size));
    } else if (S_ISDIR(st.st_mode)) {
      HostFd sub(openat(dir_fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.fd >= 0) used += fat_used(sub.fd, cluster, false);
    }
  }
  if (!is_root) used += round(entries * 32);
  return used;
}

// The free space is worked out from the tree at each call, so it follows what the program writes.
// The tree can outgrow the disk, in which case 0 is reported instead of a difference that wraps
// round.
bool image_space(int drive, int index, uint64_t* total, uint64_t* free) {
  ImageMedium* m = medium_of(drive, index);
  if (!m) return false;
  if (m->iso) {
    *total = m->iso_bytes;
    *free = 0;
    return true;
  }
  *total = uint64_t(m->geometry.clusters) * m->geometry.cluster;
  int fd = open(m->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  uint64_t used = fd >= 0 ? fat_used(fd, m->geometry.cluster, true) : 0;
  if (fd >= 0) close(fd);
  *free = used >= *total ? 0 : *total - used;
  return true;
}

// sector must have room for 512 bytes. The bytes are those read when the image was opened; an ISO
// image has no such sector and gives false.
bool image_boot_sector(int drive, int index, uint8_t* sector) {
  ImageMedium* m = medium_of(drive, index);
  if (!m || m->iso) return false;
  std::memcpy(sector, m->boot, 512);
  return true;
}

bool images_finish() {
  if (images.finished || images.root.empty()) return !pack_failed;
  images.finished = true;
  bool ok = !pack_failed;
  for (ImageMedium& m : images.media) ok = pack_medium(m) && ok;
  remove_tree(images.root);
  images.root.clear();
  return ok;
}

void images_discard() {
  if (images.finished || images.root.empty()) return;
  images.finished = true;
  remove_tree(images.root);
  images.root.clear();
}

void images_on_signal(int) {
  if (images.finished || !images.state_path[0] || !images.exe[0]) return;
  images.finished = true;
  // execve takes the arguments as char* and does not change them.
  char* argv[] = {const_cast<char*>("dorvant"), const_cast<char*>("--finish-images"), images.state_path, nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    char* envp[] = {images.tz[0] ? images.tz : nullptr, nullptr};
    execve(images.exe, argv, envp);
    _exit(127);
  }
  if (pid > 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

int images_finish_helper(const std::string& state_file) {
  std::string text;
  if (!read_file(state_file, 1 << 20, &text)) return 1;
  size_t nl = text.find('\n');
  std::string root = unhex(text.substr(0, nl));
  // Only a space this program made.
  if (root.find("/dorvant-img-") == std::string::npos || state_file != root + "/state") return 1;
  images.root = root;
  int rc = 0;
  size_t start = nl + 1;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    char img[4200], dir[4200], work[4200], label[64];
    unsigned kb = 0, serial = 0;
    unsigned long long fp = 0;
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() > 4000 * 3 ||
        sscanf(line.c_str(), "%u %u %llu %4199s %4199s %4199s %63s", &kb, &serial, &fp, img, dir,
               work, label) != 7)
      continue;
    std::string d = unhex(dir);
    if (fingerprint(d) == fp) continue;
    std::string why;
    if (!pack_fat(unhex(img), d, unhex(work), kb, serial, unhex(label), &why)) {
      dos_host_error("the image " + unhex(img) + " was not written: " + why);
      rc = 1;
    }
  }
  remove_tree(root);
  return rc;
}

void images_reset() {
  for (const ImageMedium& m : images.media) remove_tree(m.dir);
  images.media.clear();
  pack_failed = false;
}
