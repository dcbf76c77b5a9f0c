// The drive table: filling it from the mapped drives, the free-space query and its
// plausibility check, the readable-disk test, overwritten bytes and the plan check.
#include <string>

#include "common/run_end.h"
#include "drives/drives.h"
#include "drives/state.h"
#include "engine/engine_fixture.h"
#include "platform/dos.h"

namespace {

// Gives each test a small machine of five drives. SetUp() only makes the host directories; a test
// writes its files there and then calls machine(), which maps the drives and fills the table.
// Files that should show in the start-up figures must exist before that call, as C: is measured
// there.
class Drives : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir("a");
    dir("c/APP");
    dir("d");
    dir("e");
    dir("f");
  }
  // A: floppy with a disk, B: empty floppy, C: fixed disk of 100K, D: CD-ROM, E: network.
  void machine(const std::string& keys = "") {
    // The empty path after B= makes a drive without a disk. The fixed size of 100K (102400 bytes)
    // keeps the figures independent of the host's own disk.
    start({"--floppy", "A=" + root_ + "/a", "--floppy", "B=", "--drive", "C=" + root_ + "/c",
           "--size", "C=100K", "--cdrom", "D=" + root_ + "/d", "--net", "E=" + root_ + "/e"},
          keys);
    // A test may call machine() repeatedly, so what the last round left in the table, such as an
    // unlimited size, has to go first.
    drive_table_reset();
    init_drive_table();
  }
};

using DrivesEnd = Drives;

TEST_F(Drives, FilledFromTheMachine) {
  file("c/APP/OLD.EXE", 2048);
  machine();
  EXPECT_EQ(dos_get_drive(), 0);  // the start drive is current again
  // The kind alone does not tell a network drive from an absent one, as both are -1; the flags do,
  // with DRIVE_EXISTS set for E but not for F.
  const struct { char letter; int16_t kind; uint8_t flags; } cases[] = {
      {'A', 1, DRIVE_EXISTS},
      {'B', 1, DRIVE_EXISTS},
      {'C', 0, DRIVE_EXISTS},
      {'D', 1, DRIVE_EXISTS | DRIVE_CDROM},
      {'E', -1, DRIVE_EXISTS | DRIVE_NETWORK},
      {'F', -1, 0},
      {'Z', -1, 0},
  };
  for (const auto& c : cases) {
    const DriveEntry& e = drive_table(c.letter - 'A');
    EXPECT_EQ(e.kind, c.kind) << c.letter;
    EXPECT_EQ(e.flags, c.flags) << c.letter;
  }
  // Only fixed disks are measured at start-up; absent drives are -1.
  EXPECT_EQ(drive_table(2).total_size, 100 * 1024);
  EXPECT_EQ(drive_table(2).free_size, 100 * 1024 - 2048);
  EXPECT_EQ(drive_table(0).total_size, 0);
  EXPECT_EQ(drive_table(5).total_size, -1);
  EXPECT_EQ(drive_table(5).free_size, -1);
  // The function gives a reference into the shared state, not a copy, so tests can set
  // drive_table_state directly and the checks see it. 25 (Z) is the last valid index.
  EXPECT_EQ(&drive_table(25), &drive_table_state.table[25]);
}

TEST_F(DrivesEnd, IndexOutOfRangeIsFatal) {
  machine("{Esc}");
  // 26 is one past Z. The regex is empty because the message is looked for in the screen trace,
  // not on stderr; the queued Esc answers it.
  EXPECT_RUN_END(drive_table(26), 1, "");
  EXPECT_NE(trace().find("Reference to drive_table() out of range"), std::string::npos);
}

TEST_F(Drives, CkdriveOpen) {
  machine();
  EXPECT_EQ(ckdrive_open('a'), 0);   // a disk in the drive
  EXPECT_EQ(ckdrive_open('B'), 1);   // empty drive
  EXPECT_EQ(ckdrive_open(1), 1);     // the same by index
  EXPECT_EQ(ckdrive_open('C'), -1);  // fixed
  EXPECT_EQ(dos_last_error(), 0);    // the failed read leaves no error behind
}

