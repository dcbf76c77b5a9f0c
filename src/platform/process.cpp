// Host programs: the host path of a DOS path, replacing the installer with a program,
// and running one and waiting for it.
//
// A child gets the host environment with the DOS environment laid over it (except
// PATH and COMSPEC, which name DOS places) and starts in the host directory of the
// current DOS directory.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/config.h"
#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/names.h"
#include "platform/report.h"
#include "platform/state.h"
#include "platform/terminal.h"

using namespace platform;

extern char** environ;

std::string dos_host_path(const char* dos_path) {
  uint16_t saved = dos_last_error();
  CriticalHandler handler = dos_get_critical_handler();
  dos_set_critical_handler(nullptr);  // a question, not a disk access
  DosPath p;
  int rc = resolve_path(dos_path, &p, false);
  dos_set_critical_handler(handler);
  dos_set_last_error(saved);
  // A blocked entry (a link out of the drive, a device) has no host path to hand out.
  if (rc || p.blocked || (!p.exists && !p.valid)) return "";
  return p.exists ? p.target : p.host();
}

bool dos_same_file(const char* a, const char* b) {
  std::string ha = dos_host_path(a), hb = dos_host_path(b);
  struct stat sa {}, sb {};
  if (ha.empty() || hb.empty() || stat(ha.c_str(), &sa) != 0 || stat(hb.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool dos_exec_allowed() { return !host_config.no_exec; }

// Words of a command tail; double quotes group words with blanks.
static std::vector<std::string> split_args(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  bool in_word = false, quoted = false;
  for (char c : s) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) out.push_back(cur);
      cur.clear();
      in_word = false;
    } else {
      cur += c;
      in_word = true;
    }
  }
  if (in_word) out.push_back(cur);
  return out;
}

static std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.push_back(*e);
  for (int i = 0; const char* s = dos_environ(i); ++i) {
    std::string str = s;
    std::string name = dos_upper(str.substr(0, str.find('=')));
    if (name == "PATH" || name == "COMSPEC") continue;
    bool replaced = false;
    for (std::string& h : env)
      if (h.compare(0, name.size() + 1, name + "=") == 0) {
        h = str;
        replaced = true;
      }
    if (!replaced) env.push_back(str);
  }
  return env;
}

static std::vector<char*> pointers(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (std::string& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

static void enter_current_dir() {
  std::string dir = dos_host_path(".");
  if (!dir.empty() && chdir(dir.c_str()) != 0) { /* stay where the installer runs */ }
}

static int check_program(const std::string& program) {
  if (access(program.c_str(), X_OK) == 0) return 0;
  return dos_fail(errno == ENOENT ? DOSERR_FILE_NOT_FOUND : DOSERR_ACCESS_DENIED);
}

// Headless, a program the installer starts reads nothing of the installer's own input.
static void empty_stdin() {
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0 && null_fd != 0) {
    dup2(null_fd, 0);
    close(null_fd);
  }
}

// A command as the report names it.
static std::string command_text(const std::string& program, const std::string& arguments) {
  return arguments.empty() ? program : program + " " + arguments;
}

// A file the kernel can start in place of this process: a binary, or a script whose
// interpreter line names a program that is startable itself (as the kernel reads the
// line: up to its end, the name up to a blank; a DOS line end leaves a carriage return
// in the name, which no interpreter has). Checked before the run is ended, so that a
// file that cannot be started leaves the installer running. dir: where the program
// will run, for an interpreter named by a relative path.
namespace {

ElfKind elf_kind(const char* head) {
  ElfKind k;
  k.elf_class = static_cast<unsigned char>(head[EI_CLASS]);
  k.data = static_cast<unsigned char>(head[EI_DATA]);
  std::memcpy(&k.machine, head + offsetof(Elf64_Ehdr, e_machine), sizeof k.machine);
  return k;
}

// This program's own kind, which a program it hands the process to must share.
const ElfKind& own_elf_kind() {
  if (!dos.own_kind_known) {
    char head[EI_NIDENT + 4] = {};
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
    if (fd >= 0) close(fd);
    dos.own_kind = ok ? elf_kind(head) : ElfKind{};
    dos.own_kind_known = true;
  }
  return dos.own_kind;
}

// An ELF program runs here when it is of this machine's kind and its loader, if it names
// one, is there. (e_machine lies at the same place in both classes.)
template <class Ehdr, class Phdr>
bool elf_loader_present(int fd, const Ehdr& eh) {
  if (eh.e_phentsize != sizeof(Phdr) || eh.e_phnum > 256) return false;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Phdr ph{};
    if (pread(fd, &ph, sizeof ph, off_t(eh.e_phoff + i * sizeof ph)) != ssize_t(sizeof ph)) return false;
    if (ph.p_type != PT_INTERP) continue;
    if (ph.p_filesz == 0 || ph.p_filesz > 4096) return false;
    std::string loader(size_t(ph.p_filesz), '\0');
    if (pread(fd, loader.data(), loader.size(), off_t(ph.p_offset)) != ssize_t(loader.size())) return false;
    loader.resize(std::strlen(loader.c_str()));
    return !loader.empty() && access(loader.c_str(), R_OK) == 0;
  }
  return true;  // static: no loader needed
}

bool elf_runs_here(int fd, const char* head, ssize_t n) {
  if (n < ssize_t(sizeof(Elf64_Ehdr)) || !(elf_kind(head) == own_elf_kind())) return false;
  if (head[EI_CLASS] == ELFCLASS64) {
    Elf64_Ehdr eh;
    std::memcpy(&eh, head, sizeof eh);
    return elf_loader_present<Elf64_Ehdr, Elf64_Phdr>(fd, eh);
  }
  Elf32_Ehdr eh;
  std::memcpy(&eh, head, sizeof eh);
  return elf_loader_present<Elf32_Ehdr, Elf32_Phdr>(fd, eh);
}

}  // namespace

