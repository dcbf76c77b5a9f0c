// Reports: fatal messages, syntax errors, notices, DOS error texts and the critical-error
// handler.
#pragma once
#include <cstdint>

[[noreturn]] void fatal_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void syntax_unexpected(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void syntax_expected(const char* format, ...) __attribute__((format(printf, 1, 2)));
void notice_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_error(const char* text);

// Text of the last failed DOS call or critical error (nullptr when none); *retry tells
// whether asking the user to retry makes sense. Resets the last error.
const char* dos_error_text(int* retry = nullptr);

// The critical-error record, filled by critical_error_handler.
struct CriticalRecord {
  uint16_t device_word;  // high byte DOS flags (bit 15: not a disk), low byte drive (0 = A)
  uint8_t code;          // critical-error code 0 to 12
  bool flag;             // set by the handler, cleared by dos_error_text
};
extern CriticalRecord critical_record;
void critical_error_handler(uint16_t device_word, uint8_t code);

// Library error number (the C library's errno analogue); 0 when none.
extern int library_errno;