TEST_F(DrivesEnd, CkdriveOpenRejectsANonDrive) {
  machine("{Esc}");
  EXPECT_RUN_END(ckdrive_open('#'), 1, "");
  EXPECT_NE(trace().find("Invalid drive in ckdrive_open()"), std::string::npos);
}

TEST_F(Drives, QueryTakesPlausibleAnswers) {
  machine();
  // The drive number counts from 1 here, so 3 is C:, index 2 in the table. Then come sectors per
  // cluster, available clusters, bytes per sector and total clusters.
  EXPECT_EQ(drive_take_answer(3, 4, 100, 512, 200), 0);
  EXPECT_EQ(drive_last_measure().sectors_per_cluster, 4u);
  EXPECT_EQ(drive_last_measure().available_clusters, 100u);
  EXPECT_EQ(drive_last_measure().total_clusters, 200u);
  EXPECT_EQ(drive_last_measure().bytes_per_sector, 512);
  EXPECT_EQ(drive_take_answer(3, 512, 200, 10240, 200), 0);  // the limits themselves
}

TEST_F(Drives, ImplausibleAnswerAsksAndJCountsTheDriveAsUnlimited) {
  // Each case breaks one rule: no sectors per cluster, 513 where 512 is the limit, 11 clusters
  // available out of 10, and 10241 bytes per sector where 10240 is the limit.
  const struct { uint16_t ax, bx, cx, dx; } cases[] = {
      {0, 1, 512, 10}, {513, 1, 512, 10}, {1, 11, 512, 10}, {1, 1, 10241, 10}};
  for (const auto& c : cases) {
    machine("j");
    EXPECT_EQ(drive_take_answer(3, c.ax, c.bx, c.cx, c.dx), 1) << c.ax << " " << c.cx;
    EXPECT_EQ(drive_table(2).free_size, 0x7FFFFFFF);
    EXPECT_EQ(drive_table(2).total_size, 0x7FFFFFFF);
    EXPECT_EQ(drive_last_measure().available_clusters, 0x7FFFFFFFu);
    std::string shown = trace();
    EXPECT_NE(shown.find("INTERNER MS-DOS FEHLER GEFUNDEN"), std::string::npos);
    EXPECT_NE(shown.find("Kann die Größe des Laufwerks C: nicht feststellen."), std::string::npos);
  }
  machine("j");
  // Only AX is out of range: 0x2800 is 10240, just within the limit. Values are shown as four
  // hexadecimal digits, so 0x12 appears as 0012.
  drive_take_answer(3, 0, 0x12, 0x2800, 0xABCD);
  EXPECT_NE(trace().find("AX: 0000, BX: 0012, CX: 2800, DX: ABCD"), std::string::npos);
}

TEST_F(DrivesEnd, ImplausibleAnswerAndNEndTheInstallation) {
  machine("nx");
  EXPECT_ABORTS(drive_take_answer(3, 0, 1, 512, 10));
  EXPECT_NE(trace().find("Ausführung unterbrochen."), std::string::npos);
}

TEST_F(Drives, ProbeIsSilentAndNoDriveIsReported) {
  machine();  // no keys: any prompt would end the test program
  // While the probe is on, a failure gives -1 without a question. It is switched off again below,
  // before the failure on B: that has to be reported.
  set_drive_probe(true);
  EXPECT_EQ(drive_take_answer(3, 0, 1, 512, 10), -1);
  EXPECT_EQ(drive_query(2), -1);  // empty floppy
  set_drive_probe(false);
  machine("{Esc}");
  EXPECT_EQ(drive_free_size('b'), -1);
  EXPECT_NE(trace().find("Kann auf Laufwerk B: nicht zugreifen"), std::string::npos);
}

