// Fuzz target for the terminal's key decoder and character sets: the first byte chooses
// the terminal's set (UTF-8, ISO-8859-1, ISO-8859-15, KOI8-R), the rest is what the
// terminal sent. The stream is decoded as the terminal side does it (paste markers, then
// keys; once no byte follows, what is left is complete), and every step must use at
// least one byte and no more than there are. A key decided on a prefix of the bytes must
// be the same key when more bytes have come: a sequence split by the line is one key.
// The same bytes also pass as host text through the set's conversion.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/charset.h"
#include "platform/keys_term.h"

namespace {

bool same(const KeyEvent& a, const KeyEvent& b) {
  return a.action == b.action && a.code == b.code && a.drive == b.drive && a.medium == b.medium;
}

void select_set(uint8_t choice) {
  static const char* const SETS[] = {"UTF-8", "ISO-8859-1", "ISO-8859-15", "KOI8-R"};
  static int chosen = -1;
  int want = choice % 4;
  if (want == chosen) return;
  chosen = want;
  if (!charset_select(SETS[want])) std::abort();
}

}  // namespace

int fuzz_keys_one(const uint8_t* in, size_t n) {
  if (n == 0) return 0;
  select_set(in[0]);
  const uint8_t* b = in + 1;
  size_t left = n - 1;
  while (left > 0) {
    bool start = false;
    size_t marker = keys_paste_marker(b, left, &start);
    if (marker > left) std::abort();
    if (marker) {
      b += marker;
      left -= marker;
      continue;
    }
    KeyEvent ev;
    bool got = false;
    size_t used = keys_decode(b, left, false, &ev, &got);
    if (used > left) std::abort();
    if (used > 0) {
      // The shortest prefix that decides gives the same key and length.
      for (size_t k = 1; k < left; ++k) {
        KeyEvent e;
        bool g = false;
        size_t u = keys_decode(b, k, false, &e, &g);
        if (u == 0) continue;
        if (u != used || g != got || (got && !same(e, ev))) std::abort();
        break;
      }
    } else {
      used = keys_decode(b, left, true, &ev, &got);
      if (used == 0 || used > left) std::abort();
    }
    b += used;
    left -= used;
  }
  for (int byte = 0x80; byte < 0x100; ++byte) {
    int c = charset_decode(static_cast<uint8_t>(byte));
    if (c < -1 || c > 0xFF) std::abort();
  }
  std::string text = charset_text(std::string(reinterpret_cast<const char*>(in + 1), n - 1));
  if (charset_utf8() && text.size() != n - 1) std::abort();
  return 0;
}

#ifndef FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzz_keys_one(data, size); }
#endif
