// redlib: lists, tests and extracts the library files of a distribution, and writes
// libraries from LHA archives.
//
//   redlib list LIB...
//   redlib test LIB...
//   redlib extract [-C DIR] [-j THREADS] LIB... [NAME...]
//   redlib pack [-s BLOCKS] LIB [LIB...] -- ARCHIVE.lzh...
//   redlib create [-0] [-1..-9] [-s BLOCKS] LIB FILE...
//   redlib add [-0] [-1..-9] LIB FILE...
//   redlib dist [-n] ... --size SIZE --name NAME --version VERSION PRODUCT_DIR OUT_DIR
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli.h"
#include "create.h"
#include "dist.h"
#include "hostio.h"
#include "library.h"
#include "pack.h"
#include "tempfile.h"
#include "platform/cp437.h"
#include "platform/dostime.h"
#include "platform/version.h"

namespace fs = std::filesystem;

namespace {

std::vector<Member> scan_all(const std::vector<std::string>& libs) {
  std::vector<Member> members;
  for (const auto& l : libs) scan_library(l, members);
  return members;
}

const char* technique_name(uint16_t t) {
  if (technique_stored(t)) return "stored";
  if (static_cast<uint8_t>(t) == TECH_LH5) return "-lh5-";
  return "?";
}

void report_damage(const Member& m, const std::string& what) {
  report("redlib: %s: %s: %s\n", host_text_escaped(m.lib).c_str(), printable_name(m.h.name).c_str(),
              host_text_escaped(what).c_str());
}

void tool_error(const std::string& what) {
  report("redlib: %s\n", host_text_escaped(what).c_str());
}

int cmd_list(const std::vector<std::string>& libs) {
  std::vector<Member> members = scan_all(libs);
  int rc = 0;
  std::printf("%-12s %5s %-6s %10s %10s %-10s %-8s %-4s %-4s\n", "NAME", "FRAG", "TECH",
              "STORED", "EXPANDED", "DATE", "TIME", "CRC", "XCRC");
  for (const auto& m : members) {
    if (!m.damage.empty()) {
      report_damage(m, m.damage);
      rc = 1;
      continue;
    }
    const SubFileHeader& h = m.h;
    std::printf("%-12s %4u%c %-6s %10u %10u %04u-%02u-%02u %02u:%02u:%02u %04X %04X\n",
                printable_name(h.name).c_str(), h.piece, (h.piece_flags & 1) ? 'L' : ' ',
                technique_name(h.technique), h.stored_size, h.orig_size, (h.date >> 9) + 1980u,
                (h.date >> 5) & 15u, h.date & 31u, h.time >> 11, (h.time >> 5) & 63u,
                (h.time & 31u) * 2, h.crc_stored, h.crc_orig);
  }
  return rc;
}

int cmd_test(const std::vector<std::string>& libs) {
  std::vector<Member> members = scan_all(libs);
  std::vector<Item> items = group_items(members);
  int damaged = 0;
  for (const auto& item : items) {
    int sink = host_open_sink();
    std::string what = expand_item(members, item, sink, true);
    host_close(sink);
    if (!what.empty()) {
      report_damage(members[item.parts[0]], what);
      damaged++;
    }
  }
  std::printf("%zu files, %d damaged\n", items.size(), damaged);
  return damaged ? 1 : 0;
}

// Names that stay inside the output directory: no separators, no "..", no drive.
bool safe_name(const char* name) {
  if (!*name || std::strcmp(name, ".") == 0) return false;
  if (std::strstr(name, "..")) return false;
  for (const char* p = name; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < 0x20) return false;
  return true;
}

// The header's DOS date and time as local time (the platform's conversion, so that
// extracted files carry the dates the installer would give them); -1 when invalid.
std::time_t dos_time(uint16_t date, uint16_t time, DosTimeCache* cache) {
  return static_cast<std::time_t>(dos_unpack_time(date, time, cache));
}

// One file to extract: where it comes from, its date, and how it went.
struct ExtractJob {
  const Item* item;
  const Member* member;
  std::time_t date;       // -1: the header's date is invalid, the file keeps the present
  std::string message;    // what went wrong, empty when the file is in place
};

// Writes one member as an unnamed file (or under a new temporary name) and gives it the
// member's name only when complete and checked: an interrupted or damaged extraction
// never leaves a file under that name that looks whole, and a file that is there stays
// until then. Returns what went wrong, empty when the file is in place.
std::string extract_one(Expander& expander, const std::vector<Member>& members, const ExtractJob& job,
                        int dir_fd, const std::string& dir) {
  const Member& m = *job.member;
  std::string part;
  int fd = temp_create_unnamed(dir_fd, m.h.name, &part);
  int out = fd < 0 ? -1 : host_adopt(fd, true);
  if (out < 0) {
    std::string why = std::strerror(errno);
    temp_discard(dir_fd, part);
    return "cannot create a file in " + dir + ": " + why;
  }
  std::string what = expander.expand_item(members, *job.item, out, false);
  if (what.empty() && !host_flush(out))
    what = std::string("cannot write ") + printable_name(m.h.name) + ": " + std::strerror(errno);
  if (what.empty() && job.date != static_cast<std::time_t>(-1)) host_set_mtime(out, job.date);
  bool named = false;
  if (what.empty() && part.empty()) {
    // An unnamed file gets its name while it is open; the close must still succeed.
    named = temp_commit_fd(dir_fd, fd, part, m.h.name);
    if (!named) {
      std::string why = std::strerror(errno);
      host_close(out);
      return "cannot create " + (fs::path(dir) / m.h.name).string() + ": " + why;
    }
  }
  if (!host_close(out) && what.empty()) {
    what = std::string("cannot write ") + printable_name(m.h.name) + ": " + std::strerror(errno);
    if (named) unlinkat(dir_fd, m.h.name, 0);
  }
  if (!what.empty()) {
    temp_discard(dir_fd, part);
    return what;
  }
  if (!named && !temp_commit(dir_fd, part, m.h.name))
    return "cannot create " + (fs::path(dir) / m.h.name).string() + ": " + std::strerror(errno);
  return {};
}

// Threads that extract members side by side. The files are independent of each other,
// and the reports come out in library order whatever the order the files are done in.
constexpr unsigned EXTRACT_THREADS = 4;  // by default
// Fewer bytes than this per thread are not worth starting one.
constexpr uint64_t BYTES_PER_THREAD = 256u << 10;

// The extract jobs on `threads` threads (the calling one only reports); report(i) is
// called for each job in order once it is done.
template <typename Report>
void run_jobs(std::vector<ExtractJob>& jobs, const std::vector<Member>& members, int dir_fd,
              const std::string& dir, unsigned threads, Report report) {
  if (threads <= 1) {
    for (size_t i = 0; i < jobs.size(); i++) {
      jobs[i].message = extract_one(main_expander(), members, jobs[i], dir_fd, dir);
      report(i);
    }
    return;
  }
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::condition_variable finished;
  std::vector<char> done(jobs.size(), 0);
  size_t awaited = 0;  // the job the calling thread waits for
  std::vector<std::thread> pool;
  auto worker = [&] {
    Expander expander;
    for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
      std::string message = extract_one(expander, members, jobs[i], dir_fd, dir);
      std::lock_guard<std::mutex> hold(lock);
      jobs[i].message = std::move(message);
      done[i] = 1;
      if (i == awaited) finished.notify_one();
    }
  };
  // Threads the system would not give are done without: none at all, one at a time.
  for (unsigned t = 0; t < threads; t++) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (pool.empty()) {
    run_jobs(jobs, members, dir_fd, dir, 1, report);
    return;
  }
  for (size_t i = 0; i < jobs.size(); i++) {
    std::unique_lock<std::mutex> hold(lock);
    awaited = i;
    finished.wait(hold, [&] { return done[i] != 0; });
    hold.unlock();
    report(i);
  }
  for (auto& t : pool) t.join();
}

