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

// Splits at the single dot; false when the shape is not NAME[.EXT].
static bool split83(const std::string& s, std::string* base, std::string* ext) {
  size_t dot = s.find('.');
  if (dot == std::string::npos) {
    *base = s;
    ext->clear();
  } else {
    if (s.find('.', dot + 1) != std::string::npos) return false;
    *base = s.substr(0, dot);
    *ext = s.substr(dot + 1);
  }
  return !base->empty() && base->size() <= 8 && ext->size() <= 3;
}

bool dos_valid_name(const std::string& name) {
  std::string base, ext;
  if (!split83(name, &base, &ext)) return false;
  for (unsigned char c : base + ext)
    if (!name_char(c)) return false;
  return true;
}

bool dos_has_wildcards(const std::string& pattern) {
  return pattern.find_first_of("*?") != std::string::npos;
}

bool dos_valid_pattern(const std::string& pattern) {
  std::string base, ext;
  if (!split83(pattern, &base, &ext)) return false;
  for (unsigned char c : base + ext)
    if (!name_char(c) && c != '*' && c != '?') return false;
  return true;
}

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
