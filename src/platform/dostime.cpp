// DOS dates and times of host times, in a file of their own: the library tool converts
// dates without linking the rest of the platform.
#include <ctime>

#include "platform/dostime.h"

void dos_pack_time(int64_t t, uint16_t* date, uint16_t* time) {
  time_t tt = time_t(t);
  struct tm tm {};
  localtime_r(&tt, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) {  // before the DOS epoch: its first moment
    *date = (1 << 5) | 1;
    *time = 0;
    return;
  }
  if (year > 2107) {
    *date = uint16_t((127 << 9) | (12 << 5) | 31);
    *time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = uint16_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

int64_t dos_unpack_time(uint16_t date, uint16_t time) {
  struct tm tm {};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return int64_t(mktime(&tm));
}

int64_t dos_unpack_time(uint16_t date, uint16_t time, DosTimeCache* cache) {
  uint32_t stamp = (uint32_t(date) << 16) | time;
  if (stamp == cache->stamp && stamp != 0) return cache->answer;
  cache->answer = dos_unpack_time(date, time);
  cache->stamp = stamp;
  return cache->answer;
}
