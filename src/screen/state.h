// The state of the screen layer, owned here: the windows, the attribute and viewport,
// the video presentation and the screen-save stack; the keyboard reader's pending scan
// code and the bells; the input field's mode; the menu's check set; the hidden text;
// the Ctrl-C and critical-error handlers kept aside; what the prompts hand over while
// the reports are taken over. One object for the run; other folders reach it through
// the functions of screen/*.h.
#pragma once
#include <cstdint>
#include <string>

#include "platform/bios.h"
#include "platform/dos.h"
#include "screen/window.h"

constexpr int SAVE_LIMIT = 11;      // real saves on the stack
constexpr int SAVE_CAPACITY = 24;   // including the markers of unsaved error windows

struct ScreenSave {
  int vp_top, vp_left, vp_bottom, vp_right;
  int top, left, bottom, right;  // region copied out
  int cursor_row, cursor_col;
  uint16_t cursor_shape;
  uint8_t attr;
  TextCell* cells;  // nullptr: marker of a window drawn without a save
  int dialog_top, dialog_bottom;  // rows of the dialog drawn over the saved region
};

struct PromptState {
  uint8_t pending_scan = 0;  // second half of an extended key
  unsigned bells = 0;
  // While the reports are taken over (the script check), a message window's text is
  // collected, and a prompt hands it over as a report instead of waiting for a key.
  std::string caught_text;
  const char* abort_failure_text = nullptr;  // see abort_is_failure
};

struct FieldState {
  bool insert = true;  // kept from one field to the next
};

struct MenuState {
  uint8_t* checks = nullptr;  // CHECK_ITEMS bits, allocated on first use
};

struct KickState {
  bool running = false;
  char* line = nullptr;  // one line of the hidden text, allocated on first use
};

struct BreakHandlerState {
  // Handlers of the system, kept while ours are installed.
  BreakHandler saved_break = nullptr;
  CriticalHandler saved_critical = nullptr;
  bool installed = false;
};

struct ScreenState {
  bool started = false;
  Window* windows = nullptr;  // WINDOW_SLOTS records
  int window_count = 0;
  uint8_t attr = 0x0F;
  int vp_top = 0, vp_left = 0, vp_bottom = 24, vp_right = 79;
  int limit_bottom = 24, limit_right = 79;
  bool retrace_wait = false;
  uint16_t segment = 0xB800;
  VideoInfo video{};
  ScreenSave saves[SAVE_CAPACITY] = {};
  int save_count = 0;   // entries, markers included
  int real_saves = 0;   // entries with cells
  const char* failure = "";
  bool fatal_reporting = false;  // fatal_text is showing its report: a second one ends at once

  PromptState prompt;
  FieldState field;
  MenuState menu;
  KickState kick;
  BreakHandlerState handlers;
};
extern ScreenState screen_state;

// The record of a window slot for this folder's changes; a bad handle is fatal.
Window& window_slot(int handle);