TEST_F(Drives, OverwrittenBytes) {
  file("c/APP/OLD.EXE", 5000);
  dir("c/APP/SUB");
  file("c/APP/SUB/IN.DAT", 700);
  file("c/TOP.TXT", 40);
  file("a/NOTE.TXT", 300);
  machine();
  recount_begin(-1, false);
  count_overwritten(-1, "C:\\APP\\OLD.EXE", nullptr, false);
  count_overwritten(-1, "C:\\APP\\NEW.EXE", nullptr, false);  // not there
  EXPECT_EQ(drive_table(2).bytes_overwritten, 5000u);
  // Drives count from 0 here, unlike in drive_take_answer(), so 3 is D:. The total of C: must
  // neither drop to 0 nor grow to 10000.
  recount_begin(3, false);  // one drive only: C is left alone
  count_overwritten(3, "C:\\APP\\OLD.EXE", nullptr, false);
  EXPECT_EQ(drive_table(2).bytes_overwritten, 5000u);

  // A directory found missing passes its own files by and nothing else: a missing file
  // or an invalid name leaves its directory looked at, a deeper directory and the
  // drive's root still count, and the next recount looks again.
  recount_begin(-1, false);
  count_overwritten(-1, "C:\\GONE\\A.TXT", nullptr, false);
  count_overwritten(-1, "C:\\GONE\\B.TXT", nullptr, false);
  count_overwritten(-1, "C:\\APP\\NEW.EXE", nullptr, false);
  count_overwritten(-1, "C:\\APP\\NO NAME.EXE", nullptr, false);
  count_overwritten(-1, "C:\\APP\\OLD.EXE", nullptr, false);
  count_overwritten(-1, "C:\\APP\\SUB\\IN.DAT", nullptr, false);
  count_overwritten(-1, "C:\\GONE/X.TXT", nullptr, false);
  count_overwritten(-1, "C:\\TOP.TXT", nullptr, false);
  // 5000 for OLD.EXE, 700 for IN.DAT and 40 for TOP.TXT; the other names add nothing.
  EXPECT_EQ(drive_table(2).bytes_overwritten, 5740u);
  ASSERT_EQ(dos_mkdir("C:\\GONE"), 0);
  int h = dos_create("C:\\GONE\\A.TXT", 0);
  ASSERT_GE(h, 0);
  ASSERT_EQ(dos_write(h, "eleven byte", 11), 11);
  dos_close(h);
  // The last count found C:\GONE missing, and only a new recount forgets that. The total of 11
  // also shows that the former 5740 is cleared.
  recount_begin(-1, false);
  count_overwritten(-1, "C:\\GONE\\B.TXT", nullptr, false);
  count_overwritten(-1, "C:\\GONE\\A.TXT", nullptr, false);
  EXPECT_EQ(drive_table(2).bytes_overwritten, 11u);

  // A removable drive counts onto its current output disk when the label matches.
  char first[] = "DISK 1", second[] = "DISK 2";
  OutDiskRecord disk1{first, 0, 0, 0, 0, nullptr}, disk2{second, 0, 0, 0, 0, &disk1};
  drive_table_state.table[0].current_out_disk = &disk1;
  recount_begin(0, false);
  // The label is compared with the current disk only: disk2 bears the label given here, yet gets
  // nothing.
  count_overwritten(0, "A:\\NOTE.TXT", "DISK 2", false);
  EXPECT_EQ(disk1.overwritten, 0u);
  count_overwritten(0, "A:\\NOTE.TXT", "DISK 1", false);
  EXPECT_EQ(disk1.overwritten, 300u);
  EXPECT_EQ(disk2.overwritten, 0u);
  // With REQUIRES_HARDDISK the drive is counted like a fixed one.
  recount_begin(0, true);
  count_overwritten(0, "A:\\NOTE.TXT", nullptr, true);
  EXPECT_EQ(drive_table(0).bytes_overwritten, 300u);
}

TEST_F(Drives, PlanCheckPassesWithExactlyEnoughSpace) {
  file("c/APP/OLD.EXE", 5000);
  machine();
  uint32_t free_bytes = static_cast<uint32_t>(drive_free_size('C'));
  drive_table_state.table[2].bytes_overwritten = 5000;
  // Needed equals free plus overwritten, the most that may pass; PlanCheckReportsTheShortfall goes
  // one byte further.
  drive_table_state.table[2].bytes_needed = free_bytes + 5000;
  drive_table_state.table[0].bytes_needed = 99999999;  // a floppy: checked disk by disk later
  check_needed_space(false);
  check_required_space('C', free_bytes + 5000);
  drive_table_state.table[5].bytes_needed = 1;  // absent drives are not checked
  check_needed_space(false);
}

