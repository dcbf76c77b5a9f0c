// The raw input of press as the decoder sees it: a buffer of stream bytes (block CRCs
// already stripped), the way to refill it, and the report that ends an expansion.
#pragma once
#include <cstdint>

struct RawIn {
  uint8_t* buf;
  uint32_t fill;   // stream bytes in buf
  uint32_t index;  // next byte to hand out
};
extern RawIn raw_in;

// Next byte after the buffer is used up: refills, or -1 at the end of the input.
// The second and later requests past the end return -1 and leave *past_end set; they do
// no harm unless the decoder actually uses those bits (huf reports that).
int raw_in_more(bool* past_end);

// Reports text through the error callback; inside an expansion, a callback that returns
// ends the expansion (press returns 1). Outside one it returns.
void press_fail(const char* text);
