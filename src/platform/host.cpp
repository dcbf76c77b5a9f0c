// The host command line: host options, drive mapping, start directory and start-up of
// the screen side.
#include "platform/host.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/config.h"
#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/images.h"
#include "platform/names.h"
#include "platform/report.h"
#include "platform/signals.h"
#include "platform/state.h"
#include "platform/terminal.h"
#include "platform/version.h"

using namespace platform;

// The host configuration.
HostConfig platform::host_config;

// The reference is to the live configuration, so a caller that keeps it sees later changes by
// platform_configure and the setters.
const HostConfig& host_options() { return host_config; }
// Clears the configuration alone and leaves the drive map as it is. The list made_dirs goes too,
// so platform_discard_made_dirs can then no longer remove directories made earlier.
void host_options_reset() { host_config = HostConfig{}; }
// Replaces the keys, unlike --keys and --keys-file in platform_configure, which append to what is
// there.
void host_set_headless(const std::string& keys) {
  host_config.headless = true;
  host_config.keys = keys;
}
void host_set_screen_path(const std::string& path) { host_config.screen_path = path; }
void host_set_trace_path(const std::string& path) { host_config.trace_path = path; }
void host_set_no_exec(bool no_exec) { host_config.no_exec = no_exec; }

// Forgets the directories recorded in made_dirs without removing them; a caller that wants them
// gone must call platform_discard_made_dirs first.
void platform_reset() {
  host_config = HostConfig{};
  drive_map_reset();
  dos.env = EnvState{};
  dos.errors = ErrorState{};
  dos.output.active = 0;  // first: the signal handler looks at nothing else then
  dos.output = OutputInProgress{};
  dos.output_end_link = nullptr;
  dos.file_dates = DosTimeCache{};
  dos_unguard_rewrite();
  report_reset();
  console.dumps = DumpState{};
  console.bios_ready = false;
}

