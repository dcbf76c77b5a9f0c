// Host commands and programs, the ends of the installation and environment strings.
#include "builtins/process.h"
#include "builtins/state.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/memory.h"
#include "base/reports.h"
#include "platform/dos.h"
#include "platform/report.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/locator.h"


namespace {

// Runs a child with the script suspended: closed, its place (and, when the locator
// keeps it, the screen) saved, reopened and repositioned afterwards.
template <typename Run>
int32_t run_suspended(InstallContext* context, Run run) {
  int handle = reader_handle();
  int h = handle;
  suspend_script(&h);
  int status = run();
  resume_script(context, &h);
  // The callers keep the script's handle; DOS hands out the lowest free handle, so the
  // reopened script has its old number again.
  if (h != handle) fatal_message("Kann die Skript Datei \"DORVANT.DAT\" nicht wieder \x94" "ffnen.");
  return status;
}

std::string upper(const char* s) { return dos_upper(s ? s : ""); }

}  // namespace

uint32_t env_pool_fill() { return builtins.env_pool.fill; }

void system_handler(InstallContext* context, Variable* self) {
  char* command = nullptr;
  int c = peek_next();
  if (c == '(') {
    uint16_t a = 0, b = 0;
    int32_t l = 0;
    int count = parse_args(context,
                           {arg_optional(), arg_string(&command), arg_word(&a), arg_long(&l), arg_word(&b)});
    if (count == 0) return;
  } else if (c == '"') {
    skip_blanks();
    command = get_str(context, 1);
  } else {
    return;  // neither an argument list nor a command: nothing happens
  }
  std::string text = command ? command : "";
  if (command) EMemFree(&command);
  int status = run_suspended(context, [&] { return dos_system(text.c_str()); });
  self->value = static_cast<int16_t>(static_cast<uint16_t>(status));
}

void spawn_handler(InstallContext* context, Variable* self) {
  char* line = nullptr;
  uint16_t a = 0, b = 0;
  int32_t l = 0;
  int count = parse_args(context,
                         {arg_optional(), arg_string(&line), arg_word(&a), arg_long(&l), arg_word(&b)});
  if (count == 0) return;
  std::vector<std::string> words;
  for (const char* p = line ? line : ""; *p && words.size() < SPAWN_WORDS_MAX;) {
    while (*p && is_blank(static_cast<unsigned char>(*p))) ++p;
    const char* start = p;
    while (*p && !is_blank(static_cast<unsigned char>(*p))) ++p;
    if (p > start) words.emplace_back(start, p);
  }
  if (line) EMemFree(&line);
  int status = run_suspended(context, [&] { return words.empty() ? -1 : dos_spawn_words(words); });
  self->value = status;
}

void returnvalue_handler(InstallContext* context, Variable*) {
  int32_t n = 0;
  parse_args(context, {arg_long(&n)});
  exit_set_code(static_cast<int16_t>(static_cast<uint16_t>(n)));
}

// Not the orderly end: the exit code of @RETURNVALUE is not used.
void exit_handler(InstallContext*, Variable*) { dos_exit(255); }

void reboot_handler(InstallContext* context, Variable*) {
  char* message = nullptr;
  uint16_t warm = 0x1234;
  parse_args(context, {arg_optional(), arg_string(&message), arg_word(&warm)});
  std::string text = message ? message : "DORVANT wird nun dein System neu booten.";
  if (message) EMemFree(&message);
  if (!text.empty()) {
    wputs(err_window, "%s", text.c_str());
    wputs(err_window);
    wputs(err_window, "Dr\x81" "cke ESC um zur\x81" "ck zu DOS zu kommen.");
    wputs(err_window, "Beliebige Taste dr\x81" "cken, um das System neu zu booten.");
    wait_any_key(err_window);  // Esc ends the installation
  }
  dos_exit_message("dorvant: the installation asked for a restart");
  report_set_reason("restart");
  program_exit();
}

void setenv_handler(InstallContext* context, Variable*) {
  char* name = nullptr;
  char* value = nullptr;
  parse_args(context, {arg_string(&name), arg_optional(), arg_string(&value)});
  std::string n = upper(name);
  std::string v = value ? value : "";
  if (name) EMemFree(&name);
  if (value) EMemFree(&value);
  uint32_t need = static_cast<uint32_t>(n.size() + 1 + v.size() + 1);
  if (need > ENV_POOL_SIZE - builtins.env_pool.fill)
    fatal_message("Maximum total length of all @PutEnv() strings must be\nless than %d bytes",
                  static_cast<int>(ENV_POOL_SIZE));
  // An empty value takes the name out of the environment, as the run-time library's
  // putenv does with "NAME=".
  if (dos_setenv(n.c_str(), v.empty() ? nullptr : v.c_str()) == 0) builtins.env_pool.fill += need;
}

void getenv_handler(InstallContext* context, Variable* self) {
  char* name = parse_string_arg(context);
  std::string n = upper(name).substr(0, 300);
  if (name) EMemFree(&name);
  const char* value = n.empty() ? nullptr : dos_getenv(n.c_str());
  var_set_text(self, value ? value : "");
}
