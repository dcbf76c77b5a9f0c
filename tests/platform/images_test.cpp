// Image media: the checks of a FAT image's listing and CD-ROM images read through
// libarchive (FAT images end to end: tests/cli/images_*.sh).
#ifdef DORVANT_ISO_WRITER
#include <archive.h>
#include <archive_entry.h>
#endif
#include <dirent.h>

#include <cstring>

#include "platform/fs_fixture.h"
#include "platform/images.h"

// Holds parse_attr_listing to one accepted listing and six refused ones. In the accepted row,
// "::/B" has no attribute letters at all and still counts as an entry.
TEST(ImageListing, RejectsWhatCouldLeaveOrConfuseTheTree) {
  struct { const char* listing; bool ok; const char* what; } cases[] = {
      {"D ::/\nD ::/SUB\nAHR ::/SUB/A.TXT\n ::/B\n", true, "a tree"},
      {"D ::/\nA ::/SUB/A.TXT\n", false, "a file in a directory never listed (a '/' in a name)"},
      {"D ::/\nA ::/../A.TXT\n", false, "a '..' component"},
      {"D ::/\nA ::/A.TXT\nA ::/a.txt\n", false, "the same name twice"},
      {"D ::/\nA ::/LONGFILENAME.TXT\n", false, "not an 8.3 name"},
      {"D ::/\nA ::/SUB/\n", false, "an empty last component"},
      {"garbage\n", false, "a line that is no entry"},
  };
  // Both outputs are made anew for each row, so no result depends on whether the parser empties
  // them, and the printed reason belongs to that row.
  for (auto& c : cases) {
    std::vector<ImageEntry> entries;
    std::string why;
    EXPECT_EQ(parse_attr_listing(c.listing, &entries, &why), c.ok) << c.what << ": " << why;
  }
  std::vector<ImageEntry> entries;
  std::string why;
  ASSERT_TRUE(parse_attr_listing("D ::/\nDH ::/SUB\nAHR ::/SUB/A.TXT\n", &entries, &why));
  // Three lines give two entries, because the root line "D ::/" makes none: SUB is index 0 and its
  // file index 1. The assertion stops the test before either index is used.
  ASSERT_EQ(entries.size(), 2u);
  // The "::/" prefix goes and the slashes turn into backslashes, so paths are relative to the root
  // of the medium.
  EXPECT_EQ(entries[1].path, "SUB\\A.TXT");
  EXPECT_EQ(entries[1].attrs, DOS_ATTR_ARCHIVE | DOS_ATTR_HIDDEN | DOS_ATTR_READONLY);
  EXPECT_TRUE(entries[0].is_dir);
}

// The listing has a section for each directory, and a row's path is put together from its
// section's heading and its own name.
TEST(ImageListing, LabelDirectoryDatesAndFileSizes) {
  DirListing dl;
  parse_dir_listing(" Volume in drive : is MY DISK    \n"
                    "Directory for ::/\n\n"
                    "SUB          <DIR>     1990-01-02   3:04 \n"
                    "A        TXT         2 1991-01-01   0:00 \n"
                    "Directory for ::/SUB\n\n"
                    ".            <DIR>     1990-01-02   3:04 \n"
                    "DEEP     D   <DIR>     1999-12-31  23:59 \n",
                    &dl);
  EXPECT_EQ(dl.label, "MY DISK");
  // Three rows say <DIR>, but the "." row of SUB describes SUB itself and adds no date.
  ASSERT_EQ(dl.dir_dates.size(), 2u);
  EXPECT_EQ(dl.dir_dates[0].first, "SUB");
  // Name and extension stand in separate padded columns: "DEEP" and "D" under the heading "::/SUB"
  // become SUB\DEEP.D.
  EXPECT_EQ(dl.dir_dates[1].first, "SUB\\DEEP.D");
  EXPECT_EQ(dl.dir_dates[1].second, "1999-12-31 23:59");
  ASSERT_EQ(dl.file_sizes.size(), 1u);  // the files, not the directories
  EXPECT_EQ(dl.file_sizes["A.TXT"], 2u);
  // The same object is filled a second time, so the label "MY DISK" has to be cleared and not
  // merely left alone.
  parse_dir_listing(" Volume in drive : has no label\n", &dl);
  EXPECT_EQ(dl.label, "");
}

