// The drive map: mapping of drive letters to host directories, media of removable
// drives, the IOCTL answers, free space as function 36h gives it, and sector 0.
#include "platform/drivemap.h"

#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/images.h"
#include "platform/state.h"

using namespace platform;

// The DOS services: drives, files, searches, environment, errors, names, the output file.
DosState platform::dos;

// Open files, searches, attributes and kept names are dropped along with the map because they
// refer to media of the old one. The media change counter is not part of DriveMap and is left
// alone here, so generations go on rising across a reset.
void drive_map_reset() {
  dos.drive_map = DriveMap{};
  images_reset();
  files_reset();
  find_reset();
  attributes_reset();
  names_forget();
}

// Builds the new Drive in a local and stores it only after every directory has passed, so a
// failure leaves the old mapping as it was. An empty dirs list is accepted and gives a mapped
// drive without a medium.
bool drive_map(int drive, DriveKind kind, const std::vector<std::string>& dirs,
               std::string* error) {
  Drive d;
  d.kind = kind;
  for (const std::string& dir : dirs) {
    char real[PATH_MAX];
    struct stat st;
    if (!realpath(dir.c_str(), real) || stat(real, &st) != 0) {
      *error = (errno == ENOENT ? std::string("no such directory") : std::strerror(errno)) + ": " + dir;
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      *error = "not a directory: " + dir;
      return false;
    }
    d.media.push_back(real);
    const char* slash = strrchr(real, '/');
    // The label is the last component of the real path, "/srv/DISK1" giving "DISK1"; for "/"
    // nothing follows the slash, so the whole path is taken.
    d.labels.emplace_back(slash && slash[1] ? slash + 1 : real);
  }
  if (!d.media.empty()) d.inserted = d.last = 0;
  // One counter serves all the drives, so a letter that is mapped again gets a new generation too,
  // not just one whose medium is changed.
  d.generation = ++dos.media_changes;
  dos.drive_map.drives[drive] = d;
  return true;
}

// The range test must come first, as it guards the array index; callers may therefore pass a
// number taken straight from a path or a program.
static bool valid_drive(int drive) {
  return drive >= 0 && drive < 26 && dos.drive_map.drives[drive].kind != DriveKind::None;
}

bool drive_removable(int drive) {
  if (!valid_drive(drive)) return false;
  DriveKind k = dos.drive_map.drives[drive].kind;
  return k == DriveKind::Floppy || k == DriveKind::CdRom;
}

bool drive_read_only(int drive) {
  return valid_drive(drive) && (dos.drive_map.drives[drive].kind == DriveKind::CdRom ||
                                dos.drive_map.drives[drive].write_protected);
}

// The result is a reference into the drive map or to dos.no_root, so copy it if it must outlive a
// remapping of the drive.
const std::string& drive_root(int drive) {
  if (!valid_drive(drive)) return dos.no_root;
  const Drive& d = dos.drive_map.drives[drive];
  return d.inserted < 0 ? dos.no_root : d.media[d.inserted];
}

bool drive_ready(int drive, bool writing) {
  if (!valid_drive(drive)) {
    dos_fail(DOSERR_BAD_DRIVE);
    return false;
  }
  if (dos.drive_map.drives[drive].inserted < 0) {
    critical_error(drive, 2, writing);
    return false;
  }
  if (writing && drive_read_only(drive)) {
    critical_error(drive, 0, true);
    return false;
  }
  return true;
}

// --- Media -----------------------------------------------------------------------------

static void insert(Drive& d, int index) {
  // Inserting the medium already present changes nothing: the current directory and the generation
  // stay, and no image is taken out.
  if (index == d.inserted) return;
  // A writable image receives its changes before its medium leaves the drive.
  if (d.inserted >= 0) image_take_out(int(&d - dos.drive_map.drives), d.inserted);
  d.inserted = index;
  // An eject passes -1 and leaves last alone, so the next change carries on from the medium that
  // was taken out.
  if (index >= 0) d.last = index;
  d.cwd.clear();
  d.generation = ++dos.media_changes;
}

uint32_t dos_media_generation(int drive) {
  return valid_drive(drive) ? dos.drive_map.drives[drive].generation : 0;
}

