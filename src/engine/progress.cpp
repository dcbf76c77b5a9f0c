// Progress lines of the install engine.
#include "engine/progress.h"
#include "engine/state.h"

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


// Formats a progress line into out (size bytes, cut to fit). The lines are text with
// "%s" and "%c" only, two for each file installed: those are put together here; any
// other format goes to vsnprintf. Returns false when it did not format.
bool format_plain(char* out, size_t size, const char* format, va_list ap) {
  for (const char* f = format; (f = std::strchr(f, '%')); f += 2)
    if (f[1] != 's' && f[1] != 'c') return false;
  size_t used = 0;
  auto put = [&](const char* text, size_t n) {
    if (n > size - 1 - used) n = size - 1 - used;
    std::memcpy(out + used, text, n);
    used += n;
  };
  for (const char* f = format; *f;) {
    const char* percent = std::strchr(f, '%');
    if (!percent) {
      put(f, std::strlen(f));
      break;
    }
    put(f, static_cast<size_t>(percent - f));
    if (percent[1] == 's') {
      const char* text = va_arg(ap, const char*);
      if (!text) text = "(null)";
      put(text, std::strlen(text));
    } else {
      char c = static_cast<char>(va_arg(ap, int));
      put(&c, 1);
    }
    f = percent + 2;
  }
  out[used] = '\0';
  return true;
}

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
  ProgressState& progress = engine.progress;
  if (!format) {
    if (progress.line) EMemFree(&progress.line);
    return;
  }
  if (context && (context->flags & PROJECT_TERSE)) return;
  if (!progress.line) EMemCalloc(&progress.line, PROGRESS_LINE_SIZE, 1, "display_copy_progress");
  va_list ap;
  va_start(ap, format);
  va_list again;
  va_copy(again, ap);
  if (!format_plain(progress.line, PROGRESS_LINE_SIZE, format, ap) &&
      std::vsnprintf(progress.line, PROGRESS_LINE_SIZE, format, again) < 0)
    progress.line[0] = '\0';
  va_end(again);
  va_end(ap);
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
