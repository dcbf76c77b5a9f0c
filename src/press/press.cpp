// press: initialise, release and expand; the raw input with its block-CRC check and
// stripping, the fragment change of split files, and the unwind from a failed read back
// to press.
#include "press/press.h"

#include <csetjmp>
#include <cstring>

#include "base/memory.h"
#include "press/crc.h"
#include "press/huf.h"
#include "press/pressio.h"
#include "press/rawin.h"

RawIn raw_in;

namespace {

struct PressState {
  uint8_t* in_buf;     // raw input buffer
  uint8_t* pack_buf;   // reserved for compression
  uint8_t* out_buf;    // output chunk, also the decoder's window
  uint32_t buf_size;   // size of in_buf and pack_buf
  PressMessageFn error_fn;
  PressMessageFn corrupt_fn;
  bool expanding;      // inside an expansion: failed reads unwind to press
  std::jmp_buf unwind;
};
PressState ps = {nullptr, nullptr, nullptr, 4096, nullptr, nullptr, false, {}};

// The raw input beyond what the decoder sees.
struct RawState {
  bool open;
  int handle;
  uint32_t frag_left;    // bytes still to read from the current fragment
  uint32_t deliverable;  // bytes that may still be delivered before the end of input
  uint32_t frag_size;
  bool block_crc;
  bool fatal;
  bool eof_returned;
  PressInputFn in_fn;
};
RawState rs;

constexpr uint32_t SLACK = PRESS_BLOCK + 200;  // allowance while more fragments follow

uint32_t add_sat(uint32_t a, uint32_t b) { return a > 0xFFFFFFFFu - b ? 0xFFFFFFFFu : a + b; }

void default_handler(const char* text);

PressMessageFn or_default(PressMessageFn fn) { return fn ? fn : default_handler; }

void report(const char* text) { (ps.error_fn ? ps.error_fn : default_handler)(text); }

int raw_in_open(int handle, uint8_t* buf, uint32_t buf_size, uint32_t deliverable,
                uint32_t frag_size, PressInputFn in_fn, bool block_crc, bool fatal) {
  if (rs.open) {
    (ps.corrupt_fn ? ps.corrupt_fn : default_handler)("internal fehler: raw_in is already open");
    return 1;
  }
  rs = RawState{true, handle, frag_size, deliverable, frag_size, block_crc, fatal, false, in_fn};
  raw_in = RawIn{buf, 0, 0};
  return 0;
}

void raw_in_close() {
  rs = RawState{};
  rs.handle = -1;
  raw_in = RawIn{nullptr, 0, 0};
}

// Checks each 4096-byte block of the n bytes just read and strips the CRC bytes.
// Returns false when a block is damaged and the expansion ends.
void check_blocks(uint32_t n) {
  uint8_t* buf = raw_in.buf;
  uint32_t out = 0;
  for (uint32_t off = 0; off < n; off += PRESS_BLOCK) {
    uint32_t len = n - off < PRESS_BLOCK ? n - off : PRESS_BLOCK;
    uint16_t crc = 0xFFFF;
    updcrc(&crc, buf + off, len);
    if (crc != 0 || len < 2) {
      if (rs.fatal) {
        (ps.corrupt_fn ? ps.corrupt_fn : default_handler)(
            "Die Eingabedatei ist zerst\x94rt; kann nicht weiter entpacken.");
        if (ps.expanding) std::longjmp(ps.unwind, 1);
      } else {
        report("Zerst\x94rte Eingabedatei: raw_in_more");
      }
    }
    uint32_t keep = len >= 2 ? len - 2 : 0;
    if (off != out) std::memmove(buf + out, buf + off, keep);
    out += keep;
  }
  raw_in.fill = out;
}

}  // namespace

void press_fail(const char* text) {
  report(text);
  if (ps.expanding) std::longjmp(ps.unwind, 1);
}

void raw_in_set_exact(uint32_t size) {
  rs.deliverable = size;
  huf.fetch = size;
}

int raw_in_more(bool* past_end) {
  for (;;) {
    if (rs.deliverable == 0) {
      if (rs.eof_returned) *past_end = true;
      rs.eof_returned = true;
      return -1;
    }
    if (rs.frag_left == 0) {
      uint16_t exact = 0;
      uint32_t expanded = 0;
      uint32_t size = 0;
      if (!rs.in_fn || rs.in_fn(&rs.handle, &size, &expanded, &exact) != 0 || size == 0) {
        press_fail("Das Entpacken abgebrochen");
        return -1;
      }
      rs.frag_size = size;
      rs.deliverable = exact ? size : add_sat(size, SLACK);
      huf.fetch = rs.deliverable;
      rs.frag_left = size;
    }
    uint32_t n = rs.frag_left < ps.buf_size ? rs.frag_left : ps.buf_size;
    if (!press_io.read || press_io.read(rs.handle, raw_in.buf, n) != static_cast<int32_t>(n)) {
      press_fail("Das Entpacken abgebrochen");
      return -1;
    }
    rs.frag_left -= n;
    rs.deliverable = rs.deliverable > n ? rs.deliverable - n : 0;
    raw_in.fill = n;
    if (rs.block_crc) check_blocks(n);
    if (raw_in.fill == 0) continue;  // nothing but CRC bytes
    raw_in.index = 1;
    return raw_in.buf[0];
  }
}