// The text is one string literal. platform_configure hands it back through *error with return code
// 1, and platform_init prints it on stdout.
const char* platform_usage() {
  return "usage: dorvant [HOST OPTIONS] [--] [DOS ARGUMENTS]\n"
         "Runs the installation script DORVANT.DAT of a DOS-era product (from A:\\ by\n"
         "default) in an emulated DOS PC: in the terminal, or headless with --keys. The DOS\n"
         "arguments are the installer's own (-v: version banner, /l: low memory, MONO, BW).\n"
         "\n"
         "Drives (with none given, A: is the current directory as a floppy and C: is\n"
         "$XDG_DATA_HOME/dorvant/C, default ~/.local/share/dorvant/C; when the current\n"
         "directory is DISK1, Disk_1, A1 ..., its siblings DISK2, DISK3 ... follow as the\n"
         "next disks of A:, as redlib dist lays out a product):\n"
         "  --drive X=DIR             fixed disk X backed by the host directory DIR\n"
         "  --floppy X=DIR[,DIR...]   removable drive X with a stack of media (X= : empty);\n"
         "                            a medium may be a floppy image file, +FILE one that\n"
         "                            is written (made blank, --size big, when missing)\n"
         "  --cdrom X=DIR             read-only CD-ROM drive X (DIR or an ISO 9660 image)\n"
         "  --net X=DIR               network drive X\n"
         "  --size X=N                drive X holds N bytes (suffix K = 1024, M = 1024000)\n"
         "  --start X:\\DIR\\           current drive and directory at start (default A:\\)\n"
         "  --boot X                  boot drive (default C)\n"
         "  --write-protect X         the media of drive X are write-protected\n"
         "  --env NAME=VALUE          extra string in the DOS environment\n"
         "Run:\n"
         "  --keys TEXT               headless: keystrokes in key notation (below)\n"
         "  --keys-file FILE          headless: keystrokes read from FILE\n"
         "  --screen FILE             write the last screen to FILE at exit\n"
         "  --trace FILE              append the screen at every key wait to FILE\n"
         "  --plan FILE               write the installation plan as JSON\n"
         "  --report FILE             at every way out (also a signal) write what the run\n"
         "                            did as JSON: exit code and reason, each planned file\n"
         "                            with its paths, size, date, CRC and status\n"
         "                            (installed, kept, skipped, damaged, not_reached,\n"
         "                            not_completed), directories made, system-file\n"
         "                            edits, programs started; written to a temporary\n"
         "                            name and renamed over FILE\n"
         "  --dry-run                 stop after the script pass, install nothing\n"
         "  --no-exec                 scripts may not start host programs\n"
         "  --check [SCRIPT]          read the whole script (default: DORVANT.DAT on A:)\n"
         "                            without running it, list every fault as\n"
         "                            FILE:LINE: message; exit 0 when none, 1 otherwise\n"
         "                            (with --dry-run: the script alone, not the media)\n"
         "Terminal (80x25, or 80x24 with the least needed row hidden; drawn in the\n"
         "locale's character set, UTF-8 unless it names another; a terminal that cannot\n"
         "place the cursor, TERM=dumb or one whose terminfo entry lacks it, is refused):\n"
         "  --blink                   colours with the top bit blink; without it they are\n"
         "                            shown on a bright background\n"
         "  --help                    this text\n"
         "  --version                 the name and version\n"
         "\n"
         "Changing disks: in the terminal, Ctrl+F4 (or F12, where the terminal or the\n"
         "desktop takes Ctrl+F4 for itself) inserts the next medium into every removable\n"
         "drive that holds more than one, wrapping round. The installer itself never sees\n"
         "these keys. While it waits for a key, the terminal's title (and the row below the\n"
         "screen, where the window has one) names the disk in each such drive and the keys.\n"
         "\n"
         "Key notation (--keys, --keys-file): every character stands for itself; braces\n"
         "name other keys:\n"
         "  {Esc} {Enter} {Tab} {Shift+Tab} {Space} {Bksp} {Ins} {Del}\n"
         "  {Up} {Down} {Left} {Right} {Home} {End} {PgUp} {PgDn}\n"
         "  {Ctrl+Up} {Ctrl+Down} {Ctrl+Left} {Ctrl+Right} {Ctrl+Home} {Ctrl+End}\n"
         "  {Ctrl+PgUp} {Ctrl+PgDn} {F1} ... {F10} {Alt+A} ... {Alt+Z}\n"
         "  {Ctrl+A} ... {Ctrl+Z} ({Ctrl+C} is the DOS break)   {{ for a literal {\n"
         "Media keys are taken by the host where they stand, the moment the program next\n"
         "waits for a key; the key after them is the one the program reads:\n"
         "  {Ctrl+F4} or {F12}   next medium in every drive that holds more than one\n"
         "  {Swap A}             next medium in drive A only\n"
         "  {Eject A}            drive A empty; the next swap inserts the medium after it\n"
         "  {Insert A N}         medium N (from 1) of drive A's list\n"
         "An unknown name is a usage error. When the keys run out while the program waits\n"
         "for one, it ends with exit code 125.\n"
         "\n"
         "Exit codes: 0 installed (or the script's own code), 1 failed, 2 usage error,\n"
         "3 stopped by the user, 125 no more keys, 255 the script's @EXIT.\n";
}

// Parsed options before they are applied.
struct Mapping {
  // 0 for A: up to 25 for Z:, used directly as an index into the drive table.
  int drive;
  DriveKind kind;
  // The media in the order given, still as the user wrote them: image files and "+FILE" are told
  // apart from directories when the drives are mapped. Empty for a floppy drive without a medium
  // ("X=").
  std::vector<std::string> dirs;
};

// Stores the message and yields the exit code for a usage error. Functions that return bool call
// it as "return usage_error(...), false", which drops the 2 and keeps the message.
static int usage_error(std::string* error, const std::string& text) {
  *error = text;
  return 2;
}

