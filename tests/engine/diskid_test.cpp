// Distribution disks and output floppies: DISK.ID written and read back, the input disk
// check with each of its messages, and the output floppy check (blank floppy, another
// product or version, no room, empty drive).
#include <filesystem>
#include <fstream>
#include <string>

#include "common/run_end.h"
#include "engine/diskid.h"
#include "engine/install.h"
#include "engine/engine_fixture.h"
#include "screen/prompt.h"
#include "statements/plan_fixture.h"

namespace {

class DiskId : public PlanTest {
 protected:
  DiskRecord disk{};
  char label_text[16] = "Disk 2";

  void SetUp() override {
    PlanTest::SetUp();
    a_media = "a1,a2,a3";
    for (const char* medium : {"a1", "a2", "a3"}) script_env::host_dir(root, medium);
    disk.label = label_text;
    engine_reset();
  }
  void id(const std::string& medium, const std::string& text) {
    std::ofstream(root + "/" + medium + "/DISK.ID", std::ios::binary) << text;
  }
  bool shown(const std::string& text) { return trace().find(text) != std::string::npos; }
};

using DiskIdEnd = DiskId;

TEST_F(DiskId, MakeIdWritesLineFeedCarriageReturnAndReadsBack) {
  script_env::host_dir(root, "b");
  machine({"--floppy", "B=" + root + "/b"});
  make_id(&context, "Ziel 1", 1);  // drive number 1 is B
  EXPECT_EQ(script_env::read_file(root + "/b/DISK.ID"), "Produkt\n\r1.0\n\rZiel 1\n\r");
  make_id(&context, "Ziel 2", 'b');  // an old file is replaced
  char product[DISK_ID_LINE], version[DISK_ID_LINE], label[DISK_ID_LINE];
  ASSERT_EQ(read_id('B', product, sizeof product, version, sizeof version, label, sizeof label), 1);
  EXPECT_STREQ(product, "Produkt");
  EXPECT_STREQ(version, "1.0");
  EXPECT_STREQ(label, "Ziel 2");
}

// The disk in the drive is taken when product, version and label fit, whatever their case
// and the line ends of the file; otherwise the user is told why and asked for the disk
// until it is there.
TEST_F(DiskId, NewInDiskAsksUntilTheRightDiskIsIn) {
  const struct {
    const char* first;  // DISK.ID of medium 1 (nullptr: none)
    const char* keys;   // the keys that bring medium 2 (the right disk)
    const char* message;
  } cases[] = {
      {"produkt\r\n1.0\r\ndisk 2  \r\n", "", nullptr},
      {"Produkt\r\n1.0\r\nDisk 1\r\n", "{Swap A}x", "Please insert the disk labeled:"},
      {"Fremd\r\n1.0\r\nDisk 2\r\n", "{Esc}{Swap A}x", "contains files for"},
      {"Produkt\r\n2.0\r\nDisk 2\r\n", "{Esc}{Swap A}x", "which is now being installed is: \"1.0\""},
      {nullptr, "{Swap A}W", "is not the Master Distribution Disk"},
      {"Produkt\r\n1.0\r\nDisk 1\r\n", "{Eject A}x{Insert A 2}W", "Laufwerk nicht bereit"},
      {"Produkt\r\n1.0\r\nDisk 1\r\n", "S{Swap A}x", "for Produkt version 1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    std::filesystem::remove(root + "/trace.txt");
    std::filesystem::remove(root + "/a1/DISK.ID");
    if (c.first) id("a1", c.first);
    id("a2", "Produkt\r\n1.0\r\nDisk 2\r\n");
    machine({}, c.keys);
    EXPECT_EQ(new_in_disk(&context, &disk), 0);
    if (c.message) {
      EXPECT_TRUE(shown(c.message)) << trace();
    } else {
      EXPECT_FALSE(shown("Disk 2"));
    }
  }
}

// After an eject the next swap inserts the medium that follows the ejected one.
TEST_F(DiskId, EmptyDriveIsAFaultAtTheDriveNotAWrongDisk) {
  id("a2", "Produkt\r\n1.0\r\nDisk 2\r\n");
  machine({}, "W{Swap A}W");
  dos_eject(0);
  EXPECT_EQ(new_in_disk(&context, &disk), 0);
  std::string t = trace();
  EXPECT_NE(t.find("Unable to read disk ID file \"A:\\DISK.ID\""), std::string::npos) << t;
  EXPECT_NE(t.find("Laufwerk nicht bereit"), std::string::npos);
  EXPECT_EQ(t.find("Master Distribution Disk"), std::string::npos);
  EXPECT_NE(t.find("Möchtest Du wiederholen oder abbrechen (W/A)?"), std::string::npos);
}

TEST_F(DiskId, UnusableDiskIdCountsAsTheWrongDisk) {
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {std::string(1001, 'x'), "DISK.ID file is too large."},
      {"Produkt\r1.0\r" + std::string(300, 'L') + "\r", "data on line 3 that is invalid (it is too long)."},
      {"Produkt\r\r\rDisk 2\r", nullptr},  // an empty line
  };
  for (const auto& c : cases) {
    std::filesystem::remove(root + "/trace.txt");
    id("a1", c.text);
    id("a2", "Produkt\r\n1.0\r\nDisk 2\r\n");
    machine({}, c.message ? "x{Swap A}x" : "{Swap A}x");
    EXPECT_EQ(new_in_disk(&context, &disk), 0);
    std::string t = trace();
    if (c.message) {
      EXPECT_NE(t.find(c.message), std::string::npos) << t;
    }
    EXPECT_NE(t.find("Please insert the disk labeled:"), std::string::npos) << t;
    EXPECT_EQ(t.find("contains files for"), std::string::npos) << t;
  }
}

// A disk found right is not read again while its medium stays in the drive (each member
// of a library asks); another medium is checked anew.
TEST_F(DiskId, TheSameMediumIsNotReadAgain) {
  id("a1", "Produkt\r\n1.0\r\nDisk 2\r\n");
  id("a2", "Fremd\r\n1.0\r\nDisk 2\r\n");
  id("a3", "Produkt\r\n1.0\r\nDisk 2\r\n");
  machine({}, "{Esc}{Swap A}x");
  EXPECT_EQ(new_in_disk(&context, &disk), 0);
  std::filesystem::remove(root + "/a1/DISK.ID");  // not read: no question
  EXPECT_EQ(new_in_disk(&context, &disk), 0);
  EXPECT_FALSE(shown("Unable to read disk ID file"));
  dos_change_media(0);  // the other product's disk: asked for the right one (medium 3)
  EXPECT_EQ(new_in_disk(&context, &disk), 0);
  EXPECT_TRUE(shown("contains files for")) << trace();
}

TEST_F(DiskId, BellRingsWhenTheScriptAsksForIt) {
  id("a1", "Produkt\r\n1.0\r\nDisk 1\r\n");
  id("a2", "Produkt\r\n1.0\r\nDisk 2\r\n");
  machine({}, "{Swap A}x");
  insert_var("@INDISKBELL", VAR_INTEGER, 0)->value = 1;
  unsigned before = bells_rung();
  EXPECT_EQ(new_in_disk(&context, &disk), 0);
  EXPECT_EQ(bells_rung(), before + 1);
}

TEST_F(DiskIdEnd, EscAtTheInsertPromptEndsTheInstallation) {
  id("a1", "Produkt\r\n1.0\r\nDisk 1\r\n");
  machine({}, "{Esc}x");
  EXPECT_ABORTS(new_in_disk(&context, &disk));
  EXPECT_TRUE(shown("Please insert the disk labeled:"));
  EXPECT_TRUE(shown("Ausführung unterbrochen."));
}

// --- Output floppies ---------------------------------------------------------------------

class OutDisk : public DiskId {
 protected:
  FileRecord record{};
  OutDiskRecord first{}, second{};
  char out_label1[16] = "Ziel 1";
  char out_label2[16] = "Ziel 2";
  char out_name[16] = "B:\\X.DAT";

