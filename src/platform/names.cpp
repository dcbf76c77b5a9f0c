// DOS 8.3 names and wildcard matching.
#include "platform/names.h"

#include <algorithm>
#include <cstring>

std::string dos_upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(to_upper_ascii(static_cast<unsigned char>(c)));
  return r;
}

// The characters of DOS names besides letters and digits, as a table (names are checked
// on every path step).
struct NameChars {
  bool ok[256] = {};
  constexpr NameChars() {
    for (int c = 'A'; c <= 'Z'; c++) ok[c] = ok[c - 'A' + 'a'] = true;
    for (int c = '0'; c <= '9'; c++) ok[c] = true;
    for (const char* p = "!#$%&'()-@^_`{}~"; *p; p++) ok[static_cast<unsigned char>(*p)] = true;
  }
};
static constexpr NameChars NAME_CHARS;

static bool name_char(unsigned char c) { return NAME_CHARS.ok[c]; }

// True when s has the shape NAME[.EXT] (one dot at most, 1 to 8 and 0 to 3 characters)
// and every character is a name character, or with wildcards also "*" or "?".
static bool valid83(std::string_view s, bool wildcards) {
  size_t dot = s.find('.');
  size_t base = dot == std::string::npos ? s.size() : dot;
  size_t ext = dot == std::string::npos ? 0 : s.size() - dot - 1;
  if (base == 0 || base > 8 || ext > 3) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == dot) continue;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!name_char(c) && !(wildcards && (c == '*' || c == '?'))) return false;
  }
  return true;
}

bool dos_valid_name(std::string_view name) { return valid83(name, false); }

bool dos_name_too_long(std::string_view part) {
  if (part == "." || part == "..") return false;
  size_t dot = part.find('.');
  if (dot == std::string_view::npos) return part.size() > 8;
  return dot > 8 || part.size() - dot - 1 > 3;
}

std::string dos_cut_name(std::string_view part) {
  if (!dos_name_too_long(part)) return std::string(part);
  size_t dot = part.find('.');
  if (dot == std::string_view::npos) return std::string(part.substr(0, 8));
  std::string cut(part.substr(0, std::min<size_t>(dot, 8)));
  cut += '.';
  cut += part.substr(dot + 1, 3);
  return cut;
}

bool dos_has_wildcards(std::string_view pattern) {
  for (char c : pattern)
    if (c == '*' || c == '?') return true;
  return false;
}

bool dos_valid_pattern(std::string_view pattern) { return valid83(pattern, true); }

// Fills one field of the 11-character form.
static void spread_field(const std::string& part, char* out, size_t width) {
  size_t i = 0;
  for (; i < part.size() && i < width; ++i) {
    if (part[i] == '*') {
      for (; i < width; ++i) out[i] = '?';
      return;
    }
    out[i] = part[i];
  }
  for (; i < width; ++i) out[i] = ' ';
}

static void spread(const std::string& s, char out[11]) {
  std::string u = dos_upper(s);
  size_t dot = u.find('.');
  std::string base = dot == std::string::npos ? u : u.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : u.substr(dot + 1);
  spread_field(base, out, 8);
  spread_field(ext, out + 8, 3);
}

bool dos_match(const std::string& pattern, const std::string& name) {
  char p[11], n[11];
  spread(pattern, p);
  spread(name, n);
  for (int i = 0; i < 11; ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}