// "X=REST" with a drive letter; false when malformed.
static bool split_mapping(const std::string& v, int* drive, std::string* rest) {
  // The shortest form taken is "X=", which gives an empty rest; whether that is allowed is the
  // caller's decision. "b=/disks" gives drive 1 and the rest "/disks". The outputs are written
  // after all checks, so a malformed value leaves them untouched.
  if (v.size() < 2 || v[1] != '=') return false;
  char l = char(std::toupper(static_cast<unsigned char>(v[0])));
  if (l < 'A' || l > 'Z') return false;
  *drive = l - 'A';
  *rest = v.substr(2);
  return true;
}

// Digits with an optional K or M in either case: "360K" gives 360 * 1024 = 368640, "2M" gives 2 *
// 1024000 = 2048000. *out is set on success alone.
static bool parse_size(const std::string& s, uint64_t* out) {
  if (s.empty()) return false;
  uint64_t n = 0;
  size_t i = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    n = n * 10 + uint64_t(s[i] - '0');
    // Checked after each digit, so n * 10 cannot wrap on a long number. The bound of 2^40 also
    // leaves room for the multiplication by 1024000 below within 64 bits.
    if (n > (1ull << 40)) return false;
  }
  // A suffix without a number, such as "K", is refused.
  if (i == 0) return false;
  if (i < s.size()) {
    char suf = char(std::toupper(static_cast<unsigned char>(s[i])));
    // The suffix must be the last character, so "10KB" fails.
    if (i + 1 != s.size() || (suf != 'K' && suf != 'M')) return false;
    n *= suf == 'K' ? 1024 : 1024000;
  }
  // The result must be from 1 to 4294967295, suffix included: "4194303K" is just accepted,
  // "4194304K" is exactly 2^32 and is not.
  if (n == 0 || n > 0xFFFFFFFFull) return false;
  *out = n;
  return true;
}

// The default C: drive, created on first use (a run that fails takes back what it made:
// platform_discard_made_dirs).
static bool default_c(std::string* dir, std::string* error) {
  std::string base;
  const char* xdg = getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is passed over as if it were not set, and the home directory decides
  // instead.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = getenv("HOME");
    // An unset or empty HOME falls back to the home directory in the account database, which may
    // have no entry for this user.
    if (!home || !*home) {
      struct passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    if (!home) return usage_error(error, "no home directory for the default C: drive"), false;
    base = std::string(home) + "/.local/share";
  }
  // Every missing directory on the way is made, as on a fresh account without
  // ~/.local/share.
  std::string path = base + "/dorvant/C";
  // Starts at 1 to skip the leading slash, then cuts the path at each further slash: "/u",
  // "/u/.local", "/u/.local/share" and so on. In the last round end is npos, substr gives the
  // whole path, and the loop leaves before npos + 1 is used.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string part = path.substr(0, end);
    // Just the directories made here are recorded, parents before children;
    // platform_discard_made_dirs depends on that order. EEXIST is the usual case and is not
    // recorded, so a directory that was there before is not removed later.
    if (mkdir(part.c_str(), 0777) == 0) host_config.made_dirs.push_back(part);
    else if (errno != EEXIST)
      return usage_error(error, "cannot create " + part + ": " + std::strerror(errno)), false;
    if (end == std::string::npos) break;
  }
  *dir = path;
  return true;
}

