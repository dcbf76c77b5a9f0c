// The run report kept ready for every way out, and its writing.
#include "platform/report.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/state.h"

using namespace platform;

// The run report.
ReportState platform::report;

namespace {

// O_EXCL with O_NOFOLLOW makes the open fail if anything, even a dangling link, already has the
// name, so the report only goes into a file this process has just made. O_CLOEXEC keeps the
// descriptor out of programs the run starts.
constexpr int CREATE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;

// A copy on the heap with its terminator. Whoever takes it out of its atomic frees it with
// delete[].
const char* copy_text(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Makes the list at its first use. Every slot is set to null before the pointer is stored, so a
// signal in between finds either no list or a usable one.
FileTexts* list(std::atomic<FileTexts*>& at) {
  FileTexts* f = at.load();
  if (!f) {
    f = new FileTexts;
    f->capacity = 64;
    f->items = new std::atomic<const char*>[f->capacity];
    for (size_t i = 0; i < f->capacity; ++i) f->items[i].store(nullptr);
    at.store(f);
  }
  return f;
}

// Replaces the text of a slot below the count; any other slot number appends at the count. Each
// change becomes visible through one atomic store, since the signal handler may read the list
// between any two steps.
void list_set(std::atomic<FileTexts*>& at, size_t slot, const std::string& text) {
  FileTexts* f = list(at);
  size_t n = f->count.load();
  if (slot < n) {
    // The exchange puts the new text in place before the old one is freed, so the handler cannot
    // meet a freed pointer.
    delete[] f->items[slot].exchange(copy_text(text));
    return;
  }
  // Full: with 64 texts the 65th moves the list to a capacity of 128. The new list is complete,
  // count included, before it is published, and only then is the old one freed.
  if (n == f->capacity) {
    FileTexts* bigger = new FileTexts;
    bigger->capacity = f->capacity * 2;
    bigger->items = new std::atomic<const char*>[bigger->capacity];
    for (size_t i = 0; i < bigger->capacity; ++i)
      bigger->items[i].store(i < n ? f->items[i].load() : nullptr);
    bigger->count.store(n);
    at.store(bigger);
    // Frees only the array of pointers; the texts now belong to the larger list.
    delete[] f->items;
    delete f;
    f = bigger;
  }
  f->items[n].store(copy_text(text));
  // The count goes up after the text is stored, so an interrupted append leaves the new slot
  // uncounted.
  f->count.store(n + 1);
}

size_t list_count(const std::atomic<FileTexts*>& at) {
  FileTexts* f = at.load();
  return f ? f->count.load() : 0;
}

// Cuts the list to count texts, and does nothing when it is no longer than that. The count drops
// first, so the texts being freed are already out of the handler's reach. The array stays for
// later appends.
void list_truncate(std::atomic<FileTexts*>& at, size_t count) {
  FileTexts* f = at.load();
  if (!f) return;
  size_t n = f->count.load();
  if (count >= n) return;
  f->count.store(count);
  for (size_t i = count; i < n; ++i) delete[] f->items[i].exchange(nullptr);
}

// JSON string of code page text.
std::string quoted(const std::string& text) { return json_quoted(text.c_str()); }

// Used only when no reason was set and there is an exit code.
const char* reason_by_code(int code) {
  switch (code) {
    case 0: return "finished";
    case 3: return "aborted";
    case 125: return "no_more_keys";
    case 255: return "script_exit";
    default: return "failed";
  }
}

// --- Writing in the signal handler: fixed buffers and plain system calls only ----------

bool put(int fd, const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = write(fd, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    text += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Digits come out lowest first and are then reversed: 143 is collected as 3, 4, 1 and written as
// "143". The do loop gives "0" for zero.
void decimal(unsigned value, char* out) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value && n < 15);
  int i = 0;
  while (n > 0) out[i++] = digits[--n];
  out[i] = '\0';
}

// The JSON text of a signal's name, for every signal the handler serves.
struct SignalName {
  int sig;
  const char* text;
};
constexpr SignalName SIGNAL_NAMES[] = {
    {SIGTERM, "\"SIGTERM\""},     {SIGHUP, "\"SIGHUP\""},     {SIGINT, "\"SIGINT\""},
    {SIGQUIT, "\"SIGQUIT\""},     {SIGPIPE, "\"SIGPIPE\""},   {SIGXFSZ, "\"SIGXFSZ\""},
    {SIGXCPU, "\"SIGXCPU\""},     {SIGALRM, "\"SIGALRM\""},   {SIGUSR1, "\"SIGUSR1\""},
    {SIGUSR2, "\"SIGUSR2\""},     {SIGVTALRM, "\"SIGVTALRM\""}, {SIGPROF, "\"SIGPROF\""},
    {SIGIO, "\"SIGIO\""},         {SIGPWR, "\"SIGPWR\""},     {SIGSYS, "\"SIGSYS\""},
    {SIGTRAP, "\"SIGTRAP\""},     {SIGSTKFLT, "\"SIGSTKFLT\""}, {SIGSEGV, "\"SIGSEGV\""},
    {SIGABRT, "\"SIGABRT\""},     {SIGBUS, "\"SIGBUS\""},     {SIGFPE, "\"SIGFPE\""},
    {SIGILL, "\"SIGILL\""},
};

// Into out (at least 24 bytes): the name, a real-time signal as "SIGRTMIN+N".
void signal_text(int sig, char* out) {
  for (const SignalName& n : SIGNAL_NAMES)
    if (n.sig == sig) {
      std::strcpy(out, n.text);
      return;
    }
  // SIGRTMIN and SIGRTMAX may be values the C library works out at run time, so they are compared
  // here and not listed in the constant table.
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) {
    std::strcpy(out, "\"SIGRTMIN+");
    decimal(static_cast<unsigned>(sig - SIGRTMIN), out + std::strlen(out));
    std::strcat(out, "\"");
    return;
  }
  std::strcpy(out, "null");
}

// A list of parts as the items of an array named key ("  \"key\": [...]").
bool put_list(int fd, const char* key, const std::atomic<FileTexts*>& at, const char* after) {
  bool ok = put(fd, "  \"") && put(fd, key) && put(fd, "\": [");
  FileTexts* f = at.load();
  size_t n = f ? f->count.load() : 0;
  for (size_t i = 0; i < n && ok; ++i) {
    const char* text = f->items[i].load();
    ok = put(fd, i ? ",\n" : "\n") && put(fd, text ? text : "    null");
  }
  return ok && put(fd, n ? "\n  ]" : "]") && put(fd, after);
}

// The parts after the fields of the end; true when every byte was written.
bool put_parts(int fd) {
  bool ok = true;
  const char* head = report.head.load();
  if (head) ok = ok && put(fd, head);
  ok = ok && put_list(fd, "directories", report.dirs, ",\n");
  const char* middle = report.middle.load();
  if (middle) ok = ok && put(fd, middle);
  return ok && put_list(fd, "files", report.files, "\n}\n");
}

// A new file at the temporary name. Whatever another process put there is removed, never
// written through: a FIFO would block the way out, a hard link would give the report's
// bytes to another file.
int create_temp(const char* temp) {
  // The result is ignored: usually there is nothing to remove, and if the name is still taken the
  // exclusive open fails.
  unlinkat(report.dir_fd, temp, 0);
  return openat(report.dir_fd, temp, CREATE_FLAGS, 0644);
}

// Closing can report a late write error, so it counts before the rename. On any failure the
// temporary file is removed and the earlier report, if there is one, stays as it was.
bool finish_file(int fd, const char* temp, bool ok) {
  if (close(fd) != 0) ok = false;
  if (ok && renameat(report.dir_fd, temp, report.dir_fd, report.name) == 0) return true;
  unlinkat(report.dir_fd, temp, 0);
  return false;
}

}  // namespace

