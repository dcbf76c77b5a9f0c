// Drive kinds, free space, emulated capacity, media changes and critical errors.
#include <fcntl.h>

#include <cstdio>

#include "platform/fs_fixture.h"

namespace {
struct Seen {
  int calls = 0;
  uint16_t word = 0;
  uint8_t code = 0xFF;
} seen;
void record_critical(uint16_t word, uint8_t code) {
  seen.calls++;
  seen.word = word;
  seen.code = code;
  dos_set_last_error(DOSERR_FAIL_ON_INT24);
}
}  // namespace

class FsDrives : public ::testing::Test {
 protected:
  ScratchDir tree;
  void SetUp() override {
    seen = Seen{};
    tree.sub("disk1");
    tree.sub("disk2");
    tree.write("disk1/DISK.ID", "one");
    tree.write("disk2/DISK.ID", "two");
    tree.write("disk2/ONLY2.TXT", "2");
    tree.sub("cd");
    tree.write("cd/CD.TXT", "cd");
    configure({"--floppy", "A=" + tree.path + "/disk1," + tree.path + "/disk2", "--floppy",
               "B=", "--drive", "C=" + tree.sub("c"), "--cdrom", "E=" + tree.path + "/cd",
               "--net", "N=" + tree.sub("net"), "--size", "C=1440K"});
  }
  void TearDown() override { dos_set_critical_handler(nullptr); }
};

TEST_F(FsDrives, KindsAsDosAnswersThem) {
  struct { int drive; int removable; int remote; bool cdrom; } cases[] = {
      {1, 0, 0, false}, {2, 0, 0, false}, {3, 1, 0, false}, {5, 0, 0, true}, {14, -1, 1, false}};
  for (auto& c : cases) {
    EXPECT_EQ(dos_is_removable(c.drive), c.removable) << c.drive;
    EXPECT_EQ(dos_is_remote(c.drive), c.remote) << c.drive;
    EXPECT_EQ(dos_is_cdrom(c.drive - 1), c.cdrom) << c.drive;
  }
  EXPECT_EQ(dos_is_removable(4), -1);  // D: unmapped
  EXPECT_EQ(dos_last_error(), DOSERR_BAD_DRIVE);
  EXPECT_FALSE(dos_drive_exists(3));
  EXPECT_TRUE(dos_drive_exists(1));  // an empty drive can still be made current
  EXPECT_EQ(dos_set_drive(3), 26);
  EXPECT_EQ(dos_get_drive(), 0);  // unchanged
  EXPECT_EQ(dos_boot_drive(), 3);
  unsigned char sector[512];
  EXPECT_EQ(dos_read_boot_sector(0, sector), 0);
  EXPECT_EQ(sector[510], 0x55);
  EXPECT_EQ(dos_read_boot_sector(1, sector), -1);
  EXPECT_EQ(dos_last_error(), DOSERR_NOT_READY);
}

TEST_F(FsDrives, FreeSpaceFromSize) {
  uint16_t spc, free, bps, total;
  ASSERT_EQ(dos_free_space(3, &spc, &free, &bps, &total), 0);
  EXPECT_EQ(uint32_t(spc) * bps * total, 1474560u);
  EXPECT_EQ(uint32_t(spc) * bps * free, 1474560u);
  tree.write("c/BIG.DAT", std::string(100000, 'x'));
  ASSERT_EQ(dos_free_space(3, &spc, &free, &bps, &total), 0);
  uint32_t bytes = uint32_t(spc) * bps * free;
  EXPECT_LE(bytes, 1474560u - 100000u);
  EXPECT_GT(bytes, 1474560u - 100000u - uint32_t(spc) * bps);
  EXPECT_EQ(dos_free_space(4, &spc, &free, &bps, &total), -1);  // D: unmapped
  // Host figures are capped at what 36h can say.
  ASSERT_EQ(dos_free_space(14, &spc, &free, &bps, &total), 0);
  EXPECT_LE(spc, 64);
  EXPECT_EQ(bps, 512);
  EXPECT_LE(free, total);
}

TEST_F(FsDrives, WriteComesUpShortOnAFullEmulatedDisk) {
  configure({"--drive", "C=" + tree.path + "/c", "--size", "C=1K"});
  int h = dos_create("C:\\A.DAT", 0);
  std::string data(1000, 'a');
  EXPECT_EQ(dos_write(h, data.data(), 600), 600);
  EXPECT_EQ(dos_write(h, data.data(), 1000), 424);
  EXPECT_EQ(dos_write(h, data.data(), 10), 0);
  // Overwriting inside the file needs no new space.
  EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), 0);
  EXPECT_EQ(dos_write(h, data.data(), 1000), 1000);
  dos_close(h);
  uint16_t spc, free, bps, total;
  ASSERT_EQ(dos_free_space(3, &spc, &free, &bps, &total), 0);
  EXPECT_EQ(free, 0);
}