TEST_F(DrivesEnd, PlanCheckReportsTheShortfall) {
  machine("{Esc}x");
  uint32_t free_bytes = static_cast<uint32_t>(drive_free_size('C'));
  drive_table_state.table[2].bytes_overwritten = 7;
  drive_table_state.table[2].bytes_needed = free_bytes + 8;
  EXPECT_FAILS(check_needed_space(false));
  std::string shown = trace();
  EXPECT_NE(shown.find("Das Laufwerk C: hat nicht genügend freien Platz."), std::string::npos) << shown;
  EXPECT_NE(shown.find("Es muß mindestens " + std::to_string(free_bytes + 8) + " Bytes"), std::string::npos);
  EXPECT_NE(shown.find("hat zur Zeit nur " + std::to_string(free_bytes) + " Bytes frei,"), std::string::npos);
  EXPECT_NE(shown.find("plus 7 Bytes der Dateien, die überschrieben werden."), std::string::npos);
  EXPECT_NE(shown.find("Ausführung unterbrochen."), std::string::npos);
}

TEST_F(DrivesEnd, RequiredSpaceChecksTheOutputDrive) {
  machine("{Esc}x");
  drive_table_state.table[2].bytes_needed = 0;
  EXPECT_FAILS(check_required_space('c', static_cast<uint32_t>(drive_table(2).free_size) + 1));
  EXPECT_NE(trace().find("Das Laufwerk C: hat nicht genügend freien Platz."), std::string::npos);
}

TEST_F(DrivesEnd, RemovableDrivesAreCheckedWithRequiresHarddisk) {
  machine("{Esc}x");
  // As a signed number this would be -16 and would pass, so the comparison has to be unsigned. The
  // argument true brings the floppy into the check; with false it is left out.
  drive_table_state.table[0].bytes_needed = 0xFFFFFFF0u;  // more than any disk reports
  EXPECT_FAILS(check_needed_space(true));
}

TEST_F(Drives, TableResetForgetsWhatWasKnown) {
  machine();
  drive_free_size('c');
  // set_drive_probe() returns the former setting, which is how the last check sees that the reset
  // switched the probe off.
  set_drive_probe(true);
  drive_table_reset();
  EXPECT_EQ(drive_table(2).total_size, 0);
  EXPECT_EQ(drive_table(2).free_size, 0);
  EXPECT_EQ(drive_last_measure().bytes_per_sector, 0);
  EXPECT_FALSE(set_drive_probe(false));
}

TEST_F(Drives, OutputFloppiesListNewestFirstAndCountOnTheCurrentOne) {
  machine();
  char first[] = "DISK 1", second[] = "DISK 2";
  OutDiskRecord disk1{first, 0, 0, 0, 0, nullptr}, disk2{second, 0, 0, 0, 0, nullptr};
  drive_add_out_disk(0, &disk1);
  drive_add_out_disk(0, &disk2);
  // The older disk is made current although disk2 heads the list, so the checks show that the
  // calls follow the current disk and not the newest.
  drive_set_current_out_disk(0, &disk1);
  drive_out_disk_add_needed(0, 100);
  drive_out_disk_add_needed(0, 20);
  drive_out_disk_measured(0, 5000);
  drive_out_disk_labelled(0);
  EXPECT_EQ(drive_table(0).out_disks, &disk2);
  EXPECT_EQ(disk2.next, &disk1);
  EXPECT_EQ(disk1.needed, 120u);
  EXPECT_EQ(disk1.free, 5000u);
  EXPECT_EQ(disk1.labelled, 1);
  EXPECT_EQ(disk2.needed + disk2.free + disk2.labelled, 0u);

  EXPECT_EQ(drive_take_out_disk(0), &disk2);
  EXPECT_EQ(drive_table(0).out_disks, &disk1);
  EXPECT_EQ(drive_take_out_disk(0), &disk1);
  EXPECT_EQ(drive_take_out_disk(0), nullptr);

  // A record has a single next link, so disk1 can go on the list of B: only after it was taken off
  // that of A:.
  drive_add_out_disk(1, &disk1);
  drive_set_current_out_disk(1, &disk1);
  drive_forget_out_disks();
  EXPECT_EQ(drive_table(1).out_disks, nullptr);
  EXPECT_EQ(drive_table(1).current_out_disk, nullptr);
}

}  // namespace
