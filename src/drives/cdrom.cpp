// CD-ROM drive checks: the extension reports its drives one by one through the
// platform's drive check, so the count and the first letter are taken from that list.
#include "drives/cdrom.h"

#include "platform/dos.h"

int cdrom_count() {
  int count = 0;
  for (int drive = 0; drive < 26; ++drive)
    if (dos_is_cdrom(drive)) ++count;
  return count;
}

char cdrom_first_letter() {
  for (int drive = 0; drive < 26; ++drive)
    if (dos_is_cdrom(drive)) return static_cast<char>('A' + drive);
  return 0;
}

bool cdrom_is_drive(int drive) {
  if (drive < 0 || drive > 25) return false;
  return dos_is_cdrom(drive);
}