static bool startable(const std::string& program, const std::string& dir, int depth = 0) {
  int fd = open(program.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char head[256] = {};
  ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? pread(fd, head, sizeof head - 1, 0) : -1;
  if (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) {
    bool runs = elf_runs_here(fd, head, n);
    close(fd);
    return runs;
  }
  close(fd);
  if (n < 2 || std::memcmp(head, "#!", 2) != 0 || depth >= 4) return false;
  std::string line(head + 2, static_cast<size_t>(n) - 2);
  line = line.substr(0, line.find_first_of(std::string("\n\0", 2)));
  size_t from = line.find_first_not_of(" \t");
  if (from == std::string::npos) return false;
  std::string interpreter = line.substr(from, line.find_first_of(" \t", from) - from);
  if (interpreter[0] != '/') interpreter = (dir.empty() ? "." : dir) + "/" + interpreter;
  return access(interpreter.c_str(), X_OK) == 0 && startable(interpreter, dir, depth + 1);
}

int dos_exec(const std::string& host_program, const std::string& arguments) {
  std::string command = command_text(host_program, arguments);
  std::string dir = dos_host_path(".");
  int refused = host_config.no_exec || host_program.empty() ? dos_fail(DOSERR_FILE_NOT_FOUND)
                : check_program(host_program)               ? -1
                : !startable(host_program, dir)             ? dos_fail(DOSERR_BAD_FORMAT)
                                                            : 0;
  if (refused) {
    report_program_end(report_program_start(command), -1);
    return refused;
  }
  std::vector<std::string> args = split_args(arguments);
  args.insert(args.begin(), host_program);
  std::vector<std::string> env = child_environment();
  std::vector<char*> argv = pointers(args), envp = pointers(env);
  // The program does not come back: the run ends here as on every other way out, and
  // the report tells the program it was handed to.
  report_program_start(command, ProgramState::handed_over);
  if (!dos_leave_for_exec()) return dos_fail(DOSERR_FILE_NOT_FOUND);  // already on the way out
  if (!dir.empty() && chdir(dir.c_str()) != 0) { /* stay where the installer runs */ }
  if (!tty_interactive()) empty_stdin();
  execve(host_program.c_str(), argv.data(), envp.data());
  // Too late to go back to the script: the run has ended.
  dos_host_error("cannot start " + host_program + ": " + strerror(errno));
  _exit(1);
}

// Runs args[0] (a host path) with args and waits. The terminal is put away meanwhile;
// without a terminal the child's standard input is empty and its output is ours.
static int run_child(std::vector<std::string> args) {
  std::vector<std::string> env = child_environment();
  std::vector<char*> argv = pointers(args), envp = pointers(env);
  int pipefd[2];  // reports a failed exec back to the parent
  if (pipe2(pipefd, O_CLOEXEC) != 0) return dos_fail(DOSERR_NO_MEMORY);
  bool empty_input = !tty_interactive();
  fflush(nullptr);
  tty_suspend();
  pid_t pid = fork();
  if (pid == 0) {
    close(pipefd[0]);
    if (empty_input) empty_stdin();
    enter_current_dir();
    execve(argv[0], argv.data(), envp.data());
    int err = errno;
    if (write(pipefd[1], &err, sizeof err) < 0) { /* the parent sees a closed pipe */ }
    _exit(127);
  }
  close(pipefd[1]);
  if (pid < 0) {
    close(pipefd[0]);
    tty_resume();
    return dos_fail(DOSERR_NO_MEMORY);
  }
  int err = 0;
  ssize_t n;
  do n = read(pipefd[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  close(pipefd[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  names_forget();  // the child may have changed any directory, within a clock tick too
  files_drop_read_ahead();
  tty_resume();
  if (n == ssize_t(sizeof err)) return dos_fail(dos_error_from_errno(err));
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

static int spawn(const std::string& host_program, const std::string& arguments, bool through_shell) {
  if (host_config.no_exec) return dos_fail(DOSERR_FILE_NOT_FOUND);
  std::vector<std::string> args;
  if (through_shell) {
    args = {"/bin/sh", "-c", arguments.empty() ? host_program : host_program + " " + arguments};
  } else {
    if (check_program(host_program)) return -1;
    args = split_args(arguments);
    args.insert(args.begin(), host_program);
  }
  return run_child(std::move(args));
}

int dos_spawn(const std::string& host_program, const std::string& arguments, bool through_shell) {
  size_t entry = report_program_start(command_text(host_program, arguments));
  int status = spawn(host_program, arguments, through_shell);
  report_program_end(entry, status);
  return status;
}

int dos_system(const char* command) {
  size_t entry = report_program_start(command ? command : "");
  int status = host_config.no_exec ? dos_fail(DOSERR_FILE_NOT_FOUND)
                                   : run_child({"/bin/sh", "-c", command ? command : ""});
  report_program_end(entry, status);
  return status;
}

// The host path of a DOS path when it names a file the host may execute.
static std::string executable_at(const std::string& dos_path) {
  std::string host = dos_host_path(dos_path.c_str());
  struct stat st {};
  if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  return access(host.c_str(), X_OK) == 0 ? host : "";
}

// The name as written, or with the extensions DOS tries when it has none.
static std::string executable_named(const std::string& dos_path) {
  size_t last = dos_path.find_last_of("\\:");
  bool has_ext = dos_path.find('.', last == std::string::npos ? 0 : last + 1) != std::string::npos;
  std::string found = executable_at(dos_path);
  if (!found.empty() || has_ext) return found;
  for (const char* ext : {".COM", ".EXE", ".BAT"}) {
    found = executable_at(dos_path + ext);
    if (!found.empty()) return found;
  }
  return "";
}

std::string dos_find_program(const char* name) {
  std::string word = name ? name : "";
  if (word.empty() || word.size() > 259) return "";
  std::string found = executable_named(word);
  if (!found.empty()) return found;
  // Only a bare name is looked up along the paths.
  if (word.find_first_of("\\/:") != std::string::npos) return "";
  if (const char* dos_path = dos_getenv("PATH")) {
    std::string list = dos_path;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      std::string dir = list.substr(start, end - start);
      start = end + 1;
      if (dir.empty()) continue;
      if (dir.back() != '\\') dir += '\\';
      found = executable_named(dir + word);
      if (!found.empty()) return found;
    }
  }
  const char* host_path = std::getenv("PATH");
  std::string list = host_path ? host_path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    start = end + 1;
    if (dir.empty() || dir[0] != '/') continue;  // the installer's own directory is no place
    std::string candidate = dir + "/" + word;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

static int spawn_words(const std::vector<std::string>& words) {
  if (host_config.no_exec || words.empty()) return dos_fail(DOSERR_FILE_NOT_FOUND);
  std::string program = dos_find_program(words[0].c_str());
  if (program.empty()) return dos_fail(DOSERR_FILE_NOT_FOUND);
  std::vector<std::string> args = words;
  args[0] = program;
  return run_child(std::move(args));
}

int dos_spawn_words(const std::vector<std::string>& words) {
  std::string command;
  for (const std::string& w : words) command += (command.empty() ? "" : " ") + w;
  size_t entry = report_program_start(command);
  int status = spawn_words(words);
  report_program_end(entry, status);
  return status;
}
