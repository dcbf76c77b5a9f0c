// Shared fixture of the screen tests: a fresh colour VGA screen, a key queue and
// readers of the text buffer.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/script_env.h"
#include "platform/bios.h"
#include "platform/terminal.h"
#include "screen/prompt.h"
#include "screen/state.h"  // window_slot: cases that mark a window open by hand
#include "screen/window.h"

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(script_env::start_screen("")); }

  // Replaces the queued keys (key notation of --keys).
  static void keys(const std::string& text) { script_env::load_keys(text); }

  // For death tests: the messages of an ending program reach stderr as in the program.
  static void report_exit_messages() { std::atexit(console_at_exit); }

  // For runs that go on until the keys are gone: the probe looks at the screen as the
  // run ended and returns what it found wrong ("" when nothing); probe_ended runs it.
  std::function<std::string()> probe;
  std::string probe_ended() { return probe ? probe() : "no probe was set"; }

  static const TextCell& at(int row, int col) {
    return bios_text_buffer()[row * SCREEN_COLS + col];
  }
  // Characters of a row from col, n cells.
  static std::string text(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; c++) s += static_cast<char>(at(row, c).ch);
    return s;
  }
  static std::string row(int r) { return text(r, 0, SCREEN_COLS); }
  static std::string snapshot() {
    const TextCell* b = bios_text_buffer();
    std::string s;
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; i++) {
      s += static_cast<char>(b[i].ch);
      s += static_cast<char>(b[i].attr);
    }
    return s;
  }
  // Fills the screen with a pattern, so that a restore can be told from a clear.
  static void pattern() {
    TextCell* b = bios_text_buffer();
    for (int i = 0; i < SCREEN_ROWS * SCREEN_COLS; i++)
      b[i] = {static_cast<uint8_t>('a' + i % 26), static_cast<uint8_t>(i % 7 + 1)};
  }
  static void close(int handle) { close_window(handle); }
};
