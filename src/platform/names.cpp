// DOS 8.3 names and wildcard matching.
#include "platform/names.h"

#include <cstring>

std::string dos_upper(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

static bool name_char(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// True when s has the shape NAME[.EXT] (one dot at most, 1 to 8 and 0 to 3 characters)
// and every character is a name character or one of extra.
static bool valid83(const std::string& s, const char* extra) {
  size_t dot = s.find('.');
  size_t base = dot == std::string::npos ? s.size() : dot;
  size_t ext = dot == std::string::npos ? 0 : s.size() - dot - 1;
  if (base == 0 || base > 8 || ext > 3) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == dot) continue;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (!name_char(c) && (c == 0 || !std::strchr(extra, c))) return false;
  }
  return true;
}

bool dos_valid_name(const std::string& name) { return valid83(name, ""); }

bool dos_has_wildcards(const std::string& pattern) {
  return pattern.find_first_of("*?") != std::string::npos;
}

bool dos_valid_pattern(const std::string& pattern) { return valid83(pattern, "*?"); }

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
