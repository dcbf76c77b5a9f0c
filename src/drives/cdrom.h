// CD-ROM drive checks through the CD-ROM extension's drive services.
#pragma once

int cdrom_count();         // number of CD-ROM drives
char cdrom_first_letter(); // letter of the first CD-ROM drive, 0 when there is none
// Whether drive (0 = A) is a CD-ROM drive; false when there are no CD-ROM drives.
bool cdrom_is_drive(int drive);