void dos_change_media(int drive) {
  if (!drive_removable(drive)) return;
  Drive& d = dos.drive_map.drives[drive];
  if (d.media.empty()) return;
  // With three media, an ejected drive whose last was 1 gets 2, and a drive holding 2 wraps to 0.
  // With a single medium the result is 0 again, which insert ignores unless the drive is empty.
  int next = d.inserted < 0 ? (d.last + 1) % int(d.media.size())
                            : (d.inserted + 1) % int(d.media.size());
  insert(d, next);
}

bool dos_change_all_media() {
  bool changed = false;
  for (int i = 0; i < 26; ++i) {
    // More than one medium means the next index differs from the inserted one, so a true result
    // stands for a real change.
    if (drive_removable(i) && dos.drive_map.drives[i].media.size() > 1) {
      dos_change_media(i);
      changed = true;
    }
  }
  return changed;
}

std::string drive_media_status() {
  std::string out;
  for (int i = 0; i < 26; ++i) {
    const Drive& d = dos.drive_map.drives[i];
    if (!drive_removable(i) || d.media.size() < 2) continue;
    if (!out.empty()) out += ", ";
    out += std::string(1, char('A' + i)) + ": ";
    std::string count = std::to_string(d.media.size());
    if (d.inserted < 0)
      out += "empty (-/" + count + ")";
    else
      out += d.labels[size_t(d.inserted)] + " (" + std::to_string(d.inserted + 1) + "/" + count + ")";
  }
  return out;
}

// Meant for when dos_change_all_media has returned false: any drive that has media is described as
// having only one, without a look at the count.
std::string drive_media_unchanged() {
  std::string out;
  for (int i = 0; i < 26; ++i) {
    if (!drive_removable(i)) continue;
    if (!out.empty()) out += ", ";
    out += std::string(1, char('A' + i)) + ": has " +
           (dos.drive_map.drives[i].media.empty() ? "no medium" : "only one medium");
  }
  return out.empty() ? "no drive has removable media" : out;
}

void dos_eject(int drive) {
  if (drive_removable(drive)) insert(dos.drive_map.drives[drive], -1);
}

void dos_insert_media(int drive, int index) {
  if (!drive_removable(drive)) return;
  Drive& d = dos.drive_map.drives[drive];
  if (index >= 0 && index < int(d.media.size())) insert(d, index);
}

int dos_media_count(int drive) {
  return drive_removable(drive) ? int(dos.drive_map.drives[drive].media.size()) : 0;
}

// --- Space -----------------------------------------------------------------------------

static int add_file(const char*, const struct stat* st, int type, struct FTW*) {
  // nftw hands its callback no user pointer, so the sum is kept in dos.walk_total. FTW_F also
  // covers devices and pipes, hence the second test.
  if (type == FTW_F && S_ISREG(st->st_mode)) dos.walk_total += uint64_t(st->st_size);
  return 0;
}

uint64_t drive_used_bytes(int drive) {
  const std::string& root = drive_root(drive);
  if (root.empty()) return 0;
  dos.walk_total = 0;
  // FTW_PHYS keeps the walk from following links, so files outside the medium are not counted
  // through them.
  nftw(root.c_str(), add_file, 16, FTW_PHYS);
  return dos.walk_total;
}

bool drive_limited(int drive) {
  if (!valid_drive(drive)) return false;
  const Drive& d = dos.drive_map.drives[drive];
  return d.capacity != 0 || image_medium(drive, d.inserted);
}

std::string dos_lasting_host_path(const char* dos_path) {
  if (!dos_path || !dos_path[1] || dos_path[1] != ':') return dos_host_path(dos_path);
  // Clearing bit 0x20 folds lower case to upper: 'c' (0x63) becomes 'C' (0x43), drive 2.
  // Characters that are not letters fall outside 0 to 25 and valid_drive turns them down.
  int drive = (dos_path[0] & ~0x20) - 'A';
  if (valid_drive(drive) && image_medium(drive, dos.drive_map.drives[drive].inserted)) return "";
  return dos_host_path(dos_path);
}

