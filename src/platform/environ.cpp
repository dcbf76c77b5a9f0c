// The DOS environment, version, memory and the host's date and time.
//
// The environment is the emulated machine's own: COMSPEC, PATH and PROMPT as a DOS 6.22
// boot leaves them, then the --env strings. The host environment is not imported.
#include <sys/time.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/config.h"
#include "platform/dos.h"
#include "platform/drivemap.h"
#include "platform/names.h"
#include "platform/state.h"

using namespace platform;

// This file's part of the DOS state.
static EnvState& env_state = dos.env;

static size_t find_var(const std::string& name) {
  std::string u = dos_upper(name);
  for (size_t i = 0; i < env_state.strings.size(); ++i) {
    const std::string& s = env_state.strings[i];
    size_t eq = s.find('=');
    if (dos_upper(s.substr(0, eq)) == u) return i;
  }
  return std::string::npos;
}

static void put(const std::string& name, const std::string& value) {
  size_t i = find_var(name);
  std::string s = name + "=" + value;
  if (i == std::string::npos)
    env_state.strings.push_back(s);
  else
    env_state.strings[i] = s;
}

void env_reset() {
  env_state.strings.clear();
  std::string boot(1, char('A' + dos.drive_map.boot));
  put("COMSPEC", boot + ":\\COMMAND.COM");
  put("PATH", boot + ":\\DOS");
  put("PROMPT", "$p$g");
  for (const std::string& s : host_config.env) {
    size_t eq = s.find('=');
    put(s.substr(0, eq), eq == std::string::npos ? "" : s.substr(eq + 1));
  }
}

const char* dos_getenv(const char* name) {
  size_t i = find_var(name);
  if (i == std::string::npos) return nullptr;
  return env_state.strings[i].c_str() + env_state.strings[i].find('=') + 1;
}

int dos_setenv(const char* name, const char* value) {
  if (!name || !*name || std::strchr(name, '=')) return dos_fail(DOSERR_BAD_FUNCTION);
  if (!value) {
    size_t i = find_var(name);
    if (i != std::string::npos) env_state.strings.erase(env_state.strings.begin() + long(i));
    return 0;
  }
  put(dos_upper(name), value);
  return 0;
}

const char* dos_environ(int index) {
  if (index < 0 || size_t(index) >= env_state.strings.size()) return nullptr;
  return env_state.strings[size_t(index)].c_str();
}

void dos_version(int* major, int* minor) {
  *major = 6;
  *minor = 22;
}

// 640 KB machine with DOS and the installer loaded: 512 KB left in one block.
uint32_t dos_largest_block() { return 0x8000; }

void dos_get_date(int* year, int* month, int* day, int* weekday) {
  time_t now = time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  *year = tm.tm_year + 1900;
  *month = tm.tm_mon + 1;
  *day = tm.tm_mday;
  *weekday = tm.tm_wday;
}

void dos_get_time(int* hour, int* minute, int* second, int* hundredths) {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  struct tm tm {};
  localtime_r(&tv.tv_sec, &tm);
  *hour = tm.tm_hour;
  *minute = tm.tm_min;
  *second = tm.tm_sec;
  *hundredths = int(tv.tv_usec / 10000);
}
