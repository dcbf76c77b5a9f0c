// Progress lines of the install engine.
#include "engine/progress.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/memory.h"
#include "engine/plan.h"
#include "screen/prompt.h"
#include "screen/window.h"
#include "script/store.h"

namespace {

constexpr unsigned PROGRESS_LINE_SIZE = 256;

struct ProgressState {
  char* line = nullptr;  // tag "display_copy_progress", from the first line on
};

ProgressState progress;

}  // namespace

void align_progress(char* line, unsigned size) {
  size_t length = std::strlen(line);
  const char* colon = static_cast<const char*>(std::memchr(line, ':', length < 14 ? length : 14));
  if (!colon) return;
  size_t pad = PROGRESS_COLON_COLUMN - static_cast<size_t>(colon - line);
  if (length + pad >= size) length = size - 1 - pad;  // the end of an over-long line drops off
  std::memmove(line + pad, line, length);
  std::memset(line, ' ', pad);
  line[length + pad] = '\0';
}

void display_copy_progress(InstallContext* context, const char* format, ...) {
  if (!format) {
    if (progress.line) EMemFree(&progress.line);
    return;
  }
  if (context && (context->flags & PROJECT_TERSE)) return;
  if (!progress.line) EMemCalloc(&progress.line, PROGRESS_LINE_SIZE, 1, "display_copy_progress");
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(progress.line, PROGRESS_LINE_SIZE, format, ap);
  va_end(ap);
  if (n < 0) progress.line[0] = '\0';
  align_progress(progress.line, PROGRESS_LINE_SIZE);
  tty_puts(progress.line);
  tty_puts("\n");  // the text output follows each line feed with a carriage return
}

void installing_notice(InstallContext* context, const TerseNotice& terse) {
  if (context->flags & PROJECT_TERSE) {
    clear_viewport();
    int column = write_at(10, 17, terse.first, terse.first_attr);
    if (terse.second_column >= 0) column = terse.second_column;
    write_at(10, column, terse.second, terse.second_attr);
    set_cursor(2, 1);
    hide_cursor();
    return;
  }
  Variable* name = context_var(context, &InstallContext::name_var, "@NAME");
  wputs(console_window, "\nInstalliere %s - Bitte warte . . .\n", name->text ? name->text : "");
}
