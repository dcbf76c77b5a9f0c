// Date values: the calendar arithmetic, the date text, DOS packed dates, and the
// built-ins that read the clock and convert.
#include "builtins/dates.h"

#include <cstdio>

#include "base/memory.h"
#include "platform/dos.h"
#include "script/args.h"
#include "script/reader.h"
#include "script/store.h"

namespace {

// Turns signed 32-bit second counts into calendar fields and back. The function fields_of takes a
// value apart and date_from_fields puts one together; the text and DOS conversions go through
// these two, so both forms share one calendar. The built-ins at the end read their arguments or
// the clock, call a conversion and leave the result in self.
constexpr int64_t DAY = 86400;
// The row is chosen by leap(), and the thirteenth entry lets a month's length, December's
// included, be taken as the difference of two neighbours.
constexpr int32_t DAYS_BEFORE[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
// A number of the date text is taken at most this large, so that the arithmetic below
// stays inside 64 bits; the value wraps to 32 bits at the end in any case.
constexpr int64_t NUMBER_MAX = 1000000000;

bool leap(int64_t full_year) {
  return (full_year % 4 == 0 && full_year % 100 != 0) || full_year % 400 == 0;
}

int64_t clip(int64_t v, int64_t low, int64_t high) { return v < low ? low : (v > high ? high : v); }

struct Fields {
  int64_t year, month, day, hour, minute, second;
};

Fields fields_of(int32_t value) {
  Fields f{1970, 1, 1, 0, 0, 0};
  if (value < 0) return f;  // before the calendar's start: its first second
  int64_t days = value / DAY;
  int64_t rest = value % DAY;
  // Day 365 of a leap year passes the loop test but must stay in its year. For 31 December 1972
  // days starts at 1095, falls to 365 after 1970 and 1971, and the break keeps 1972; the table
  // then gives day 365 - 335 + 1 = 31.
  while (days > 364) {
    int64_t length = leap(f.year) ? 366 : 365;
    if (days < length) break;  // the last day of a leap year
    days -= length;
    ++f.year;
  }
  const int32_t* before = DAYS_BEFORE[leap(f.year)];
  int m = 0;
  while (m < 11 && before[m + 1] <= days) ++m;
  f.month = m + 1;
  f.day = clip(days - before[m] + 1, 1, before[m + 1] - before[m]);
  f.hour = clip(rest / 3600, 0, 23);
  f.minute = clip(rest / 60 % 60, 0, 59);
  f.second = clip(rest % 60, 0, 59);
  return f;
}

}  // namespace

int32_t date_from_fields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                         int64_t second) {
  int64_t y = year > 1899 ? year - 1900 : year;
  bool is_leap = leap(1900 + y);
  // The second term counts the leap days between 1970 and the start of the year: y = 72 gives 3 /
  // 4 = 0, y = 73 gives 4 / 4 = 1. One year in four holds through 2038, as 2000 is a leap year.
  int64_t seconds = (y - 70) * 31536000 + ((y - 69) / 4) * DAY;
  int64_t m = clip(month, 1, 12);
  const int32_t* before = DAYS_BEFORE[is_leap];
  seconds += before[m - 1] * DAY;
  seconds += (clip(day, 1, before[m] - before[m - 1]) - 1) * DAY;
  seconds += clip(hour, 0, 23) * 3600 + clip(minute, 0, 59) * 60 + clip(second, 0, 59);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
}

int32_t date_from_text(const char* text) {
  int64_t n[6] = {0, 1, 1, 0, 0, 0};
  const char* p = text ? text : "";
  for (int i = 0; i < 6; ++i) {
    while (*p && (*p < '0' || *p > '9')) ++p;
    if (!*p) break;
    int64_t v = 0;
    // Digits beyond the limit are still consumed, or the rest of a long number would be read as
    // the next field.
    for (; *p >= '0' && *p <= '9'; ++p)
      if (v < NUMBER_MAX) v = v * 10 + (*p - '0');
    n[i] = v < NUMBER_MAX ? v : NUMBER_MAX;
  }
  return date_from_fields(n[0], n[1], n[2], n[3], n[4], n[5]);
}

std::string date_to_text(int32_t value) {
  Fields f = fields_of(value);
  char text[64];
  std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", int(f.year), int(f.month),
                int(f.day), int(f.hour), int(f.minute), int(f.second));
  return text;
}

int32_t date_from_dos(uint32_t packed) {
  return date_from_fields(1980 + (packed >> 25), packed >> 21 & 0x0F, packed >> 16 & 0x1F,
                          packed >> 11 & 0x1F, packed >> 5 & 0x3F, (packed & 0x1F) * 2);
}

// An odd second is lost, since the packed time stores half the seconds: 12:00:07 comes back as
// 12:00:06.
uint32_t date_to_dos(int32_t value) {
  Fields f = fields_of(value);
  if (f.year < 1980) return 1u << 21 | 1u << 16;  // DOS dates start on 1 January 1980
  return static_cast<uint32_t>((f.year - 1980) << 25 | f.month << 21 | f.day << 16 |
                               f.hour << 11 | f.minute << 5 | f.second / 2);
}

void systemdate_handler(InstallContext* context, Variable* self) {
  // Parentheses are optional here, so an argument list is parsed only when one follows.
  if (peek_next() == '(') parse_args(context, {arg_end()});
  int year = 0, month = 0, day = 0, weekday = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
  dos_get_date(&year, &month, &day, &weekday);
  dos_get_time(&hour, &minute, &second, &hundredths);
  self->value = date_from_fields(year, month, day, hour, minute, second);
}

void strtodate_handler(InstallContext* context, Variable* self) {
  char* text = nullptr;
  parse_args(context, {arg_string(&text)});
  self->value = date_from_text(text);
  if (text) EMemFree(&text);
}

void datetostr_handler(InstallContext* context, Variable* self) {
  int32_t value = 0;
  parse_args(context, {arg_long(&value)});
  var_set_text(self, date_to_text(value).c_str());
}