int cmd_extract(const std::string& dir, const std::vector<std::string>& libs,
                const std::vector<std::string>& names, unsigned max_threads) {
  std::vector<Member> members = scan_all(libs);
  std::vector<Item> items = group_items(members);
  int rc = 0;
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Every file goes through the one descriptor of the output directory: renaming or
  // swapping entries of the path meanwhile cannot redirect a single write.
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    tool_error("cannot open " + dir + ": " + std::strerror(errno));
    return 1;
  }
  DosTimeCache dates;  // the members of one library mostly share a few dates
  // What each item comes to: a report found before expanding, or a job.
  struct Step {
    const Member* member;
    std::string refused;  // reported as it is
    size_t job;           // else the job's index
  };
  std::vector<Step> steps;
  std::vector<ExtractJob> jobs;
  std::set<std::string> seen;
  bool repeated = false;  // a name twice: the later file must win, as when one at a time
  uint64_t bytes = 0;
  for (const auto& item : items) {
    const Member& m = members[item.parts[0]];
    if (m.damage.empty() && !names.empty()) {
      bool wanted = false;
      for (const auto& n : names) wanted = wanted || dos_name_match(n.c_str(), m.h.name);
      if (!wanted) continue;
    }
    if (m.damage.empty() && !safe_name(m.h.name)) {
      steps.push_back(Step{&m, "refused: the name would leave the output directory", 0});
      continue;
    }
    if (!m.damage.empty() || !item.damage.empty()) {
      steps.push_back(Step{&m, m.damage.empty() ? item.damage : m.damage, 0});
      continue;
    }
    steps.push_back(Step{&m, {}, jobs.size()});
    jobs.push_back(ExtractJob{&item, &m, dos_time(m.h.date, m.h.time, &dates), {}});
    repeated = !seen.insert(m.h.name).second || repeated;
    bytes += m.h.orig_size;
  }
  unsigned threads = std::min<uint64_t>({max_threads, std::max(1u, std::thread::hardware_concurrency()),
                                         jobs.size(), bytes / BYTES_PER_THREAD});
  if (repeated) threads = 1;
  if (threads > 1) temp_prepare();
  // The reports in order: those before job i's come out before it.
  size_t reported = 0;
  auto report_up_to = [&](size_t end) {
    for (; reported < end; reported++) {
      const Step& step = steps[reported];
      const std::string& what = step.refused.empty() ? jobs[step.job].message : step.refused;
      if (what.empty()) continue;
      report_damage(*step.member, what);
      rc = 1;
    }
  };
  std::vector<size_t> step_of(jobs.size());
  for (size_t i = 0; i < steps.size(); i++)
    if (steps[i].refused.empty()) step_of[steps[i].job] = i;
  run_jobs(jobs, members, dir_fd, dir, threads, [&](size_t i) { report_up_to(step_of[i] + 1); });
  report_up_to(steps.size());
  close(dir_fd);
  return rc;
}