// Splits the path at its last slash: "/tmp/run.json" gives "/tmp" and "run.json", "/run.json"
// gives "/", and a bare name gives ".". State changes only after every check has passed, so a
// failed call leaves an earlier preparation in force.
bool report_prepare(const std::string& host_path, std::string* why) {
  size_t slash = host_path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : host_path.substr(0, slash);
  std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return *why = "not a file name", false;
  // The temporary name beside it: the file's name with the process number.
  std::string temp = "." + name + "." + std::to_string(getpid()) + ".tmp";
  std::string signal_temp = "." + name + "." + std::to_string(getpid()) + ".sig.tmp";
  // The signal's name is the longest of the three, so this one check covers all the buffers,
  // terminator included.
  if (signal_temp.size() >= NAME_SIZE) return *why = "the name is too long", false;
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return *why = std::strerror(errno), false;
  // The report is made beside the file and renamed over it: the directory must take new
  // entries even where the file itself could be written.
  if (faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    *why = std::strerror(errno);
    close(fd);
    return false;
  }
  if (report.dir_fd >= 0) close(report.dir_fd);
  report.dir_fd = fd;
  std::memcpy(report.name, name.c_str(), name.size() + 1);
  std::memcpy(report.temp, temp.c_str(), temp.size() + 1);
  std::memcpy(report.signal_temp, signal_temp.c_str(), signal_temp.size() + 1);
  report.pid = getpid();
  report.wanted = true;
  return true;
}

bool report_wanted() { return report.wanted; }

