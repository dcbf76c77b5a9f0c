// press: initialise, release and expand, over the codec's block reader and decoder; the
// installer's handles, reports, Esc check and spinner; and calc_crc.
#include "engine/press.h"
#include "engine/state.h"

#include <cstring>
#include <new>

#include "base/memory.h"
#include "engine/pressio.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "press/crc.h"
#include "press/lh5dec.h"

// Expands packed data from an input handle to an output handle in window-sized chunks, and runs a
// CRC over part of an open file. Calls to press() share the buffers, decoder and handlers in
// disk_input.press, so an init call has to come before an expansion, and a release ends the
// series. While expanding, the decoder pulls its bytes from a BlockReader, which calls back into
// read_input and next_input here. Reads, writes, polling and the spinner go through the
// replaceable functions in disk_input.io.
void press_spin_stderr(char c) {
  char step[2] = {c, '\b'};
  dos_console_write(2, step, 2);
}

void press_set_io(const PressIo& io) { disk_input.io = io; }

namespace {

// The expansion under way: the handle the block reader reads through, and the
// next-fragment callback with the run press() was given for it.
struct PressInput {
  int handle = -1;
  PressInputFn in_fn = nullptr;
  InstallContext* context = nullptr;
};

int32_t read_input(void* context, uint8_t* buffer, uint32_t count) {
  PressInput* in = static_cast<PressInput*>(context);
  // A missing read function gives the same -1 as a failed read.
  return disk_input.io.read ? disk_input.io.read(in->handle, buffer, count) : -1;
}

int next_input(void* context, uint32_t* stored, uint32_t* expanded, uint16_t* last_piece) {
  PressInput* in = static_cast<PressInput*>(context);
  if (!in->in_fn) return 1;
  // The callback gets the address of the stored handle, so later read_input calls read from the
  // new fragment.
  return in->in_fn(in->context, &in->handle, stored, expanded, last_piece);
}


// Waits for a key so the message can be read, then exits. A caller's own handler may return
// instead, which is why press() still returns a code after its reports.
void default_handler(const char* text) {
  if (disk_input.io.write) {
    disk_input.io.write(2, text, static_cast<uint32_t>(std::strlen(text)));
    disk_input.io.write(2, "\r\n", 2);
  }
  bios_read_key();
  dos_exit(1);
}

PressMessageFn or_default(PressMessageFn fn) { return fn ? fn : default_handler; }

void report(const char* text) { disk_input.press.error_fn(text); }

void report_damaged_block(void*) { report("Zerst\x94rte Eingabedatei: raw_in_more"); }

}  // namespace