// A further library argument: an existing file that starts like a library (or is empty).
bool is_library(const std::string& arg) {
  std::string why;
  int fd = open_input(arg, &why);
  if (fd < 0) return false;
  char magic[2] = {};
  ssize_t got = ::pread(fd, magic, 2, 0);
  ::close(fd);
  return got == 0 || (got == 2 && magic[0] == 'R' && magic[1] == 'R');
}

// Options before the operands: "--" ends them, "-" alone is an operand. Each option
// that takes a value is in with_value; any other is a usage error.
bool split_options(const std::string& cmd, std::vector<std::string>& args,
                   const std::vector<std::string>& with_value,
                   std::vector<std::pair<std::string, std::string>>* options, int* rc) {
  size_t i = 0;
  for (; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--") {
      i++;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    bool valued = false;
    for (const auto& o : with_value) valued = valued || a == o;
    if (!valued) return *rc = usage_error(cmd, "unknown option " + a), false;
    if (i + 1 >= args.size()) return *rc = usage_error(cmd, "option " + a + " needs a value"), false;
    options->push_back({a, args[i + 1]});
    i++;
  }
  args.erase(args.begin(), args.begin() + static_cast<long>(i));
  return true;
}

int run_list_or_test(const std::string& cmd, std::vector<std::string>& args) {
  std::vector<std::pair<std::string, std::string>> options;
  int rc = 0;
  if (!split_options(cmd, args, {}, &options, &rc)) return rc;
  if (args.empty()) return usage_error(cmd, "no library given");
  return cmd == "list" ? cmd_list(args) : cmd_test(args);
}

int run_extract(const std::string& cmd, std::vector<std::string>& args) {
  std::vector<std::pair<std::string, std::string>> options;
  int rc = 0;
  if (!split_options(cmd, args, {"-C", "-j"}, &options, &rc)) return rc;
  std::string dir = ".";
  unsigned threads = EXTRACT_THREADS;
  for (const auto& o : options) {
    if (o.first == "-C") {
      dir = o.second;
      continue;
    }
    char* end = nullptr;
    unsigned long n = std::strtoul(o.second.c_str(), &end, 10);
    if (o.second.empty() || *end || n < 1 || n > 64)
      return usage_error(cmd, "-j takes a number of threads from 1 to 64, not " + o.second);
    threads = static_cast<unsigned>(n);
  }
  // Libraries first (existing files), then member names.
  std::vector<std::string> libs, names;
  for (const auto& a : args) {
    if (libs.empty() || (names.empty() && is_library(a))) libs.push_back(a);
    else names.push_back(a);
  }
  if (libs.empty()) return usage_error(cmd, "no library given");
  return cmd_extract(dir, libs, names, threads);
}

int run_pack(const std::string& cmd, std::vector<std::string>& args) {
  unsigned blocks = 0;
  if (!args.empty() && args[0] == "-s") {
    char* end = nullptr;
    unsigned long n = args.size() >= 2 ? std::strtoul(args[1].c_str(), &end, 10) : 0;
    if (args.size() < 2 || args[1].empty() || *end || n == 0 || n > 0xFFFFF)
      return usage_error(cmd, "-s takes a number of 4096-byte blocks");
    blocks = static_cast<unsigned>(n);
    args.erase(args.begin(), args.begin() + 2);
  }
  std::vector<std::string> libs, archives;
  bool after = false;
  for (const auto& a : args) {
    if (a == "--" && !after) after = true;
    else (after ? archives : libs).push_back(a);
  }
  if (libs.empty()) return usage_error(cmd, "no library given");
  if (!after || archives.empty()) return usage_error(cmd, "no archive given (after --)");
  for (const auto& l : libs)
    if (l.size() > 1 && l[0] == '-') return usage_error(cmd, "unknown option " + l);
  return pack_command(libs, archives, blocks);
}