void report_reset() {
  // Cleared first, because the signal path tests it before it uses the descriptor and the parts.
  report.wanted = false;
  if (report.dir_fd >= 0) close(report.dir_fd);
  report.dir_fd = -1;
  report_truncate_files(0);
  report_truncate_dirs(0);
  delete[] report.head.exchange(nullptr);
  delete[] report.middle.exchange(nullptr);
  report.reason.clear();
  report.links = {};
  report.programs.clear();
}

void report_set_links(const RunReportLinks& links) { report.links = links; }

void report_note_head() {
  if (report.wanted && report.links.head) report.links.head();
}
void report_note_file(size_t index) {
  if (report.wanted && report.links.file) report.links.file(index);
}
void report_note_dir(size_t index) {
  if (report.wanted && report.links.dir) report.links.dir(index);
}
void report_note_all() {
  if (report.wanted && report.links.full) report.links.full();
}

void report_set_head(const std::string& text) { delete[] report.head.exchange(copy_text(text)); }

void report_set_middle(const std::string& text) { delete[] report.middle.exchange(copy_text(text)); }

void report_set_dir(size_t slot, const std::string& text) { list_set(report.dirs, slot, text); }
size_t report_dir_count() { return list_count(report.dirs); }
void report_truncate_dirs(size_t count) { list_truncate(report.dirs, count); }

void report_set_file(size_t slot, const std::string& text) { list_set(report.files, slot, text); }
size_t report_file_count() { return list_count(report.files); }
void report_truncate_files(size_t count) { list_truncate(report.files, count); }

void report_set_reason(const char* reason) {
  if (report.reason.empty()) report.reason = reason;
}

const std::vector<ProgramRun>& report_programs() { return report.programs; }

size_t report_program_start(const std::string& command, ProgramState state) {
  // The status stays 0 until report_program_end sets it, so it means something only in the ended
  // state.
  report.programs.push_back({command, state, 0});
  report_note_head();
  return report.programs.size() - 1;
}

void report_program_end(size_t index, int status) {
  // An index from before a report_reset may no longer exist.
  if (index >= report.programs.size()) return;
  report.programs[index].state = ProgramState::ended;
  report.programs[index].status = status;
  report_note_head();
}

bool report_write(int code, const std::vector<std::string>& messages, std::string* why) {
  if (!report.wanted) return true;
  report_note_all();
  // A reason set earlier wins over the code. Only the low byte of the code counts, as in a process
  // exit status: 256 is reported as 0, "finished".
  std::string reason = !report.reason.empty() ? report.reason
                       : code < 0             ? std::string("handed_over")
                                              : reason_by_code(code & 0xFF);
  std::string fields = "{\n  \"exit_code\": " + (code < 0 ? std::string("null") : std::to_string(code & 0xFF)) +
                       ",\n  \"reason\": " + quoted(reason) + ",\n  \"signal\": null,\n  \"messages\": [";
  for (size_t i = 0; i < messages.size(); ++i) {
    std::string m = messages[i];
    while (!m.empty() && m.back() == '\n') m.pop_back();
    fields += (i ? ",\n    " : "\n    ") + quoted(m);
  }
  fields += messages.empty() ? "],\n" : "\n  ],\n";
  int fd = create_temp(report.temp);
  if (fd < 0) return *why = std::strerror(errno), false;
  // A write that returns 0 sets no errno; with this cleared, the failure is then reported as EIO.
  errno = 0;
  bool ok = put(fd, fields.c_str()) && put_parts(fd);
  // Saved now, since the calls in finish_file may change errno.
  int err = errno;
  ok = finish_file(fd, report.temp, ok);
  if (!ok) return *why = std::strerror(err ? err : EIO), false;
  return true;
}

// Calls none of the links: the parts go out as they were last handed over, with no messages.
void report_write_on_signal(int sig) {
  // A child between fork and exec is not the installer. A report being written by
  // another way out is never finished: this one takes its place under its own name.
  if (!report.wanted || getpid() != report.pid) return;
  char code[16];
  // The shell's convention for a death by signal: SIGTERM, 15, gives 143.
  decimal(128u + static_cast<unsigned>(sig), code);
  char name[32];
  signal_text(sig, name);
  int fd = create_temp(report.signal_temp);
  if (fd < 0) return;
  bool ok = put(fd, "{\n  \"exit_code\": ") && put(fd, code) &&
            put(fd, ",\n  \"reason\": \"signal\",\n  \"signal\": ") && put(fd, name) &&
            put(fd, ",\n  \"messages\": [],\n") && put_parts(fd);
  finish_file(fd, report.signal_temp, ok);
  unlinkat(report.dir_fd, report.temp, 0);  // left by a way out this signal cut short
}
