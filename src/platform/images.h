// Media from image files (platform-internal): FAT floppy images and ISO 9660 CD-ROM
// images served as directory media.
//
// An image is unpacked into a private temporary directory when the drive table is set
// up; the drive then serves that directory like any other medium, so every DOS call
// keeps going through the same link-safe path walk. FAT images are read and written
// with mtools run as child processes (a fixed argument vector, a clean environment,
// limits on time, output and file size); ISO images are read with libarchive. A
// writable floppy image is packed back into a fresh image (written beside the old one
// and renamed over it) when its medium is taken out and at every way out of the
// program. The temporary space is removed at every way out, signals included.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The layout of a FAT12 floppy as its boot sector gives it, checked against the size of
// the image file.
struct FatGeometry {
  uint32_t sectors = 0;        // total 512-byte sectors (= image size / 512)
  uint32_t cluster = 0;        // bytes per cluster
  uint32_t clusters = 0;       // data clusters
  uint32_t root_entries = 0;   // entries of the fixed root directory
  uint32_t kilobytes = 0;      // the standard floppy size (160 ... 2880)
  uint32_t serial = 0;         // volume serial number, 0 when the sector has none
};

// True for a standard floppy size in bytes (160 KB to 2.88 MB); *kb gets it in KB.
bool floppy_size(uint64_t bytes, uint32_t* kb);
// Checks a boot sector against the image size. False with a reason for anything that
// is not a consistent FAT12 floppy of a standard size.
bool fat_geometry(const uint8_t* boot, uint64_t image_bytes, FatGeometry* g, std::string* why);
// The blank layout mformat gives a floppy of kb kilobytes (for capacity of new images).
FatGeometry blank_geometry(uint32_t kb);

// One entry of an image's directory tree as mattrib lists it.
struct ImageEntry {
  std::string path;   // DOS path below the root, components joined by '\', upper case
  bool is_dir = false;
  uint16_t attrs = 0; // read-only, hidden, system, archive
};
// Parses `mattrib -/ -X ::` output. Every component must be a valid 8.3 name and every
// entry's directory must have been listed before it. False with a reason otherwise.
bool parse_attr_listing(const std::string& text, std::vector<ImageEntry>* out, std::string* why);

// From `mdir -/ -a ::` output: the volume label ("" for none), the date and time of
// every subdirectory (DOS path as above -> "YYYY-MM-DD HH:MM") and the size of every
// file (DOS path -> bytes), which bounds what unpacking the image may write.
struct DirListing {
  std::string label;
  std::vector<std::pair<std::string, std::string>> dir_dates;
  std::map<std::string, uint64_t> file_sizes;
};
void parse_dir_listing(const std::string& text, DirListing* out);

// Opens the media given on the command line: path is an image file (writable: the
// "+" form; kind_cdrom: an ISO image). On success *dir is the directory that now serves
// it. size_bytes sizes a new blank writable image (0: 1.44 MB). False with a one-line
// reason (a usage error).
bool image_open(const std::string& path, bool writable, bool kind_cdrom, uint64_t size_bytes,
                std::string* dir, std::string* error);
// Tells the image layer which drive and medium index a directory from image_open serves.
void image_attach(const std::string& dir, int drive, int index);
// True when the argument names an image file rather than a directory.
bool image_path_is_file(const std::string& path);

// The medium of drive/index is taken out: a writable image receives its changes.
void image_take_out(int drive, int index);
// Capacity and free space of an image medium; false when drive/index is no image.
bool image_space(int drive, int index, uint64_t* total, uint64_t* free);
// The image's own boot sector; false when drive/index is no FAT image.
bool image_boot_sector(int drive, int index, uint8_t* sector);
// True when drive/index is an image medium.
bool image_medium(int drive, int index);

// Packs every changed writable image and removes the temporary space. Runs once;
// false (with the messages already handed to the exit messages) when an image could not
// be written.
bool images_finish();
// Removes the temporary space and writes no image (a usage error: nothing has run).
void images_discard();
// From a fatal signal handler: the same work in a fresh process of this program,
// waited for. Async-signal-safe.
void images_on_signal(int sig);
// The helper run of that fresh process (argv: the state file); its exit code.
int images_finish_helper(const std::string& state_file);
// Forgets every image without touching anything (for tests that reset the drives).
void images_reset();
