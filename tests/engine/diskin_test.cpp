// Libraries and split files: members matched to the plan (names, wildcards, a trailing
// dot), the files a library must hold, damaged libraries, and a file split over three
// disks joined through the next-fragment step.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/run_end.h"
#include "engine/install.h"
#include "engine/diskid.h"
#include "engine/diskin.h"
#include "engine/engine_fixture.h"
#include "engine/press.h"
#include "engine/ramcopy.h"
#include "press/libformat.h"
#include "statements/plan_fixture.h"
#include "engine/state.h"

namespace {

const std::string FIXTURES = std::string(TEST_DATA_DIR) + "/press/fixtures/";

// SAMPLE.RED: CHUNKS.TXT, RUNS.BIN, NOISE.BIN, EXACT.BIN (compressed), EMPTY.TXT (stored).
constexpr uint32_t RUNS_HEADER = 6805, EMPTY_HEADER = 30374;

std::string bytes(const std::string& path) { return script_env::read_file(path); }

uint32_t u32(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

// The library with the header at offset `at` rewritten by change (its CRC made anew).
std::string with_header(std::string lib, size_t at, void (*change)(SubFileHeader*)) {
  SubFileHeader h;
  EXPECT_EQ(sub_header_parse(reinterpret_cast<const uint8_t*>(lib.data()) + at, SUB_HEADER_SIZE, &h), HEADER_OK);
  change(&h);
  uint8_t raw[SUB_HEADER_SIZE];
  sub_header_build(h, raw);
  lib.replace(at, SUB_HEADER_SIZE, reinterpret_cast<const char*>(raw), SUB_HEADER_SIZE);
  return lib;
}

std::string names(const FileRecord* f) {
  std::string s;
  for (; f; f = f->next) s += std::string(s.empty() ? "" : " ") + f->name;
  return s;
}

class DiskIn : public PlanTest {
 protected:
  int in = -1;

  void SetUp() override {
    PlanTest::SetUp();
    a_media = "a1,a2,a3";
    engine_reset();
    for (int n = 1; n <= 3; ++n) {
      script_env::host_dir(root, "a" + std::to_string(n));
      put("a" + std::to_string(n), "DISK.ID", "Produkt\r\n1.0\r\nDisk " + std::to_string(n) + "\r\n");
    }
  }
  void TearDown() override {
    if (in >= 0) dos_close(in);
    in = -1;
    PlanTest::TearDown();
  }
  // Back to the state SetUp leaves: the next case starts as a new run, also after one
  // that ended.
  void fresh() {
    TearDown();
    SetUp();
  }
  void put(const std::string& medium, const std::string& name, const std::string& content) {
    std::ofstream(root + "/" + medium + "/" + name, std::ios::binary) << content;
  }
  void fixture(const std::string& medium, const std::string& name) { put(medium, name, bytes(FIXTURES + name)); }
  bool shown(const std::string& text) { return trace().find(text) != std::string::npos; }

  // Plans the script's disks and opens the first library of the first disk.
  FileRecord* open_library(const std::string& members, const std::string& keys = "") {
    machine({}, keys);
    disks("@DEFINEDISK @LABEL = \"Disk 1\" @BEGINLIB SAMPLE " + members + " @ENDLIB @ENDDISK");
    FileRecord* lib = file(0);
    open_in(&context, context.disks, lib, &in);
    return lib;
  }
};

using DiskInEnd = DiskIn;

TEST_F(DiskIn, MembersAreMatchedAndFilledFromTheirHeaders) {
  std::string lib = with_header(bytes(FIXTURES + "SAMPLE.RED"), EMPTY_HEADER,
                                [](SubFileHeader* h) { std::strcpy(h->name, "EMPTY."); });
  put("a1", "SAMPLE.RED", lib);
  FileRecord* library = open_library("@FILE RUNS.BIN @FILE EMPTY");
  ASSERT_GE(in, 0);
  EXPECT_EQ(names(library->members), "RUNS.BIN EMPTY");
  const FileRecord* runs = library->members;
  EXPECT_EQ(runs->data_offset, RUNS_HEADER + SUB_HEADER_SIZE);
  EXPECT_EQ(runs->stored_size, 50u);
  EXPECT_EQ(runs->orig_size, 40300u);
  EXPECT_EQ(runs->date_time, u32(lib, RUNS_HEADER + 4));
  EXPECT_EQ(runs->crc_orig, u32(lib, RUNS_HEADER + 18) & 0xFFFF);
  EXPECT_EQ(runs->technique, TECH_LH5);
  EXPECT_TRUE(runs->flags & FILE_COMPRESSED);
  EXPECT_TRUE(runs->flags2 & FILE2_LAST_PIECE);  // the only piece
  const FileRecord* empty = runs->next;           // "EMPTY." in the library
  EXPECT_EQ(empty->data_offset, EMPTY_HEADER + SUB_HEADER_SIZE);
  EXPECT_EQ(empty->stored_size, 0u);
  EXPECT_FALSE(empty->flags & FILE_COMPRESSED);
}

// Every record of a name that stands several times in the list is filled, whatever its
// case.
TEST_F(DiskIn, EveryRecordOfANameIsFilled) {
  fixture("a1", "SAMPLE.RED");
  std::string members;
  for (int round = 0; round < 4; ++round)
    for (const char* n : {"CHUNKS.TXT", "runs.bin", "NOISE.BIN", "EXACT.BIN", "Empty.Txt"})
      members += std::string("@FILE ") + n + " ";
  FileRecord* library = open_library(members);
  ASSERT_GE(in, 0);
  int count = 0;
  for (const FileRecord* r = library->members; r; r = r->next, ++count) {
    SCOPED_TRACE(r->name);
    EXPECT_GT(r->data_offset, 0u);
    if (same_text_ci(r->name, "RUNS.BIN")) {
      EXPECT_EQ(r->data_offset, RUNS_HEADER + SUB_HEADER_SIZE);
    }
    if (same_text_ci(r->name, "EMPTY.TXT")) {
      EXPECT_EQ(r->data_offset, EMPTY_HEADER + SUB_HEADER_SIZE);
    }
  }
  EXPECT_EQ(count, 20);
}

// A wildcard record stands for every member it matches: one record each, in library
// order, where the wildcard record stood; the wildcard record itself is gone.
TEST_F(DiskIn, WildcardsBecomeOneRecordPerMember) {
  fixture("a1", "SAMPLE.RED");
  FileRecord* library = open_library("@FILE EXACT.BIN @FILE *.TXT @FILE ?UNS.* @OUT \\SUB\\X");
  EXPECT_EQ(names(library->members), "EXACT.BIN CHUNKS.TXT EMPTY.TXT RUNS.BIN");
  const FileRecord* chunks = library->members->next;
  EXPECT_EQ(chunks->flags & FILE_KIND_MASK, FILE_KIND_MEMBER);
  EXPECT_FALSE(chunks->flags2 & FILE2_WILDCARD);
  EXPECT_EQ(chunks->data_offset, SUB_HEADER_SIZE);
  EXPECT_STREQ(chunks->out_name, "CHUNKS.TXT");
  const FileRecord* runs = chunks->next->next;
  EXPECT_STREQ(runs->out_name, "C:\\SUB\\RUNS.BIN");  // the directory of the wildcard's output
  EXPECT_EQ(runs->data_offset, RUNS_HEADER + SUB_HEADER_SIZE);
}

TEST_F(DiskIn, PlainFilesGetTheirDateAndSizeAndEmptyLibrariesArePassedBy) {
  put("a1", "README.TXT", std::string(1234, 'r'));
  fixture("a1", "SAMPLE.RED");
  machine();
  disks("@DEFINEDISK @LABEL = \"Disk 1\" @FILE README.TXT @BEGINLIB SAMPLE @ENDLIB @ENDDISK");
  FileRecord* readme = file(0);
  EXPECT_EQ(open_in(&context, context.disks, readme, &in), in);
  EXPECT_EQ(readme->stored_size, 1234u);
  EXPECT_EQ(readme->orig_size, 1234u);
  EXPECT_EQ(readme->data_offset, 0u);
  uint16_t date = 0, time = 0;
  ASSERT_EQ(dos_get_file_time(in, &date, &time), 0);
  EXPECT_EQ(readme->date_time, static_cast<uint32_t>(date) << 16 | time);
  EXPECT_EQ(dos_seek(in, 0, DOS_SEEK_CUR), 0);
  EXPECT_EQ(open_in(&context, context.disks, file(1), &in), -1);  // nothing planned from it
  EXPECT_NE(script_env::screen_text().find("berspringe Bibliothek: SAMPLE.RED"), std::string::npos);
}

// A damaged library ends in its message and prompt, never in a crash or a hang; a
// member the plan needs and the library does not hold (whole) ends the installation.
TEST_F(DiskInEnd, DamagedLibrariesEndInTheirMessage) {
  std::string sample = bytes(FIXTURES + "SAMPLE.RED");
  const struct {
    std::string lib;
    const char* keys;
    const char* message;
    int code;  // 1: the installation cannot go on; 3: the user chose A at a W/A question
  } cases[] = {
      {"", "{Esc}x", "Bibliotheks Datei hat eine Länge von 0", 1},
      {sample.substr(0, RUNS_HEADER + 20), "WAx", "Kann den Kopf der gepackten Datei nicht lesen", 3},
      {sample.substr(0, RUNS_HEADER + 60), "{Esc}{Esc}x", "Dateiende Marker wurde gefunden,", 1},
      {with_header(sample, RUNS_HEADER, [](SubFileHeader* h) { h->stored_size = 0xFFFFFFF0u; }),
       "{Esc}{Esc}x", "Dateiende Marker wurde gefunden,", 1},
      {with_header(sample, RUNS_HEADER, [](SubFileHeader* h) { h->technique = 5; }), "{Esc}x",
       "Datei erwartet aber in der Bibliothek nicht gefunden", 1},
      {sample, "{Esc}x", "Bibliothek: A:\\SAMPLE.RED", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    fresh();
    put("a1", "SAMPLE.RED", c.lib);
    const char* members = c.lib == sample ? "@FILE RUNS.BIN @FILE GONE.DAT" : "@FILE RUNS.BIN";
    EXPECT_RUN_END(open_library(members, c.keys), c.code, "");
    EXPECT_TRUE(shown(c.message)) << trace();
  }
  EXPECT_TRUE(shown("Datei: GONE.DAT"));
}

// --- Split files ---------------------------------------------------------------------------

class Split : public DiskIn {
 protected:
  void SetUp() override {
    DiskIn::SetUp();
    fixture("a1", "DISK1.RED");
    fixture("a2", "DISK2.RED");
    fixture("a3", "DISK3.RED");
  }
  // Plans the three disks and starts the file on disk 1: the handle is on its data.
  FileRecord* begin(const std::string& keys) {
    machine({}, keys);
    disks("@DEFINEDISK @LABEL = \"Disk 1\" @BEGINLIB DISK1 @FILE SPLIT.BIN @ENDLIB @ENDDISK\n"
          "@DEFINEDISK @LABEL = \"Disk 2\" @BEGINLIB DISK2 @FILE SPLIT.BIN @ENDLIB @ENDDISK\n"
          "@DEFINEDISK @LABEL = \"Disk 3\" @BEGINLIB DISK3 @FILE SPLIT.BIN @ENDLIB @ENDDISK\n");
    open_in(&context, context.disks, file(0), &in);
    FileRecord* first = file(0)->members;
    split_begin(context.disks, first);
    dos_seek(in, static_cast<int32_t>(first->data_offset), DOS_SEEK_SET);
    return first;
  }
};

using SplitEnd = Split;

TEST_F(Split, ThreeDisksJoinIntoOneFile) {
  FileRecord* first = begin("{Swap A}x{Ctrl+F4}x");
  EXPECT_EQ(first->piece, 1);
  EXPECT_FALSE(first->flags2 & FILE2_LAST_PIECE);
  press(PRESS_INIT | PRESS_EXPAND, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
        nullptr, 0, 0, 0);
  int out = dos_create("C:\\SPLIT.BIN", 0);
  ASSERT_GE(out, 0);
  EXPECT_EQ(press(PRESS_EXPAND, 0, in, out, get_in_handle, nullptr, nullptr, nullptr, first->stored_size,
                  first->orig_size, nullptr, nullptr, 0, 1, 1, &context),
            0);
  dos_close(out);
  in = current_input_handle();
  EXPECT_EQ(bytes(root + "/c/SPLIT.BIN"), bytes(FIXTURES + "orig/SPLIT.BIN"));
  // The loop goes on after the last fragment: disk 3, its library's first member.
  DiskRecord* third = context.disks->next->next;
  EXPECT_EQ(split_disk(), third);
  EXPECT_EQ(split_record(), third->files->members);
  EXPECT_EQ(split_record()->piece, 3);
  // Disks 2 and 3 were asked for once each: the keys hold no more than that.
  EXPECT_TRUE(shown("Disk 3")) << trace();
}

TEST_F(SplitEnd, FragmentsOutOfOrderEndTheInstallation) {
  put("a2", "DISK2.RED", with_header(bytes(FIXTURES + "DISK2.RED"), 0, [](SubFileHeader* h) { h->piece = 3; }));
  uint32_t stored = 0, expanded = 0;
  uint16_t last = 0;
  EXPECT_FAILS({
    begin("{Swap A}x{Esc}x");
    get_in_handle(&context, &in, &stored, &expanded, &last);
  });
  EXPECT_TRUE(shown("Fehler: Falsche Reihenfolge beim wiederherstellen")) << trace();
  EXPECT_TRUE(shown("Diese Datei beinhaltet Fragment: 3"));
  EXPECT_TRUE(shown("Erwarte Fragment: 2"));
}

TEST_F(SplitEnd, NoDiskAfterTheFirstFragment) {
  uint32_t stored = 0, expanded = 0;
  uint16_t last = 0;
  EXPECT_FAILS({
    machine({}, "{Esc}x");
    disks("@DEFINEDISK @LABEL = \"Disk 1\" @BEGINLIB DISK1 @FILE SPLIT.BIN @ENDLIB @ENDDISK\n");
    open_in(&context, context.disks, file(0), &in);
    split_begin(context.disks, file(0)->members);
    get_in_handle(&context, &in, &stored, &expanded, &last);
  });
  EXPECT_TRUE(shown("Diese Datei beinhaltet Fragment: 0")) << trace();
  EXPECT_TRUE(shown("Erwarte Fragment: 2"));
}

// h_read: a sound header, then one of record type 7 (reported with its tag), then the
// end of the library (no report); with no tag a corrupt header is not reported.
TEST_F(DiskIn, HeaderReadReportsOnlyWithATag) {
  std::string lib = bytes(FIXTURES + "DISK2.RED").substr(0, SUB_HEADER_SIZE);
  std::string bad = lib;
  bad[2] = 7;
  put("a1", "TWO.RED", lib + bad);
  machine({}, "{Esc}");
  int h = dos_open("A:\\TWO.RED", DOS_READ);
  ASSERT_GE(h, 0);
  SubFileHeader out;
  EXPECT_EQ(h_read(h, &out, "join"), 0);
  EXPECT_STREQ(out.name, "SPLIT.BIN");
  EXPECT_EQ(h_read(h, &out, "join"), 1);
  EXPECT_EQ(h_read(h, &out, "join"), 1);  // the end of the library
  dos_seek(h, SUB_HEADER_SIZE, DOS_SEEK_SET);
  EXPECT_EQ(h_read(h, &out, nullptr), 1);
  dos_close(h);
  std::string shown_text = trace();
  size_t first = shown_text.find("Unknown record type 7");
  EXPECT_NE(first, std::string::npos) << shown_text;
  EXPECT_EQ(shown_text.find("Unknown record type", first + 1), std::string::npos);
}

TEST_F(Split, CorruptContinuationHeaderIsReportedAndReadsAsZero) {
  std::string lib = bytes(FIXTURES + "DISK2.RED");
  lib[30] ^= 0x40;  // a byte of the name: the header CRC no longer fits
  put("a1", "BAD.RED", lib);
  machine({}, "{Esc}");
  int h = dos_open("A:\\BAD.RED", DOS_READ);
  ASSERT_GE(h, 0);
  FileRecord record{};
  record.piece = 7;
  record.flags = FILE_COMPRESSED;
  read_f(h, &record);
  dos_close(h);
  EXPECT_EQ(record.piece, 0);
  EXPECT_EQ(record.stored_size, 0u);
  EXPECT_FALSE(record.flags & FILE_COMPRESSED);
  EXPECT_TRUE(shown("Corrupted library file header -- This compressed file")) << trace();
  EXPECT_TRUE(shown("Funktion abgebrochen."));
  EXPECT_TRUE(shown("join"));
}

}  // namespace

// --- Immediate mode ------------------------------------------------------------------------

// With @IMMEDIATE set and the disk in the drive, each entry is installed while it is
// read: from one library kept open, each scan starting where the last one stopped and
// wrapping round to the start; the disk leaves the plan at @ENDDISK.
class Immediate : public DiskIn {
 protected:
  void SetUp() override {
    DiskIn::SetUp();
    fixture("a1", "SAMPLE.RED");
    ram_setup(RAM_BUFFER_MAX);
    press(PRESS_INIT | PRESS_EXPAND, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr,
          nullptr, 0, 0, 0);
  }
  void TearDown() override {
    ram_release();
    engine_reset();
    DiskIn::TearDown();
  }
  void run(const std::string& members, const std::string& keys = "") {
    machine({}, keys);
    set_int("@IMMEDIATE", 1);
    disks("@DEFINEDISK @LABEL = \"Disk 1\" @BEGINLIB SAMPLE " + members + " @ENDLIB @ENDDISK");
  }
  std::string installed(const std::string& name) { return bytes(root + "/c/PROD/" + name); }
  std::string original(const std::string& name) { return bytes(FIXTURES + "orig/" + name); }
};

using ImmediateEnd = Immediate;

TEST_F(Immediate, EntriesAreInstalledWhileTheScriptIsRead) {
  // NOISE.BIN lies after RUNS.BIN in the library: RUNS.BIN is found by wrapping round;
  // the wildcard goes once through the whole library (CHUNKS.TXT, EMPTY.TXT stored).
  run("@FILE NOISE.BIN @FILE RUNS.BIN @FILE *.TXT");
  for (const char* name : {"NOISE.BIN", "RUNS.BIN", "CHUNKS.TXT", "EMPTY.TXT"})
    EXPECT_EQ(installed(name), original(name)) << name;
  EXPECT_FALSE(std::filesystem::exists(root + "/c/PROD/EXACT.BIN"));
  EXPECT_EQ(context.disks, nullptr);  // installed, not planned
  EXPECT_EQ(immediate_library(), -1);
  EXPECT_EQ(engine.ram.pending, nullptr);
}

TEST_F(Immediate, OtherDisksArePlanned) {
  machine();
  set_int("@IMMEDIATE", 1);
  disks("@DEFINEDISK @LABEL = \"Disk 2\" @BEGINLIB SAMPLE @FILE RUNS.BIN @ENDLIB @ENDDISK");
  ASSERT_NE(context.disks, nullptr);
  EXPECT_EQ(names(file(0)->members), "RUNS.BIN");
  EXPECT_FALSE(std::filesystem::exists(root + "/c/PROD/RUNS.BIN"));
}

TEST_F(ImmediateEnd, AMissingMemberIsReportedOnceTheScanIsRound) {
  EXPECT_FAILS(run("@FILE NOISE.BIN @FILE GONE.DAT", "{Esc}x"));
  EXPECT_TRUE(shown("Datei erwartet, aber in der Bibliothek nicht gefunden")) << trace();
  EXPECT_TRUE(shown("Datei: GONE.DAT"));
}