namespace {
// An empty string is an empty file, unlike nullptr. The length comes from strlen, so the data
// cannot hold a zero byte.
struct IsoFile {
  const char* name;
  const char* data;  // nullptr: a directory
};

// An ISO 9660 image of plain level-1 names, all dated 1995-06-07 08:09:10 UTC.
#ifdef DORVANT_ISO_WRITER
std::string make_iso(const ScratchDir& dir, const std::vector<IsoFile>& files) {
  // The name is fixed: the tests read and patch the image as "cd.iso", and a second call for the
  // same directory replaces the first image.
  std::string path = dir.path + "/cd.iso";
  struct archive* a = archive_write_new();
  archive_write_set_format_iso9660(a);
  // Without the Joliet and Rock Ridge extensions the plain names are the only ones in the image,
  // so a test that patches a name finds a single directory record for it.
  archive_write_set_options(a, "iso9660:!joliet,iso9660:!rockridge");
  archive_write_open_filename(a, path.c_str());
  for (const IsoFile& f : files) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, f.name);
    archive_entry_set_filetype(e, f.data ? AE_IFREG : AE_IFDIR);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 802512550, 0);
    // The size belongs to the header, so it must be set before archive_write_header; the data that
    // follows has to fit it.
    archive_entry_set_size(e, f.data ? int64_t(strlen(f.data)) : 0);
    archive_write_header(a, e);
    if (f.data) archive_write_data(a, f.data, strlen(f.data));
    archive_entry_free(e);
  }
  // Closing completes the image on disk, so the path may be handed out only after this.
  archive_write_close(a);
  archive_write_free(a);
  return path;
}
#else
// Keeps the tests compiling without the libarchive headers; SetUp skips them before a body could
// use the empty path.
std::string make_iso(const ScratchDir&, const std::vector<IsoFile>&) { return ""; }
#endif

// Returns the names with a space after each. A directory that cannot be opened gives "", the same
// as an empty one.
std::string tmp_entries(const std::string& tmp) {
  std::string out;
  if (DIR* d = opendir(tmp.c_str())) {
    while (struct dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) out += std::string(e->d_name) + " ";
    closedir(d);
  }
  return out;
}
}  // namespace