int run_create(const std::string&, std::vector<std::string>& args) { return create_command(args); }
int run_add(const std::string&, std::vector<std::string>& args) { return add_command(args); }
int run_dist(const std::string&, std::vector<std::string>& args) { return dist_command(args); }

struct Command {
  const char* name;
  const char* synopsis;  // after "usage: redlib "
  const char* about;     // what it does and what its options mean
  int (*run)(const std::string& cmd, std::vector<std::string>& args);
};

const Command commands[] = {
    {"list", "list LIB...", "Lists the members of the libraries: sizes, dates, CRCs.\n",
     run_list_or_test},
    {"test", "test LIB...",
     "Checks every header, block and file CRC of the libraries; exit code 1 on damage.\n",
     run_list_or_test},
    {"extract", "extract [-C DIR] [-j THREADS] LIB... [NAME...]",
     "Extracts the members (those matching the DOS wildcards NAME) into DIR (default .);\n"
     "a split file is joined across the libraries. Up to THREADS members (default 4) are\n"
     "written at the same time; the reports come in library order either way.\n",
     run_extract},
    {"pack", "pack [-s BLOCKS] LIB [LIB...] -- ARCHIVE.lzh...",
     "Writes libraries from the members of -lh5- archives; -s splits a member into\n"
     "fragments of BLOCKS 4096-byte blocks that continue in the next library.\n",
     run_pack},
    {"create", "create [-0] [-1..-9] [-s BLOCKS] LIB FILE...",
     "A library of host files (8.3 names): -0 stores, -1 to -9 compress harder (default 6);\n"
     "-s splits as for pack.\n",
     run_create},
    {"add", "add [-0] [-1..-9] LIB FILE...", "Appends host files to a library.\n", run_add},
    {"dist", "dist [-n] ... --size SIZE --name NAME --version VERSION PRODUCT_DIR OUT_DIR",
     nullptr, run_dist},
};

const Command* find_command(const std::string& name) {
  for (const Command& c : commands)
    if (name == c.name) return &c;
  return nullptr;
}

// A request for help among a command's arguments, before any "--".
bool asks_help(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--") return false;
    if (a == "--help") return true;
  }
  return false;
}

// Standard output must have reached its file: a full disk or a closed pipe is an error.
int finish_output(int rc) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    report("redlib: write error: %s\n", std::strerror(errno));
    return rc ? rc : 1;
  }
  return rc;
}

int run(std::vector<std::string>& args) {
  if (args.empty()) {
    std::fputs("redlib: no command given\n", stderr);
    print_usage(stderr, "");
    return 2;
  }
  std::string cmd = args[0];
  args.erase(args.begin());
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    if (!args.empty() && cmd == "help") {
      if (!find_command(args[0])) return usage_error("", "unknown command '" + args[0] + "'");
      print_usage(stdout, args[0]);
    } else {
      print_usage(stdout, "");
    }
    return 0;
  }
  if (cmd == "--version") {
    std::printf("redlib (DORVANT) %s\n", DORVANT_VERSION);
    return 0;
  }
  const Command* c = find_command(cmd);
  if (!c) {
    std::string shown = host_text_escaped(cmd);
    return usage_error("", (cmd.size() > 1 && cmd[0] == '-' ? "unknown option " + shown
                                                             : "unknown command '" + shown + "'"));
  }
  if (asks_help(args)) {
    print_usage(stdout, cmd);
    return 0;
  }
  return c->run(cmd, args);
}

}  // namespace

void print_usage(std::FILE* out, const std::string& command) {
  if (const Command* c = find_command(command)) {
    if (command == "dist") std::fputs(dist_usage().c_str(), out);
    else std::fprintf(out, "usage: redlib %s\n%s", c->synopsis, c->about);
    return;
  }
  std::fputs("usage: redlib COMMAND [ARGUMENTS]\n"
             "The library files (.RED) of a DORVANT distribution.\n\n",
             out);
  for (const Command& c : commands) std::fprintf(out, "  redlib %s\n", c.synopsis);
  std::fputs("\n"
             "redlib help COMMAND or redlib COMMAND --help tells more of one command;\n"
             "redlib --version shows the version.\n",
             out);
}

int usage_error(const std::string& command, const std::string& message) {
  report("redlib%s%s: %s\n", command.empty() ? "" : " ", command.c_str(),
               message.c_str());
  print_usage(stderr, command);
  return 2;
}

void report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
    std::fputs(host_text_escaped(text).c_str(), stderr);
  }
  va_end(args);
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return finish_output(run(args));
}
