// press as the installer calls it, over the codec: its operations and their reports, the
// reports of an expansion through the callbacks, a split file joined through the input
// function, the chunks it writes, and calc_crc's reads.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/press.h"
#include "engine/pressio.h"
#include "press/crc.h"
#include "press/press_harness.h"
#include "engine/state.h"

namespace {

struct MemFile {
  std::vector<uint8_t> data;
  size_t pos = 0;
};
std::vector<MemFile> files;  // handles 10 and up
std::vector<uint32_t> writes;
std::vector<std::string> messages;

int mem_open(std::vector<uint8_t> data, size_t pos = 0) {
  files.push_back(MemFile{std::move(data), pos});
  return static_cast<int>(files.size()) - 1 + 10;
}
MemFile& mem(int h) { return files.at(static_cast<size_t>(h - 10)); }
int32_t mem_read(int h, void* buf, uint32_t n) {
  if (h < 10) return -1;
  MemFile& f = mem(h);
  size_t left = f.data.size() - f.pos;
  size_t k = n < left ? n : left;
  std::memcpy(buf, f.data.data() + f.pos, k);
  f.pos += k;
  return static_cast<int32_t>(k);
}
int32_t mem_write(int h, const void* buf, uint32_t n) {
  if (h < 10) return static_cast<int32_t>(n);
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  mem(h).data.insert(mem(h).data.end(), p, p + n);
  writes.push_back(n);
  return static_cast<int32_t>(n);
}
void record(const char* text) { messages.push_back(text); }

void setup(uint16_t bias = 100) {
  press_set_io(PressIo{mem_read, mem_write, nullptr, nullptr});
  messages.clear();
  files.clear();
  writes.clear();
  press(PRESS_INIT | PRESS_EXPAND, bias, 0, 0, nullptr, nullptr, record, record, 0, 0, nullptr,
        nullptr, 0, 0, 0);
}

int press_expand(const std::vector<uint8_t>& lib, const ph::LibMember& m, std::vector<uint8_t>* out,
                 uint8_t fatal = 1) {
  int in = mem_open(lib, m.data_pos);
  int o = mem_open({});
  int rc = press(PRESS_EXPAND, 0, in, o, nullptr, nullptr, record, record, m.h.stored_size,
                 m.h.orig_size, nullptr, nullptr, 1, 1, fatal);
  *out = mem(o).data;
  return rc;
}

// Every member of the sample library, with both buffer sizes, in chunks of 8192 bytes.
TEST(Press, ExpandsInChunksOfTheWindow) {
  for (uint16_t bias : {0, 100}) {
    setup(bias);
    std::vector<uint8_t> lib = ph::slurp(ph::fixture("SAMPLE.RED"));
    for (const ph::LibMember& m : ph::parse_lib(lib)) {
      if (m.h.technique != TECH_LH5) continue;
      SCOPED_TRACE(m.h.name);
      writes.clear();
      std::vector<uint8_t> out;
      EXPECT_EQ(press_expand(lib, m, &out), 0);
      EXPECT_TRUE(out == ph::slurp(ph::fixture(std::string("orig/") + m.h.name)));
      EXPECT_TRUE(messages.empty());
      ASSERT_FALSE(writes.empty());
      for (size_t i = 0; i + 1 < writes.size(); i++) EXPECT_EQ(writes[i], 8192u);
    }
  }
}

// The split file: three one-block fragments in three libraries, joined through the
// input callback, starting with no handle at all; a fragment that cannot be used ends
// the expansion.
std::vector<std::vector<uint8_t>> disks;
size_t next_disk;
bool bad_technique;
int fragments(InstallContext*, int* handle, uint32_t* stored, uint32_t* expanded, uint16_t* last) {
  if (next_disk >= disks.size()) return 1;
  const std::vector<uint8_t>& lib = disks[next_disk++];
  ph::LibMember m = ph::parse_lib(lib).at(0);
  if (bad_technique && next_disk == 2) m.h.technique = 1;
  if (m.h.technique != TECH_LH5) {
    *handle = -1;
    return 1;
  }
  *handle = mem_open(lib, m.data_pos);
  *stored = m.h.stored_size;
  if (expanded) *expanded = m.h.orig_size;
  *last = m.h.piece_flags & 1;
  return 0;
}

TEST(Press, SplitFileJoinsItsFragments) {
  for (bool bad : {false, true}) {
    setup();
    disks = {ph::slurp(ph::fixture("DISK1.RED")), ph::slurp(ph::fixture("DISK2.RED")),
             ph::slurp(ph::fixture("DISK3.RED"))};
    next_disk = 0;
    bad_technique = bad;
    int o = mem_open({});
    int rc = press(PRESS_EXPAND, 0, -1, o, fragments, nullptr, record, record, 0, 0, nullptr,
                   nullptr, 0, 1, 1);
    if (!bad) {
      EXPECT_EQ(rc, 0);
      EXPECT_TRUE(mem(o).data == ph::slurp(ph::fixture("orig/SPLIT.BIN")));
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_EQ(rc, 1);
      EXPECT_EQ(messages, std::vector<std::string>{"Das Entpacken abgebrochen"});
    }
  }
}

// A flipped byte in the third block: fatal mode reports through the corrupt-input
// callback and returns 1; the other mode reports through the error callback and goes on.
TEST(Press, DamagedBlockReports) {
  setup();
  std::vector<uint8_t> lib = ph::slurp(ph::fixture("SAMPLE.RED"));
  ph::LibMember m = ph::parse_lib(lib).at(2);  // NOISE.BIN, five blocks
  lib[m.data_pos + 2 * 4096 + 100] ^= 0x10;
  std::vector<uint8_t> out;
  EXPECT_EQ(press_expand(lib, m, &out), 1);
  EXPECT_EQ(messages, std::vector<std::string>{"Die Eingabedatei ist zerst\x94rt; kann nicht weiter entpacken."});
  messages.clear();
  press_expand(lib, m, &out, 0);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "Zerst\x94rte Eingabedatei: raw_in_more");
}