// Points TMPDIR into the test's own tree, so that whatever is unpacked for an image can be found
// and listed there.
class IsoMedia : public ::testing::Test {
 protected:
  ScratchDir tree;
  // Empty means that there is nothing to put back, and TearDown then unsets the variable.
  std::string old_tmpdir;
  void SetUp() override {
    if (const char* t = getenv("TMPDIR")) old_tmpdir = t;
    setenv("TMPDIR", tree.sub("tmp").c_str(), 1);
#ifndef DORVANT_ISO_WRITER
    GTEST_SKIP() << "the ISO images of these tests are made with libarchive-dev, which is not installed";
#endif
  }
  void TearDown() override {
    // Runs while TMPDIR still names the test's directory and the tree still exists. TearDown is
    // also called after a skip in SetUp, so the environment is restored then too.
    images_finish();
    if (old_tmpdir.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", old_tmpdir.c_str(), 1);
  }
};

TEST_F(IsoMedia, ServesTheFilesReadOnly) {
  std::string iso = make_iso(tree, {{"README.TXT", "hello"},
                                    {"SUB", nullptr},
                                    {"SUB/INNER.DAT", "inner"},
                                    {"LONGFILENAME.TEXT", "long"},
                                    {"SHARED.TXT", ""}});
  // SHARED.TXT made to share README.TXT's data, as mastering tools do for equal files.
  {
    std::string d = tree.read("cd.iso");
    // In an ISO 9660 directory record the name starts at byte 33, so stepping back 33 bytes from
    // the name gives the start of the record.
    size_t a = d.find("README.TXT;1") - 33, b = d.find("SHARED.TXT;1") - 33;
    // The 16 bytes from offset 2 are the data's location and length, each stored in both byte
    // orders. Copying them makes the empty SHARED.TXT read as "hello".
    d.replace(b + 2, 16, d.substr(a + 2, 16));
    tree.write("cd.iso", d);
  }
  configure({"--drive", "C=" + tree.sub("C"), "--cdrom", "D=" + iso});
  EXPECT_EQ(dos_slurp("D:\\README.TXT"), "hello");
  EXPECT_EQ(dos_slurp("D:\\SHARED.TXT"), "hello");
  EXPECT_EQ(dos_slurp("D:\\SUB\\INNER.DAT"), "inner");
  EXPECT_TRUE(dos_is_cdrom(3));
  int h = dos_open("D:\\README.TXT", DOS_READ);
  ASSERT_GE(h, 0);
  uint16_t date = 0, time = 0;
  dos_get_file_time(h, &date, &time);
  dos_close(h);
  setenv("TZ", "UTC", 1);
  tzset();
  // DOS times carry no zone, so TZ is set to UTC for the way back to seconds. They also count in
  // steps of two seconds; 08:09:10 is even and loses nothing.
  EXPECT_EQ(dos_unpack_time(date, time), 802512550);
  dos_set_critical_handler(nullptr);
  EXPECT_LT(dos_create("D:\\NEW.TXT", 0), 0);
  EXPECT_LT(dos_delete("D:\\README.TXT"), 0);
  // Read once more to show that the refused delete left the file in place.
  EXPECT_EQ(dos_slurp("D:\\README.TXT"), "hello");
  // Called here so that the emptied directory can be checked. TearDown calls it again, so a second
  // call must do no harm.
  images_finish();
  EXPECT_EQ(tmp_entries(tree.path + "/tmp"), "");
}

TEST_F(IsoMedia, HostileImagesStayInside) {
  // A directory record renamed "..": its file must not land above the medium.
  std::string iso = make_iso(tree, {{"XX", nullptr}, {"XX/EVIL.TXT", "evil"}});
  std::string data = tree.read("cd.iso");
  int patched = 0;
  // "XX" also stands in the path tables. Only in the directory record is the byte before it the
  // name's length, 2, so only that record is renamed.
  for (size_t p = data.find("XX"); p != std::string::npos; p = data.find("XX", p + 1))
    if (data[p - 1] == 2) data.replace(p, 2, ".."), ++patched;
  // No match would leave an ordinary image, and the checks below would then pass without testing
  // anything.
  ASSERT_EQ(patched, 1);
  tree.write("cd.iso", data);
  configure({"--drive", "C=" + tree.sub("C"), "--cdrom", "D=" + iso});
  dos_set_critical_handler(nullptr);
  DosFindData found;
  // Whether the file is hidden or served from the root is left open; if it is found, its content
  // must be right.
  if (dos_find_first("D:\\EVIL.TXT", 0, &found) == 0) {
    EXPECT_EQ(dos_slurp("D:\\EVIL.TXT"), "evil");
  }
  // These are host directories outside the medium where a ".." taken literally could have put the
  // file.
  EXPECT_FALSE(tree.exists("EVIL.TXT"));
  EXPECT_FALSE(tree.exists("tmp/EVIL.TXT"));
  EXPECT_FALSE(tree.exists("C/EVIL.TXT"));

  // Not an ISO image at all: a usage error.
  tree.write("C/empty.iso", std::string(40000, '\0'));
  std::vector<std::string> argv;
  std::string error;
  // The 40000 zero bytes reach past offset 32768, where the volume descriptors of ISO 9660 begin,
  // so the file is refused for its content and not for being short.
  EXPECT_EQ(platform_configure({"--drive", "C=" + tree.path + "/C", "--cdrom", "D=" + tree.path + "/C/empty.iso"},
                               &argv, &error), 2);
  EXPECT_NE(error.find("not an ISO 9660 image"), std::string::npos) << error;
}