TEST_F(FsDrives, MediaChangeAndEject) {
  EXPECT_EQ(dos_slurp("A:\\DISK.ID"), "one");
  int h = dos_open("A:\\DISK.ID", DOS_READ);
  ASSERT_EQ(dos_chdir("A:\\"), 0);
  dos_change_media(0);
  EXPECT_EQ(dos_slurp("A:\\DISK.ID"), "two");
  EXPECT_EQ(dos_slurp("A:\\ONLY2.TXT"), "2");
  // The old medium's handle is gone with it.
  char c;
  EXPECT_EQ(dos_read(h, &c, 1), -1);
  EXPECT_EQ(dos_last_error(), DOSERR_NOT_READY);
  // Read to its end, it has ended: DOS knows that from the open file, not the disk.
  EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_END), 3);
  EXPECT_EQ(dos_read(h, &c, 1), 0);
  dos_close(h);
  dos_change_all_media();  // wraps round
  EXPECT_EQ(dos_slurp("A:\\DISK.ID"), "one");
  dos_eject(0);
  EXPECT_LT(dos_open("A:\\DISK.ID", DOS_READ), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_NOT_READY);
  dos_change_media(0);
  EXPECT_EQ(dos_slurp("A:\\DISK.ID"), "two");
  // Inserting a medium by its number; a number past the list leaves the drive as it is.
  dos_insert_media(0, 0);
  EXPECT_EQ(dos_slurp("A:\\DISK.ID"), "one");
  dos_insert_media(0, 5);
  EXPECT_EQ(dos_slurp("A:\\DISK.ID"), "one");
  EXPECT_EQ(dos_media_count(0), 2);
  EXPECT_EQ(dos_media_count(2), 0);
}

TEST_F(FsDrives, CriticalErrorsGoThroughTheHandler) {
  dos_set_critical_handler(record_critical);
  DosFindData f;
  EXPECT_EQ(dos_find_first("B:\\*.*", 0, &f), DOSERR_FAIL_ON_INT24);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.code, 2);
  EXPECT_EQ(seen.word & 0xFF, 1);  // drive B
  EXPECT_EQ(seen.word & 0x8000, 0);  // a disk, not a device

  uint16_t spc, free, bps, total;
  EXPECT_EQ(dos_free_space(2, &spc, &free, &bps, &total), -1);
  EXPECT_EQ(dos_last_error(), DOSERR_FAIL_ON_INT24);

  int h = dos_open("A:\\DISK.ID", DOS_READ);
  dos_eject(0);
  char c;
  EXPECT_EQ(dos_read(h, &c, 1), -1);
  EXPECT_EQ(dos_last_error(), DOSERR_FAIL_ON_INT24);
  EXPECT_EQ(seen.word & 0xFF, 0);
  dos_close(h);

  // Writing to the CD-ROM: write protect.
  EXPECT_LT(dos_create("E:\\NEW.TXT", 0), 0);
  EXPECT_EQ(seen.code, 0);
  EXPECT_EQ(dos_last_error(), DOSERR_FAIL_ON_INT24);
  EXPECT_EQ(dos_slurp("E:\\CD.TXT"), "cd");
  EXPECT_LT(dos_delete("E:\\CD.TXT"), 0);
  EXPECT_TRUE(tree.exists("cd/CD.TXT"));

  dos_set_critical_handler(nullptr);
  EXPECT_LT(dos_create("E:\\NEW.TXT", 0), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_WRITE_PROTECT);
  EXPECT_LT(dos_open("B:\\X", DOS_READ), 0);
  EXPECT_EQ(dos_last_error(), DOSERR_NOT_READY);
}

// Lookups keep the names of each directory: they follow the program's own changes at
// once, and changes from outside as soon as the directory's time has moved.
TEST_F(FsDrives, NamesFollowOwnAndOutsideChanges) {
  std::string c = tree.path + "/c";
  auto settle = [&] {  // the directory's last change lies long past: its names are kept
    struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, c.c_str(), past, 0), 0);
  };
  auto present = [](const char* path) {
    uint16_t attributes = 0;
    return dos_get_attributes(path, &attributes) == 0;
  };
  settle();
  EXPECT_FALSE(present("C:\\OUT.TXT"));
  tree.write("c/out.txt", "x");
  EXPECT_TRUE(present("C:\\OUT.TXT"));
  settle();
  EXPECT_TRUE(present("C:\\OUT.TXT"));
  std::remove((c + "/out.txt").c_str());
  EXPECT_FALSE(present("C:\\OUT.TXT"));

  settle();
  EXPECT_FALSE(present("C:\\NEW.TXT"));
  int h = dos_create("C:\\NEW.TXT", 0);
  ASSERT_GE(h, 0);
  dos_close(h);
  EXPECT_TRUE(present("C:\\new.txt"));
  ASSERT_EQ(dos_rename("C:\\NEW.TXT", "C:\\OLD.TXT"), 0);
  EXPECT_FALSE(present("C:\\NEW.TXT"));
  EXPECT_TRUE(present("C:\\OLD.TXT"));
  ASSERT_EQ(dos_delete("C:\\OLD.TXT"), 0);
  EXPECT_FALSE(present("C:\\OLD.TXT"));
  ASSERT_EQ(dos_mkdir("C:\\SUB"), 0);
  EXPECT_TRUE(present("C:\\SUB"));
  ASSERT_EQ(dos_rmdir("C:\\SUB"), 0);
  EXPECT_FALSE(present("C:\\SUB"));

  // A change from outside after the program's own: seen once the directory's time lies
  // past the program's change (set ahead here, as a change a moment later moves it).
  h = dos_create("C:\\MINE.TXT", 0);
  ASSERT_GE(h, 0);
  dos_close(h);
  tree.write("c/theirs.txt", "y");
  struct timespec ahead[2];
  clock_gettime(CLOCK_REALTIME, &ahead[0]);
  ahead[0].tv_sec += 60;
  ahead[1] = ahead[0];
  ASSERT_EQ(utimensat(AT_FDCWD, c.c_str(), ahead, 0), 0);
  EXPECT_TRUE(present("C:\\THEIRS.TXT"));
  EXPECT_TRUE(present("C:\\MINE.TXT"));
}
