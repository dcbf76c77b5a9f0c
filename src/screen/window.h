// Text screen, windows and the screen-save stack.
//
// Owns the 80x25 text buffer of the platform: video detection and presentation
// (colour, black-and-white, monochrome), the current attribute, a viewport with a
// terminal-style cursor, framed and shadowed message windows that size themselves
// around their lines, and a stack of saved screen regions. Coordinates are absolute
// rows 0..24 and columns 0..79.
#pragma once
#include <cstdint>

// Window handles. console_window prints at the cursor; the seven message windows are
// created by vinit in this order.
enum : int {
  console_window = 0,
  err_window = 1,
  key_window = 2,
  check_window = 3,
  warn_window = 4,
  esc_window = 5,
  input_window = 6,
  disk_window = 7,
};
constexpr int WINDOW_SLOTS = 10;
constexpr int WINDOW_MAX_LINES = 25;   // line copies a window can hold
constexpr int WINDOW_SHOW_LINES = 21;  // more than this cannot be put on screen

// Window flag bits.
enum : uint8_t { WIN_COLLECT = 0x01, WIN_OPEN = 0x02, WIN_SHADOW = 0x10 };

constexpr uint16_t CURSOR_HIDDEN = 0xAAAA;
constexpr int BORDER_SINGLE = 0, BORDER_DOUBLE = 1, BORDER_DOUBLE_TB = 2,
              BORDER_DOUBLE_SIDES = 3, BORDER_BLOCK = 4, BORDER_SHADOW = 5, BORDER_NONE = 6;

struct Window {
  uint16_t top, left, bottom, right;  // interior rectangle
  int16_t centre_row, centre_col;     // centre of an auto-sized window
  int16_t cursor_row, cursor_col;     // the window's own cursor (absolute)
  uint8_t flags;                      // WIN_COLLECT, WIN_OPEN, WIN_SHADOW
  uint8_t attr;                       // frame, title and text colour
  uint16_t cursor_shape;              // while open; CURSOR_HIDDEN hides it
  uint16_t border;                    // 0..5, BORDER_NONE for no frame
  uint8_t line_count;
  char* title;                        // owned copy, nullptr for none
  char* lines[WINDOW_MAX_LINES];      // owned copies
};

struct VideoInfo {
  uint8_t startup_mode;       // BIOS video mode at start
  uint8_t text_mode;          // text mode the program uses
  uint8_t startup_attr;       // attribute under the cursor at start
  uint16_t startup_shape;     // cursor shape at start
  uint16_t startup_end_line;  // its end line
  char adapter;               // 'M', 'C', 'E', 'V'
  char monitor;               // 'M', 'C', 'H'
  uint8_t graphics_mode;      // 0, 6, 13, 14, 15, 16, 18
  uint16_t memory_kb;         // 4, 16, 64, 128, 192, 256
  bool forced;                // monochrome or black-and-white presentation
};
const VideoInfo& video_info();

// Start and end.
void video_detect();
void vinit(const char* arg);  // arg: the only command-line argument, or nullptr
void restore_screen();
// Puts the screen layer back as at the start of the process (not started, no windows,
// nothing saved, no key pending, the field in insert mode, no check marks, the system's
// handlers not kept). Window lines, saved regions and buffers are dropped, not freed
// (the memory service keeps its blocks and may have released them already).
void screen_reset();
[[noreturn]] void fatal_text(const char* message);

// Windows.
int set_window(int centre_row, int centre_col, uint8_t attr, int border, bool shadow,
               const char* title);
int put_window(int handle);
void clear_window(int handle);
const Window& window_record(int handle);  // the record of a slot, for reading
// A window shown with the lines it holds (they stay for the next time), and taken down
// again with the screen under it restored.
void open_window(int handle);
void close_window(int handle);
void set_window_centre(int handle, int row, int col);
int window_centre_row(int handle);
int window_centre_col(int handle);
void set_window_cursor(int handle, int row, int col);

// Attribute and viewport.
uint8_t set_attr(uint8_t attr);  // returns the previous attribute
uint8_t get_attr();
int set_viewport(int top, int left, int bottom, int right);  // 1, or 0 when refused
void get_viewport(int* top, int* left, int* bottom, int* right);
void clear_viewport();
void clear_rect(int top, int left, int bottom, int right);
void scroll_up(int lines, int top, int left, int bottom, int right);

// Cursor.
void set_cursor(int row, int col);
void get_cursor(int* row, int* col);
uint16_t get_cursor_shape();
void set_cursor_shape(uint16_t shape);
void hide_cursor();
void block_cursor();
void underline_cursor();

// Writing.
int write_at(int row, int col, const char* text, uint8_t attr);  // column after the text
void put_char_at(int row, int col, uint8_t ch, uint8_t attr);
void tty_putc(uint8_t ch);
void tty_puts(const char* text);
void draw_box(int top, int left, int bottom, int right, int border, uint8_t attr);

// Screen-save stack (at most 11 entries).
int scr_push(int top, int left, int bottom, int right);  // 1, or 0 with scr_push_failure()
void scr_pop();
const char* scr_push_failure();  // failure text of the last failed scr_push
int scr_depth();                 // entries on the stack
