// The record of what the install phase did, told to the run report as it happens.
#include "engine/outcomes.h"
#include "engine/state.h"

#include <unordered_map>

#include "engine/plan.h"
#include "platform/dos.h"
#include "platform/outfile.h"
#include "platform/report.h"
#include "press/crc.h"

namespace {


// A plain or library record with neither FILE_COMPRESSED nor FILE_VERIFY yields false, so its
// crc_orig is not taken as the file's CRC. A member (kind 0x20) yields true even with no other
// flag set.
bool crc_known(const FileRecord* r) {
  return (r->flags & (FILE_COMPRESSED | FILE_VERIFY)) || (r->flags & FILE_KIND_MASK) == FILE_KIND_MEMBER;
}

void fill(OutcomeFile* f, const FileRecord* r, const char* path) {
  f->name = r->name ? r->name : "";
  f->output = path;
  f->host = dos_lasting_host_path(path);
  f->out_disk_label = r->out_disk_label ? r->out_disk_label : "";
  f->size = r->orig_size;
  f->date_time = r->date_time;
  f->crc_known = crc_known(r);
  f->crc = r->crc_orig;
  f->crc_running = !f->crc_known;
  // 0xFFFF is the start value that outcome_bytes carries on from; it replaces the crc_orig just
  // copied.
  if (f->crc_running) f->crc = 0xFFFF;
}

// Appends a new entry even when the path already has one, and points last[path] at the newest.
// Callers get an index because a later push_back may move the vector's elements, which would leave
// a kept pointer or reference dangling.
size_t add(const FileRecord* r, const char* path, FileOutcome outcome) {
  Outcomes& outcomes = engine.outcomes;
  OutcomeFile f{};
  fill(&f, r, path);
  f.outcome = outcome;
  outcomes.files.push_back(f);
  size_t index = outcomes.files.size() - 1;
  outcomes.last[path] = index;
  return index;
}

}  // namespace

const char* outcome_name(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::installed: return "installed";
    case FileOutcome::kept: return "kept";
    case FileOutcome::skipped: return "skipped";
    case FileOutcome::damaged: return "damaged";
    default: return "not_completed";
  }
}

const std::vector<OutcomeFile>& outcome_files() { return engine.outcomes.files; }
const std::vector<OutcomeDir>& outcome_dirs() { return engine.outcomes.dirs; }

bool outcome_counts_bytes(const FileRecord* record) { return report_wanted() && !crc_known(record); }

// The output file becomes complete: unless its outcome is known already (a damaged file
// kept as far as it was written), it is installed.
static void output_ended(const char* path) {
  Outcomes& outcomes = engine.outcomes;
  auto it = outcomes.last.find(path);
  if (it != outcomes.last.end() && outcomes.files[it->second].outcome == FileOutcome::not_completed)
    outcome_end(path, FileOutcome::installed);
}

void link_outcomes() { dos_set_output_end_link(output_ended); }

void outcome_begin(const FileRecord* record, const char* path) {
  Outcomes& outcomes = engine.outcomes;
  if (!report_wanted()) return;
  auto it = outcomes.last.find(path);
  // Only an entry still not_completed is continued, so its running CRC carries on across the
  // pieces. A path whose last entry has ended, say as installed, gets a second entry.
  if (it != outcomes.last.end() && outcomes.files[it->second].outcome == FileOutcome::not_completed) {
    report_note_file(it->second);
    return;
  }
  report_note_file(add(record, path, FileOutcome::not_completed));
}

void outcome_passed(const FileRecord* record, const char* path, FileOutcome outcome) {
  if (!report_wanted()) return;
  size_t index = add(record, path, outcome);
  OutcomeFile& f = engine.outcomes.files[index];
  // No bytes will follow for a file passed by, so the start value 0xFFFF must not stay behind as
  // if it were a result: the CRC becomes 0 and crc_known remains false.
  if (f.crc_running) {
    f.crc_running = false;
    f.crc = 0;
  }
  report_note_file(index);
}

void outcome_bytes(const char* path, const void* data, uint32_t count) {
  Outcomes& outcomes = engine.outcomes;
  if (!report_wanted()) return;
  auto it = outcomes.last.find(path);
  if (it == outcomes.last.end()) return;
  OutcomeFile& f = outcomes.files[it->second];
  // Bytes count only while the entry is open, and in the order of the calls, since each call
  // continues from the CRC the last one left.
  if (f.crc_running && f.outcome == FileOutcome::not_completed) updcrc(&f.crc, data, count);
}

void outcome_end(const char* path, FileOutcome outcome) {
  Outcomes& outcomes = engine.outcomes;
  if (!report_wanted()) return;
  auto it = outcomes.last.find(path);
  if (it == outcomes.last.end()) return;
  OutcomeFile& f = outcomes.files[it->second];
  if (f.outcome == outcome) return;  // recorded as the output ended
  f.outcome = outcome;
  // Only an installed file turns its running CRC into a known one. A damaged file keeps crc_known
  // false, as its CRC covers just the bytes written so far.
  if (f.crc_running && outcome == FileOutcome::installed) {
    f.crc_running = false;
    f.crc_known = true;
  }
  f.host = dos_lasting_host_path(path);  // the name the file has now
  report_note_file(it->second);
}

void outcome_dir(const char* dos_path) {
  Outcomes& outcomes = engine.outcomes;
  if (!report_wanted()) return;
  outcomes.dirs.push_back({dos_path, dos_lasting_host_path(dos_path)});
  report_note_dir(outcomes.dirs.size() - 1);
}