namespace {

void default_handler(const char* text) {
  if (press_io.write) {
    press_io.write(2, text, static_cast<uint32_t>(std::strlen(text)));
    press_io.write(2, "\r\n", 2);
  }
  press_default_exit();
}

}  // namespace

int press(uint16_t flags, uint16_t bias, int in_handle, int out_handle, PressInputFn in_fn,
          PressOutputFn out_fn, PressMessageFn corrupt_fn, PressMessageFn error_fn,
          uint32_t in_size, uint32_t out_size, uint32_t* fetch_left, uint32_t* out_left,
          uint16_t exact_size, uint8_t block_crc, uint8_t fatal_corrupt) {
  ps.error_fn = or_default(error_fn);
  ps.corrupt_fn = or_default(corrupt_fn);

  if (flags & PRESS_INIT) {
    uint32_t size = ps.buf_size;
    if (bias == 0) size = 4096;
    else if (bias == 50 || bias == 100) size = 28672;
    else report("Out-of-range bias parameter to press()");
    // A second start with another setting must not keep buffers of the old size: the
    // raw input reads up to buf_size bytes into them.
    if (size != ps.buf_size) {
      if (ps.in_buf) EMemFree(&ps.in_buf);
      if (ps.pack_buf) EMemFree(&ps.pack_buf);
      ps.buf_size = size;
    }
    if (!ps.out_buf) EMemCalloc(&ps.out_buf, HUF_WINDOW, 1, "press 3");
    if ((flags & PRESS_EXPAND) && !ps.in_buf) EMemCalloc(&ps.in_buf, ps.buf_size, 1, "press 1");
    if ((flags & PRESS_COMPRESS) && !ps.pack_buf) EMemCalloc(&ps.pack_buf, ps.buf_size, 1, "press 2");
    huf_alloc();
    return 0;
  }
  if (flags & PRESS_RELEASE) {
    if (ps.in_buf) {
      EMemFree(&ps.out_buf);
      EMemFree(&ps.in_buf);
      if (ps.pack_buf) EMemFree(&ps.pack_buf);
      huf_free();
      ps.error_fn = ps.corrupt_fn = nullptr;
    }
    return 0;
  }
  if (((flags & PRESS_EXPAND) && !ps.in_buf) || ((flags & PRESS_COMPRESS) && !ps.pack_buf)) {
    report("Function press() called w/o proper initialization");
    return 1;
  }
  if (!(flags & PRESS_EXPAND)) {
    if (!(flags & PRESS_COMPRESS)) report("Unrecognized parameter passed to press()");
    return 0;
  }

  // Expand.
  if (in_handle <= 0 && !in_fn) {
    report("Invalid input handle/function argument");
    return 1;
  }
  if (out_handle <= 0 && !out_fn) {
    report("Invalid output handle/function argument");
    return 1;
  }
  if (in_handle == -1) {
    uint32_t expanded = out_size;
    if (in_fn(&in_handle, &in_size, &expanded, &exact_size) != 0 || in_handle <= 0) return 1;
    out_size = expanded;
  }
  huf.fetch = exact_size ? in_size : add_sat(in_size, PRESS_BLOCK + 1);
  volatile uint32_t left = out_size;
  volatile int result = 1;
  if (raw_in_open(in_handle, ps.in_buf, ps.buf_size, huf.fetch, in_size, in_fn,
                  block_crc != 0, fatal_corrupt != 0) != 0)
    return 1;
  ps.expanding = true;
  if (setjmp(ps.unwind) == 0) {
    huf_start();
    while (left > 0) {
      uint32_t n = left < HUF_WINDOW ? left : HUF_WINDOW;
      huf_decode(n, ps.out_buf);
      if (press_io.poll) press_io.poll();
      if (!press_io.write || press_io.write(out_handle, ps.out_buf, n) != static_cast<int32_t>(n))
        report("Kann Dateien w\x84hrend des entpackens nicht schreiben");
      if (out_handle != 1 && press_io.spin) press_io.spin("-\\|/"[huf.spin++ & 3]);
      left = left - n;
    }
    result = 0;
  }
  ps.expanding = false;
  raw_in_close();
  if (fetch_left) *fetch_left = huf.fetch;
  if (out_left) *out_left = left;
  return result != 0 ? 1 : 0;
}