  void SetUp() override {
    DiskId::SetUp();
    script_env::host_dir(root, "b1");
    script_env::host_dir(root, "b2");
  }
  // B: is a floppy drive with media b1, b2 (and --size for all of them).
  void floppy_b(const std::string& keys, const std::string& size = "1M") {
    machine({"--floppy", "B=" + root + "/b1," + root + "/b2", "--size", "B=" + size}, keys);
    first.label = out_label1;
    second.label = out_label2;
    drive_add_out_disk(1, &second);
    drive_add_out_disk(1, &first);
    drive_set_current_out_disk(1, &first);
    record.out_name = out_name;
    record.name = out_name;
    record.flags = FILE_OUT_ABSOLUTE;
    record.out_disk_label = out_label1;
  }
};

using OutDiskEnd = OutDisk;

TEST_F(OutDisk, BlankFloppyIsLabelledAtOnce) {
  floppy_b("x");
  first.needed = 1000;
  new_out_disk(&context, &record);
  EXPECT_EQ(script_env::read_file(root + "/b1/DISK.ID"), "Produkt\n\r1.0\n\rZiel 1\n\r");
  EXPECT_TRUE(shown("please remember to label")) << trace();
  EXPECT_TRUE(shown("the disk in drive B: as the \"Ziel 1\" disk."));
  EXPECT_EQ(first.labelled, 1);
  // The floppy is known now: the next file for it goes on without a question.
  std::filesystem::remove(root + "/trace.txt");
  new_out_disk(&context, &record);
  EXPECT_FALSE(shown("Ziel"));
}

TEST_F(OutDisk, AnotherProductsFloppyIsTakenOverWhenTheUserAgrees) {
  id("b1", "Fremd\r\n9.9\r\nAlt\r\n");
  floppy_b("J");
  new_out_disk(&context, &record);
  EXPECT_TRUE(shown("Name from DISK.ID: \"Fremd\"")) << trace();
  EXPECT_TRUE(shown("Do you wish to add the files for Produkt to this disk (Y/N)?"));
  EXPECT_EQ(script_env::read_file(root + "/b1/DISK.ID"), "Produkt\n\r1.0\n\rZiel 1\n\r");
}

TEST_F(OutDisk, OtherVersionRefusedAsksForAnotherFloppy) {
  id("b1", "Produkt\r\n0.9\r\nZiel 1\r\n");
  floppy_b("N{Swap B}x");
  new_out_disk(&context, &record);
  std::string t = trace();
  EXPECT_NE(t.find("The version of Produkt on the disk in drive B: is: 0.9"), std::string::npos) << t;
  EXPECT_NE(t.find("Please label a blank, formatted"), std::string::npos);
  EXPECT_NE(t.find("Press [Esc] to abort, any other key to continue..."), std::string::npos);
  // b2 was blank: labelled without the reminder, as the user was just asked to label it.
  EXPECT_EQ(script_env::read_file(root + "/b2/DISK.ID"), "Produkt\n\r1.0\n\rZiel 1\n\r");
  EXPECT_EQ(t.find("please remember to label"), std::string::npos);
  EXPECT_EQ(script_env::read_file(root + "/b1/DISK.ID"), "Produkt\r\n0.9\r\nZiel 1\r\n");
}

TEST_F(OutDisk, FloppyWithoutRoomIsRefusedWithTheNumbers) {
  id("b1", "Produkt\r\n1.0\r\nZiel 1\r\n");
  id("b2", "Produkt\r\n1.0\r\nZiel 1\r\n");
  std::ofstream(root + "/b1/BIG.DAT", std::ios::binary) << std::string(900 * 1024, 'x');
  floppy_b("{Swap B}x");
  first.needed = 500 * 1024;
  new_out_disk(&context, &record);
  std::string t = trace();
  EXPECT_NE(t.find("The disk in output drive B: does not have enough space."), std::string::npos) << t;
  EXPECT_NE(t.find("Please place a disk with at least 512000 bytes free in drive B:"), std::string::npos);
  EXPECT_NE(t.find("bytes currently free,"), std::string::npos);
  EXPECT_EQ(first.labelled, 1);
}

TEST_F(OutDisk, SwitchesToTheRecordsFloppyAndAsksForIt) {
  id("b1", "Produkt\r\n1.0\r\nZiel 1\r\n");
  id("b2", "Produkt\r\n1.0\r\nZiel 2\r\n");
  floppy_b("{Swap B}x");
  first.labelled = 1;
  new_out_disk(&context, &record);  // Ziel 1 is in the drive
  EXPECT_FALSE(shown("Ziel"));
  record.out_disk_label = out_label2;
  new_out_disk(&context, &record);
  EXPECT_EQ(drive_table(1).current_out_disk, &second);
  EXPECT_TRUE(shown("Please label a blank, formatted")) << trace();
  EXPECT_TRUE(shown("disk \"Ziel 2\", and place it in drive B:."));
}

TEST_F(OutDisk, EmptyDriveWaitsForAFloppy) {
  id("b1", "Produkt\r\n1.0\r\nZiel 1\r\n");
  floppy_b("x{Insert B 1}x");
  dos_eject(1);
  new_out_disk(&context, &record);
  EXPECT_TRUE(shown("Laufwerk nicht bereit")) << trace();
  EXPECT_TRUE(shown("Drücke [Esc] um abzubrechen; jede andere Taste um fortzufahren..."));
  EXPECT_FALSE(std::filesystem::exists(root + "/b2/DISK.ID"));
}

TEST_F(OutDiskEnd, UnknownOutputLabelIsFatal) {
  floppy_b("x");
  char other[] = "Ziel 9";
  record.out_disk_label = other;
  EXPECT_RUN_END(new_out_disk(&context, &record), 1,
              "label \"Ziel 9\" for disk B: not previously found");
}

}  // namespace
