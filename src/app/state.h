// The application's state over a run, one object owned by this folder. Only the files of
// src/app/ and its tests include this header.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct InstallContext;

// What start-up found out and the script's handle while it is open.
struct DriverState {
  bool low_memory;            // -l: small RAM buffer, small decompressor setting
  char* default_script_path;  // X:\DIR\DORVANT.DAT beside the program, or nullptr
  char* startup_dir;          // current drive and directory at start, "C:\TOOLS\"
  int script_handle;          // open script, -1 while closed
  uint8_t banner_attr;        // 1Fh, or 0Fh under a forced monochrome presentation
};

// ReportPlaces in order, taken from the front (most paths have one: a vector, not a deque,
// whose first block alone is half a kilobyte per path).
struct ReportPlaces {
  std::vector<size_t> items;
  size_t next = 0;
  bool empty() const { return next == items.size(); }
  size_t front() const { return items[next]; }
  void pop_front() { ++next; }
  void push_back(size_t place) { items.push_back(place); }
};

// Where each file record of the run stands in the report's list.
struct ReportView {
  std::vector<long> slot_of;  // per entry of outcome_files(): its place, -1 none yet
  // ReportPlaces of planned files not reached yet, by output path, in plan order.
  std::unordered_map<std::string, ReportPlaces> open_slots;
};

struct AppState {
  DriverState driver = {
      .low_memory = false,
      .default_script_path = nullptr,
      .startup_dir = nullptr,
      .script_handle = -1,
      .banner_attr = 0x1F,
  };
  // The run: the installation plan's root record (engine/plan.h), made zero-filled by
  // start-up (tag "main"). This is its one owner. Start-up hands it down as the parameter
  // every phase and statement takes; only the run report's renderers, which the
  // platform calls at a way out with no run at hand, read it here.
  InstallContext* context = nullptr;
  ReportView report;  // where each file record stands in the run report
};
extern AppState app;
