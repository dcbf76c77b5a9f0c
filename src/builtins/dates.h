// Dates of the script language and their built-ins.
//
// A date value is a signed 32-bit count of seconds since 1 January 1970, 00:00:00, in
// local time, reckoned by the plain calendar (no time zone, no daylight saving). Its
// text is "YYYY/MM/DD hh:mm:ss". The conversions here serve @SYSTEMDATE, @STRTODATE,
// @DATETOSTR and the file dates of @FILEDATE (DOS packed date and time).
#pragma once
#include <cstdint>
#include <string>

struct InstallContext;
struct Variable;

// Up to six numbers (year, month, day, hour, minute, second) read from text; each
// number is a run of digits, anything before it is skipped, missing fields count as
// month 1, day 1, 00:00:00. Fields out of range are limited to the calendar.
int32_t date_from_text(const char* text);
std::string date_to_text(int32_t value);
// DOS packed date (high 16 bits) and time (low 16 bits) to a date value and back.
int32_t date_from_dos(uint32_t packed);
uint32_t date_to_dos(int32_t value);

// The date value of the calendar fields; the year as written (above 1899 the full
// year) or already reduced by 1900.
int32_t date_from_fields(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                         int64_t second);

void systemdate_handler(InstallContext* context, Variable* self);
void strtodate_handler(InstallContext* context, Variable* self);
void datetostr_handler(InstallContext* context, Variable* self);