// The sources are asked in order: the image's own figures, then a set capacity less the files
// present, then the host file system.
bool drive_space(int drive, uint64_t* total, uint64_t* free) {
  const std::string& root = drive_root(drive);
  if (root.empty()) return false;
  const Drive& d = dos.drive_map.drives[drive];
  if (image_space(drive, d.inserted, total, free)) return true;
  if (d.capacity) {
    uint64_t used = drive_used_bytes(drive);
    *total = d.capacity;
    *free = used >= d.capacity ? 0 : d.capacity - used;
    return true;
  }
  struct statvfs vfs;
  if (statvfs(root.c_str(), &vfs) != 0) return false;
  *total = uint64_t(vfs.f_blocks) * vfs.f_frsize;
  *free = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  return true;
}

int dos_free_space(int drive, uint16_t* sectors_per_cluster, uint16_t* free_clusters,
                   uint16_t* bytes_per_sector, uint16_t* total_clusters) {
  // Here 0 means the current drive and 1 is A, while the drive map counts from 0 = A.
  int d = drive == 0 ? dos.drive_map.current : drive - 1;
  if (!drive_ready(d, false)) return -1;
  uint64_t total = 0, free = 0;
  if (!drive_space(d, &total, &free)) return dos_fail(31);
  // The smallest cluster that keeps the count within 16 bits; beyond 64 sectors
  // per cluster the figures are capped, as DOS reports big disks (just under 2 GB).
  uint64_t spc = 1;
  while (spc < 64 && total / (spc * 512) > 65535) spc *= 2;
  // For 100 MB (104857600 bytes), 1 and 2 sectors give 204800 and 102400 clusters, both too many;
  // 4 sectors give 51200, so a cluster is 2048 bytes.
  uint64_t cluster = spc * 512;
  uint64_t tc = total / cluster, fc = free / cluster;
  if (tc > 65535) tc = 65535;
  // Free space may exceed the capped total on a big disk, so it is cut to the same limit and never
  // reported above it.
  if (fc > tc) fc = tc;
  *sectors_per_cluster = uint16_t(spc);
  *bytes_per_sector = 512;
  *total_clusters = uint16_t(tc);
  *free_clusters = uint16_t(fc);
  return 0;
}

// --- IOCTL and drive queries -----------------------------------------------------------

int dos_is_removable(int drive) {
  int d = drive == 0 ? dos.drive_map.current : drive - 1;
  if (!valid_drive(d)) return dos_fail(DOSERR_BAD_DRIVE);
  if (dos.drive_map.drives[d].kind == DriveKind::Network) return dos_fail(DOSERR_BAD_FUNCTION);
  // The answer runs opposite to the name: 0 for removable, 1 for fixed.
  return drive_removable(d) ? 0 : 1;
}

int dos_is_remote(int drive) {
  int d = drive == 0 ? dos.drive_map.current : drive - 1;
  if (!valid_drive(d)) return dos_fail(DOSERR_BAD_DRIVE);
  return dos.drive_map.drives[d].kind == DriveKind::Network ? 1 : 0;
}

bool dos_is_cdrom(int drive) {
  return valid_drive(drive) && dos.drive_map.drives[drive].kind == DriveKind::CdRom;
}

int dos_boot_drive() { return dos.drive_map.boot + 1; }

// The drive counts from 0 = A here, with no value for the current drive, and buffer must hold 512
// bytes. An image's own sector is preferred to the made-up one.
int dos_read_boot_sector(int drive, void* buffer) {
  if (!drive_ready(drive, false)) return -1;
  uint8_t* b = static_cast<uint8_t*>(buffer);
  if (image_boot_sector(drive, dos.drive_map.drives[drive].inserted, b)) return 0;
  std::memset(b, 0, 512);
  // A FAT boot sector as FORMAT writes it: jump, OEM name, BIOS parameter block.
  static const uint8_t head[] = {0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S', '5', '.', '0',
                                 0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00, 0x40, 0x0B,
                                 0xF0, 0x09, 0x00, 0x12, 0x00, 0x02, 0x00};
  std::memcpy(b, head, sizeof head);
  b[510] = 0x55;
  b[511] = 0xAA;
  return 0;
}

// --- Current drive ---------------------------------------------------------------------

int dos_get_drive() { return dos.drive_map.current; }

// A letter that is not mapped leaves the current drive as it was, and the return value is 26
// either way; dos_get_drive shows whether the change took place.
int dos_set_drive(int drive) {
  if (valid_drive(drive)) dos.drive_map.current = drive;
  return 26;
}

bool dos_drive_exists(int drive) { return valid_drive(drive); }
