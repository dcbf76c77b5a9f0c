// Packed DOS dates and times of host times and back, in local time (TZ is honoured): a
// header of its own, so that the library tool converts dates without the platform's
// drive table.
#pragma once
#include <cstdint>

// The DOS date and time of a host time; before 1980 the first moment of 1980, after 2107
// the last of 2107.
void dos_pack_time(int64_t t, uint16_t* date, uint16_t* time);
int64_t dos_unpack_time(uint16_t date, uint16_t time);

// The last stamp converted and its host time: the files of one product mostly share a
// few stamps, and mktime reads the time zone file on every call. The caller owns it.
struct DosTimeCache {
  uint32_t stamp = 0;  // date << 16 | time, 0: none
  int64_t answer = 0;
};
// dos_unpack_time, answered from cache when the stamp is the one converted last.
int64_t dos_unpack_time(uint16_t date, uint16_t time, DosTimeCache* cache);
