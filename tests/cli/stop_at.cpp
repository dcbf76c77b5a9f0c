// Test helper, loaded with LD_PRELOAD: the process stops itself (SIGSTOP) right after its
// first write to a file in the directory $STOP_AT_WRITE_DIR, or its first read of a file
// in $STOP_AT_READ_DIR. A test then signals it at a known point (a file half-written, an
// input half-read) and continues it, however fast or busy the machine is.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool stopped = false;

// Whether descriptor fd is a file in the directory named by the variable.
bool in_dir(int fd, const char* variable) {
  const char* dir = std::getenv(variable);
  if (!dir || !*dir) return false;
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  size_t d = std::strlen(dir);
  if (n <= static_cast<ssize_t>(d)) return false;
  target[n] = 0;
  return std::strncmp(target, dir, d) == 0 && target[d] == '/';
}

void stop_if(bool hit) {
  if (stopped || !hit) return;
  stopped = true;
  raise(SIGSTOP);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static Write real = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  ssize_t r = real(fd, buf, n);
  if (r > 0) stop_if(in_dir(fd, "STOP_AT_WRITE_DIR"));
  return r;
}

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  using Read = ssize_t (*)(int, void*, size_t);
  static Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  ssize_t r = real(fd, buf, n);
  if (r > 0) stop_if(in_dir(fd, "STOP_AT_READ_DIR"));
  return r;
}