int press(uint16_t flags, uint16_t bias, int in_handle, int out_handle, PressInputFn in_fn,
          PressOutputFn out_fn, PressMessageFn corrupt_fn, PressMessageFn error_fn,
          uint32_t in_size, uint32_t out_size, uint32_t* fetch_left, uint32_t* out_left,
          uint16_t exact_size, uint8_t block_crc, uint8_t fatal_corrupt,
          InstallContext* context) {
  PressState& ps = disk_input.press;
  // Set before the flags are looked at, because the init, release and expand paths can all depend
  // on report() having a handler.
  ps.error_fn = or_default(error_fn);
  ps.corrupt_fn = or_default(corrupt_fn);

  // Init is tested first and returns, so init combined with expand only prepares the buffers and
  // expands nothing.
  if (flags & PRESS_INIT) {
    // Starts from the present size: when the handler for a bad bias returns, that size stays in
    // force.
    uint32_t size = ps.buf_size;
    if (bias == 0) size = 4096;
    else if (bias == 50 || bias == 100) size = 28672;
    else report("Out-of-range bias parameter to press()");
    // A second start with another setting must not keep buffers of the old size: the
    // block reader reads up to buf_size bytes into them.
    if (size != ps.buf_size) {
      if (ps.in_buf) EMemFree(&ps.in_buf);
      if (ps.pack_buf) EMemFree(&ps.pack_buf);
      ps.buf_size = size;
    }
    if ((flags & PRESS_EXPAND) && !ps.in_buf) EMemCalloc(&ps.in_buf, ps.buf_size, 1, "press 1");
    if ((flags & PRESS_COMPRESS) && !ps.pack_buf) EMemCalloc(&ps.pack_buf, ps.buf_size, 1, "press 2");
    // The window and the tables, kept for every expansion; without them an expansion
    // reports the missing initialisation.
    if (!ps.decoder) ps.decoder = new (std::nothrow) Lh5Decoder(BlockReader::source, nullptr);
    return 0;
  }
  if (flags & PRESS_RELEASE) {
    // The input buffer stands for the whole set-up; without it a release changes nothing but the
    // handlers set above.
    if (ps.in_buf) {
      EMemFree(&ps.in_buf);
      if (ps.pack_buf) EMemFree(&ps.pack_buf);
      delete ps.decoder;
      ps.decoder = nullptr;
      ps.error_fn = ps.corrupt_fn = nullptr;
    }
    return 0;
  }
  // Also catches a decoder whose allocation failed during init, as nothrow new leaves a null
  // pointer there.
  if (((flags & PRESS_EXPAND) && (!ps.in_buf || !ps.decoder)) ||
      ((flags & PRESS_COMPRESS) && !ps.pack_buf)) {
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
  // The test above guarantees that in_fn is set when the handle is -1. The first fragment then
  // supplies handle and sizes; expanded starts as the caller's out_size, which holds if the
  // callback leaves it alone.
  if (in_handle == -1) {
    uint32_t expanded = out_size;
    if (in_fn(context, &in_handle, &in_size, &expanded, &exact_size) != 0 || in_handle <= 0) return 1;
    out_size = expanded;
  }
  // input and reader live only for this call while the decoder is kept, so each expansion must
  // start it again with its own reader.
  PressInput input{in_handle, in_fn, context};
  BlockReader reader(ps.in_buf, ps.buf_size);
  reader.open(BlockInput{read_input, next_input, report_damaged_block, &input}, in_size,
              exact_size != 0, block_crc != 0, fatal_corrupt != 0);
  uint32_t left = out_size;
  int result = 0;
  Lh5Decoder& d = *ps.decoder;
  d.start(BlockReader::source, &reader);  // this expansion's reader is its source
  while (left > 0) {
    // The last chunk may be shorter: an out_size of two and a half windows gives two full chunks
    // and a half one.
    uint32_t n = left < LH5_WINDOW ? left : LH5_WINDOW;
    const uint8_t* chunk = nullptr;
    Lh5Result r = d.decode(n, &chunk);
    if (r != lh5_ok) {
      // The reader's fault is asked first, since bad or unreadable input also shows up as a
      // decoding error. Whichever message is chosen, the call returns 1 and left still counts the
      // bytes not yet expanded.
      if (reader.fault() == block_corrupt)
        ps.corrupt_fn("Die Eingabedatei ist zerst\x94rt; kann nicht weiter entpacken.");
      else if (reader.fault() == block_read_failed)
        report("Das Entpacken abgebrochen");
      else if (const char* text = lh5_result_text(r))
        report(text);
      result = 1;
      break;
    }
    if (disk_input.io.poll) disk_input.io.poll();
    if (!disk_input.io.write || disk_input.io.write(out_handle, chunk, n) != static_cast<int32_t>(n))
      report("Kann Dateien w\x84hrend des entpackens nicht schreiben");
    // The mask cycles through the four characters: a count of 5 gives index 1. The count is kept
    // between calls, so the spinner carries on with the next file. Handle 1 is standard output,
    // where no spinner is shown.
    if (out_handle != 1 && disk_input.io.spin) disk_input.io.spin("-\\|/"[ps.spin++ & 3]);
    left -= n;
  }
  if (fetch_left) *fetch_left = reader.fetch_left();
  if (out_left) *out_left = left;
  return result;
}

int calc_crc(uint16_t* crc, int handle, uint32_t length, uint32_t buffer_size, void* buffer) {
  if (length == 0) return 255;
  uint8_t* buf = static_cast<uint8_t*>(buffer);
  bool own = buffer_size == 0;
  if (own) {
    size_t size = 0;
    // A length of 100 asks for 512 bytes and one of 100000 for 30720. The size actually obtained
    // comes back in size and sets the chunk length.
    size_t wanted = length < 30720 ? length : 30720;
    if (wanted < 512) wanted = 512;
    alloc_best(reinterpret_cast<void**>(&buf), 512, wanted, &size, "calc_crc");
    buffer_size = static_cast<uint32_t>(size);
  }
  int rc = 0;
  while (length > 0) {
    uint32_t n = length < buffer_size ? length : buffer_size;
    if (disk_input.io.read(handle, buf, n) != static_cast<int32_t>(n)) {
      // With 512-byte chunks and a length of 1200, a failure in the first two reads gives 1 and in
      // the final 176 bytes gives 2. At a length of 1024 the last chunk is full too, so it gives
      // 1.
      rc = n == buffer_size ? 1 : 2;
      break;
    }
    // The CRC builds on the value the caller put in *crc; after a failed read it covers just the
    // chunks before it.
    updcrc(crc, buf, n);
    length -= n;
  }
  if (own) EMemFree(&buf);
  return rc;
}