// A hostile stream ends the expansion with the decoder's report.
TEST(Press, DecoderFailuresAreReported) {
  setup();
  ph::BitWriter w;
  w.constant_block(5, 256);  // a match before the start
  w.put(0, 32);
  std::vector<uint8_t> data = ph::blocked(w.bytes);
  int in = mem_open(data);
  int o = mem_open({});
  uint32_t out_left = 0;
  EXPECT_EQ(press(PRESS_EXPAND, 0, in, o, nullptr, nullptr, record, record,
                  static_cast<uint32_t>(data.size()), 10, nullptr, &out_left, 1, 1, 1),
            1);
  EXPECT_EQ(messages, std::vector<std::string>{"Bad match distance"});
  EXPECT_EQ(out_left, 10u);
}

TEST(Press, OperationReports) {
  setup();
  struct {
    uint16_t flags, bias;
    int in;
    PressInputFn fn;
    int out;
    const char* report;
    int rc;
  } cases[] = {
      {0, 0, 11, nullptr, 12, "Unrecognized parameter passed to press()", 0},
      {PRESS_INIT | PRESS_EXPAND, 7, 0, nullptr, 0, "Out-of-range bias parameter to press()", 0},
      {PRESS_EXPAND, 0, -1, nullptr, 12, "Invalid input handle/function argument", 1},
      {PRESS_EXPAND, 0, 11, nullptr, 0, "Invalid output handle/function argument", 1},
      {PRESS_RELEASE, 0, 0, nullptr, 0, nullptr, 0},
      {PRESS_EXPAND, 0, 11, nullptr, 12, "Function press() called w/o proper initialization", 1},
  };
  for (const auto& c : cases) {
    messages.clear();
    EXPECT_EQ(press(c.flags, c.bias, c.in, c.out, c.fn, nullptr, record, record, 10, 10,
                    nullptr, nullptr, 1, 1, 1),
              c.rc);
    if (c.report) EXPECT_EQ(messages, std::vector<std::string>{c.report});
    else EXPECT_TRUE(messages.empty());
  }
  setup();  // initialised again for the tests that follow
}

std::vector<uint32_t> reads;
int32_t counting_read(int h, void* buf, uint32_t n) {
  reads.push_back(n);
  return mem_read(h, buf, n);
}

TEST(Crc, CalcCrcReadsInChunksAndReportsShortReads) {
  setup();
  disk_input.io.read = counting_read;
  std::vector<uint8_t> data(100000);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 31 + 7);
  int h = mem_open(data);
  uint16_t c = 0xFFFF;
  reads.clear();
  EXPECT_EQ(calc_crc(&c, h, 100000, 0, nullptr), 0);
  EXPECT_EQ(reads, (std::vector<uint32_t>{30720, 30720, 30720, 7840}));
  uint16_t want = 0xFFFF;
  updcrc(&want, data.data(), 100000);
  EXPECT_EQ(c, want);

  c = 0x1234;
  EXPECT_EQ(calc_crc(&c, h, 0, 0, nullptr), 255);
  EXPECT_EQ(c, 0x1234);

  uint8_t buf[1000];
  mem(h).pos = 100000 - 1500;
  EXPECT_EQ(calc_crc(&c, h, 5000, sizeof buf, buf), 1);  // a full chunk comes back short
  mem(h).pos = 100000 - 1500;
  EXPECT_EQ(calc_crc(&c, h, 1600, sizeof buf, buf), 2);  // the last part comes back short
}

}  // namespace