// The media of the default A:: the current directory, and when its name ends in a 1
// that follows no other digit (DISK1, Disk_1, A1), the sibling directories of the same
// stem with 2, 3, ... as long as they follow one another (as redlib dist lays out the
// disks of a product).
static std::vector<std::string> sibling_disks() {
  // The current directory is the first medium whatever its name is; each early return below leaves
  // it as the only one.
  std::vector<std::string> media{"."};
  // With a null buffer getcwd allocates the result itself, hence the free below.
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return media;
  std::string here = cwd;
  free(cwd);
  size_t slash = here.find_last_of('/');
  if (slash == std::string::npos) return media;
  std::string parent = here.substr(0, slash), name = here.substr(slash + 1);
  // "DISK1" and "A1" pass. "DISK11" does not, since it is disk 11 and not disk 1 of a set, and a
  // directory named just "1" has no stem.
  if (name.size() < 2 || name.back() != '1' || std::isdigit(static_cast<unsigned char>(name[name.size() - 2])))
    return media;
  // "/p/DISK1" gives the stem "/p/DISK", to which the numbers from 2 up are added.
  std::string stem = parent + "/" + name.substr(0, name.size() - 1);
  // The first number without a directory ends the list: with DISK2 and DISK4 present, only DISK2
  // follows.
  for (int n = 2;; n++) {
    std::string sibling = stem + std::to_string(n);
    struct stat st;
    // lstat: a link leads out of the product, to wherever it points.
    if (lstat(sibling.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
    media.push_back(sibling);
  }
  return media;
}

// Whether a file could be written at path, without creating it: an existing file must be
// writable and no directory, a new one needs a writable directory.
static bool writable_path(const std::string& path, std::string* why) {
  // Each failure is written as "return *why = ..., false": the comma sets the reason and returns
  // false.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return *why = "is a directory", false;
    if (access(path.c_str(), W_OK) != 0) return *why = std::strerror(errno), false;
    return true;
  }
  // ENOENT alone means that the file may be new. Other errors, such as a parent without search
  // permission, are reported as they are. A missing parent gives ENOENT too and is caught by the
  // stat of dir below.
  if (errno != ENOENT) return *why = std::strerror(errno), false;
  size_t slash = path.rfind('/');
  // "plan.json" is looked for in ".", "/plan.json" in "/", and "out/plan.json" in "out".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(dir.c_str(), &st) != 0) return *why = "no such directory " + dir, false;
  if (!S_ISDIR(st.st_mode)) return *why = dir + " is not a directory", false;
  // Making a name in a directory takes search permission as well as write permission.
  if (access(dir.c_str(), W_OK | X_OK) != 0) return *why = std::strerror(errno), false;
  return true;
}

// Reads all options first and applies them afterwards, so their order on the command line does not
// matter to the drives. Returns 0 when ready, 1 with a text for stdout in *error (help, version),
// 2 with a message in *error. With 2, images may already be unpacked and directories made; the
// caller has to discard them, as platform_init does.
int platform_configure(const std::vector<std::string>& args, std::vector<std::string>* dos_argv,
                       std::string* error) {
  // A second call starts from nothing, so no option or drive of an earlier one stays in force.
  host_config = HostConfig{};
  drive_map_reset();
  report_reset();
  std::vector<Mapping> maps;
  // Kept as a list because --size may come before the option that maps its drive. When a drive is
  // named twice, the later size holds, both for new images and for the drive's capacity.
  std::vector<std::pair<int, uint64_t>> sizes;
  std::vector<int> protect;  // drives of --write-protect
  std::string start;
  int boot = -1;
  bool mapped[26] = {};
  std::vector<std::string> rest;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Everything after "--" belongs to the DOS program, even words that look like host options;
    // "--" itself is dropped.
    if (a == "--") {
      rest.insert(rest.end(), args.begin() + long(i) + 1, args.end());
      break;
    }
    // Words such as "-v", "/l" or "MONO" are passed on in their order and may stand between host
    // options.
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
      rest.push_back(a);
      continue;
    }
    std::string name = a, value;
    bool has_value = false;
    // The first equals sign splits, so "--drive=C=/data" has the name "--drive" and the value
    // "C=/data".
    size_t eq = a.find('=');
    if (eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      has_value = true;
    }
    static const char* const flags[] = {"--dry-run", "--no-exec", "--blink", "--help", "--version"};
    static const char* const valued[] = {"--drive", "--floppy", "--cdrom", "--net",
                                         "--size",  "--start",  "--boot",  "--env",
                                         "--keys",  "--keys-file", "--screen", "--trace",
                                         "--plan",  "--write-protect", "--report"};
    bool is_flag = false, is_valued = false;
    for (const char* f : flags) is_flag |= name == f;
    for (const char* v : valued) is_valued |= name == v;
    if (name == "--check") {
      // The script is optional: --check=SCRIPT, or a next argument that is a host file.
      host_config.check = true;
      host_config.headless = true;  // nothing of the terminal is touched
      struct stat st;
      if (has_value) {
        // A script given with "=" must exist. A next argument that is not a regular file is no
        // error: it stays for the next round, as a DOS argument or another option.
        if (stat(value.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
          return usage_error(error, "--check: no such script " + value);
        host_config.check_host = value;
      } else if (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0 &&
                 stat(args[i + 1].c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        host_config.check_host = args[++i];
      }
      continue;
    }
    if (!is_flag && !is_valued) return usage_error(error, "unknown option " + name);
    if (is_flag) {
      // Even an empty value counts here: "--dry-run=" is refused.
      if (has_value) return usage_error(error, "option " + name + " takes no value");
      // Leaves in the middle of the loop: later arguments are not looked at and no drive is mapped
      // or directory made. A faulty option before --help is still reported first.
      if (name == "--help" || name == "--version") {
        *error = name == "--help" ? platform_usage() : "dorvant " DORVANT_VERSION "\n";
        return 1;
      }
      if (name == "--dry-run") host_config.dry_run = true;
      if (name == "--no-exec") host_config.no_exec = true;
      if (name == "--blink") host_config.blink = true;
      continue;
    }
    if (!has_value) {
      // The next argument is taken as the value whatever it looks like, even when it begins with
      // "--".
      if (i + 1 >= args.size()) return usage_error(error, "option " + name + " needs a value");
      value = args[++i];
    }
    if (name == "--drive" || name == "--floppy" || name == "--cdrom" || name == "--net") {
      Mapping m;
      std::string dirs;
      if (!split_mapping(value, &m.drive, &dirs))
        return usage_error(error, "malformed mapping " + name + " " + value + " (expected X=DIR)");
      // One letter can be mapped once across all four options, so --drive A=x and --floppy A=y
      // conflict.
      if (mapped[m.drive])
        return usage_error(error, std::string("drive ") + char('A' + m.drive) + ": mapped twice");
      mapped[m.drive] = true;
      m.kind = name == "--drive"    ? DriveKind::Fixed
               : name == "--floppy" ? DriveKind::Floppy
               : name == "--cdrom"  ? DriveKind::CdRom
                                    : DriveKind::Network;
      // "A=d1,d2" gives two media and "A=" gives none, an empty drive. An empty piece between
      // commas, as in "A=d1,,d2", is malformed. Because the comma separates, a medium's path
      // cannot contain one.
      if (m.kind == DriveKind::Floppy) {
        std::stringstream ss(dirs);
        std::string d;
        while (std::getline(ss, d, ','))
          if (d.empty()) return usage_error(error, "malformed mapping " + name + " " + value);
          else m.dirs.push_back(d);
      } else {
        // Drives other than floppies need a directory, and commas in it are part of its name.
        if (dirs.empty()) return usage_error(error, "malformed mapping " + name + " " + value);
        m.dirs.push_back(dirs);
      }
      maps.push_back(m);
    } else if (name == "--size") {
      int d;
      std::string n;
      uint64_t bytes;
      if (!split_mapping(value, &d, &n) || !parse_size(n, &bytes))
        return usage_error(error, "bad --size " + value + " (expected X=N, N with K or M)");
      sizes.push_back({d, bytes});
    } else if (name == "--start") {
      // Checked after the drives are mapped, since the directory is looked up on one of them.
      start = value;
    } else if (name == "--boot") {
      // Takes "C" and "C:" in either case. Any other form becomes 0, which fails the range check
      // on the next line.
      char l = value.size() == 1 || (value.size() == 2 && value[1] == ':')
                   ? char(std::toupper(static_cast<unsigned char>(value[0])))
                   : 0;
      if (l < 'A' || l > 'Z') return usage_error(error, "bad --boot " + value + " (expected X)");
      boot = l - 'A';
    } else if (name == "--env") {
      // The search for "=" comes first, so value[0] is not read from an empty value. "NAME=" with
      // nothing after it is accepted; "=X" is not.
      if (value.find('=') == std::string::npos || value[0] == '=')
        return usage_error(error, "bad --env " + value + " (expected NAME=VALUE)");
      host_config.env.push_back(value);
    } else if (name == "--keys") {
      host_config.headless = true;
      // Appended, so several --keys and --keys-file options make one sequence in the order given.
      host_config.keys += value;
    } else if (name == "--keys-file") {
      std::ifstream in(value, std::ios::binary);
      if (!in) return usage_error(error, "cannot read --keys-file " + value);
      std::stringstream ss;
      // Inserting an empty file sets the stream's fail bit, but str() still gives an empty string.
      // The text is kept whole, line ends included.
      ss << in.rdbuf();
      host_config.headless = true;
      host_config.keys += ss.str();
    } else if (name == "--screen") {
      host_config.screen_path = value;
    } else if (name == "--trace") {
      host_config.trace_path = value;
    } else if (name == "--write-protect") {
      char l = value.size() == 1 || (value.size() == 2 && value[1] == ':')
                   ? char(std::toupper(static_cast<unsigned char>(value[0])))
                   : 0;
      if (l < 'A' || l > 'Z') return usage_error(error, "bad --write-protect " + value + " (expected X)");
      protect.push_back(l - 'A');
    } else if (name == "--plan") {
      host_config.plan_path = value;
    } else if (name == "--report") {
      host_config.report_path = value;
    }
  }

  // The plan is written after the whole script pass: a path it cannot be written to is
  // told now, before anything starts.
  if (!host_config.plan_path.empty()) {
    std::string why;
    if (!writable_path(host_config.plan_path, &why))
      return usage_error(error, "cannot write --plan " + host_config.plan_path + ": " + why);
  }
  // The report is written at any moment from now on, by a signal too: its directory and
  // names are prepared now.
  if (!host_config.report_path.empty()) {
    std::string why;
    // The order matters: report_prepare runs when the path has passed the plain check, and either
    // of them fills in why.
    if (!writable_path(host_config.report_path, &why) || !report_prepare(host_config.report_path, &why))
      return usage_error(error, "cannot write --report " + host_config.report_path + ": " + why);
  }

  // One mapping option is enough to switch off both defaults: with --floppy A=x alone there is no
  // C: and no directory is made for it.
  if (maps.empty()) {
    std::string c;
    if (!default_c(&c, error)) return 2;
    // A script to check named without drives: A: is its directory.
    std::string a = ".";
    if (!host_config.check_host.empty()) {
      size_t slash = host_config.check_host.find_last_of('/');
      // "dir/S.DAT" makes A: the directory "dir", "/S.DAT" makes it "/", and a name without a
      // slash leaves the current directory.
      if (slash != std::string::npos) a = slash == 0 ? "/" : host_config.check_host.substr(0, slash);
    }
    // With a script named, A: has that single medium and no sibling disks are looked for.
    std::vector<std::string> media = host_config.check_host.empty() ? sibling_disks() : std::vector<std::string>{a};
    maps.push_back({0, DriveKind::Floppy, media});
    maps.push_back({2, DriveKind::Fixed, {c}});
  }
  for (const Mapping& m : maps) {
    // A medium of a floppy or CD-ROM drive may be an image file ("+FILE": a floppy image
    // to write, made blank when it does not exist).
    std::vector<std::string> dirs;
    // Positions in dirs that came from image files; image_names runs parallel to it. With the
    // media "d1,a.img" it holds just 1.
    std::vector<size_t> images;
    std::vector<std::string> image_names;
    for (const std::string& medium : m.dirs) {
      bool removable = m.kind == DriveKind::Floppy || m.kind == DriveKind::CdRom;
      // The plus sign has this meaning for floppy and CD-ROM drives alone; on other kinds "+X" is
      // an ordinary directory name.
      bool plus = removable && medium.size() > 1 && medium[0] == '+';
      std::string path = plus ? medium.substr(1) : medium;
      if (!plus && !(removable && image_path_is_file(path))) {
        dirs.push_back(path);
        continue;
      }
      if (plus && m.kind == DriveKind::CdRom)
        return usage_error(error, "a CD-ROM image cannot be written: " + medium);
      // 0 stands for no --size, and image_open then makes a missing image 1440K big. "--size
      // A=720K" passes 737280 bytes; for an image that exists image_open does not use the value.
      uint64_t size = 0;
      for (auto [d, bytes] : sizes)
        if (d == m.drive) size = bytes;
      std::string dir;
      // From here on the medium is the temporary directory in dir, not the image file. image_open
      // has already set *error when it fails.
      if (!image_open(path, plus, m.kind == DriveKind::CdRom, size, &dir, error)) return 2;
      // Taken before the push, so it is the index the directory is about to get.
      images.push_back(dirs.size());
      dirs.push_back(dir);
      size_t slash = path.find_last_of('/');
      image_names.push_back(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    if (!drive_map(m.drive, m.kind, dirs, error)) return 2;
    for (size_t k = 0; k < images.size(); k++) {
      // Ties the unpacked image to drive and position. The image functions find a medium by this
      // pair, so the position must be the one in the list given to drive_map.
      image_attach(dirs[images[k]], m.drive, int(images[k]));
      dos.drive_map.drives[m.drive].labels[images[k]] = image_names[k];  // not the unpacked copy's name
    }
  }
  // Done after every mapping, so a size for a letter that no option mapped is found here.
  for (auto [d, bytes] : sizes) {
    if (dos.drive_map.drives[d].kind == DriveKind::None)
      return usage_error(error, std::string("--size for unmapped drive ") + char('A' + d) + ":");
    dos.drive_map.drives[d].capacity = bytes;
  }
  for (int d : protect) {
    if (dos.drive_map.drives[d].kind == DriveKind::None)
      return usage_error(error, std::string("--write-protect for unmapped drive ") + char('A' + d) + ":");
    // Applies to the whole drive, whichever medium is in it.
    dos.drive_map.drives[d].write_protected = true;
  }

  // Start drive and directory.
  int first = -1;
  // Runs from Z: down, so the last assignment leaves the lowest mapped letter in first.
  for (int d = 25; d >= 0; --d)
    if (dos.drive_map.drives[d].kind != DriveKind::None) first = d;
  dos.drive_map.current = dos.drive_map.drives[0].kind != DriveKind::None ? 0 : first;
  if (!start.empty()) {
    DosPath p;
    char l = char(std::toupper(static_cast<unsigned char>(start[0])));
    // The length is tested before start[1], and the letter before it is used as an index.
    if (start.size() < 2 || start[1] != ':' || l < 'A' || l > 'Z' ||
        dos.drive_map.drives[l - 'A'].kind == DriveKind::None)
      return usage_error(error, "bad --start " + start + " (expected a directory X:\\DIR\\ on a mapped drive)");
    dos.drive_map.current = l - 'A';
    // A drive with no medium in it can be the start drive; its directory cannot be looked up, so
    // that check is left out.
    if (dos.drive_map.drives[l - 'A'].inserted >= 0) {
      CriticalHandler none = nullptr;
      dos_set_critical_handler(none);
      if (dos_chdir(start.c_str()) != 0)
        return usage_error(error, "no such directory for --start: " + start);
    }
    host_config.start = start;
  }

  if (boot >= 0 && dos.drive_map.drives[boot].kind == DriveKind::None)
    return usage_error(error, std::string("--boot names unmapped drive ") + char('A' + boot) + ":");
  // Without --boot it is C: when mapped, otherwise the start drive.
  dos.drive_map.boot = boot >= 0 ? boot : dos.drive_map.drives[2].kind != DriveKind::None ? 2
                                                                                   : dos.drive_map.current;
  host_config.boot = char('A' + dos.drive_map.boot);
  // Called once the drives, the boot letter and the --env strings are settled.
  env_reset();

  if (!host_config.check_host.empty()) {
    // The script as a DOS path: inside the medium of a mapped drive.
    char* real = realpath(host_config.check_host.c_str(), nullptr);
    std::string file = real ? real : "";
    free(real);
    // The lowest drive letter whose root contains the script wins, because the loop stops once
    // check_dos is set.
    for (int d = 0; d < 26 && host_config.check_dos.empty(); ++d) {
      const std::string& root = drive_root(d);
      if (root.empty() || file.compare(0, root.size(), root) != 0) continue;
      std::string rest = file.substr(root.size());
      // The root must end at a path boundary: "/p/DISK" is also a prefix of "/p/DISK2/S.DAT", but
      // the rest "2/S.DAT" shows that it is another directory.
      if (!rest.empty() && rest[0] != '/') continue;
      // This local string hides the global dos up to the end of the block. With the root "/p/D1"
      // on A:, "/p/D1/sub/s.dat" becomes "A:\SUB\S.DAT".
      std::string dos = std::string(1, char('A' + d)) + ":";
      for (char ch : rest) dos += ch == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(ch)));
      host_config.check_dos = dos;
    }
    if (host_config.check_dos.empty())
      return usage_error(error, "--check: " + host_config.check_host + " is not on a mapped drive");
  }

  // Here cwd has no backslash at either end and is empty for the root: "" gives "A:\DORVANT.EXE",
  // "SUB" gives "A:\SUB\DORVANT.EXE".
  const std::string& cwd = dos.drive_map.drives[dos.drive_map.current].cwd;
  dos_argv->clear();
  dos_argv->push_back(std::string(1, char('A' + dos.drive_map.current)) + ":\\" + cwd +
                      (cwd.empty() ? "" : "\\") + "DORVANT.EXE");
  dos_argv->insert(dos_argv->end(), rest.begin(), rest.end());
  return 0;
}

std::vector<std::string> platform_init(int argc, char** argv) {
  // Skips the program name, and with an argc of 0 gives an empty list instead of stepping past
  // argv.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  std::vector<std::string> dos_argv;
  std::string message;
  // The fresh process a fatal signal starts to write back images and clean up.
  if (args.size() == 2 && args[0] == "--finish-images") std::exit(images_finish_helper(args[1]));
  fatal_signals_install();  // image media are unpacked while the options are read
  int rc = platform_configure(args, &dos_argv, &message);
  // Nothing has been started yet: usage errors and --help leave by the plain exit.
  if (rc == 1) {
    // Help or version: output that did not reach its file (a full disk, a closed pipe)
    // is a failure.
    if (std::fputs(message.c_str(), stdout) < 0 || std::fflush(stdout) != 0 || std::ferror(stdout)) {
      dos_host_error(std::string("write error: ") + std::strerror(errno));
      std::exit(1);
    }
    std::exit(0);
  }
  if (rc == 2) {
    // Removes the unpacked media without writing them back, so an image opened before the faulty
    // option stays as it was. It also marks the images finished, which leaves the exit hook
    // nothing to do.
    images_discard();
    platform_discard_made_dirs();
    dos_host_error(message);
    std::exit(2);
  }
  // Reached with valid options alone, so usage errors and help are printed before the terminal is
  // touched.
  tty_start();
  return dos_argv;
}

void platform_discard_made_dirs() {
  // The deepest first; rmdir leaves a directory that something was put into.
  for (auto d = host_config.made_dirs.rbegin(); d != host_config.made_dirs.rend(); ++d)
    rmdir(d->c_str());
  // A second call then has nothing to remove.
  host_config.made_dirs.clear();
}

// Also true with --check, not just when keys were given.
bool platform_headless() { return host_config.headless; }
bool platform_dry_run() { return host_config.dry_run; }
bool platform_check() { return host_config.check; }
const std::string& platform_check_name() { return host_config.check_host; }
const std::string& platform_check_path() { return host_config.check_dos; }
const std::string& platform_plan_path() { return host_config.plan_path; }
