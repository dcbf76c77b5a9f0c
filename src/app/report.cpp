// The run report's parts (--report): rendered from the plan and from the records of
// what the run did, and handed to the platform, which keeps them ready for every way
// out. A file of the plan stands in the plan's order, as not reached until the install
// phase begins it; files the plan no longer holds (immediate mode) and the members a
// pattern matched follow in the order they were written.
#include "app/report.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "app/run.h"
#include "app/state.h"
#include "engine/outcomes.h"
#include "engine/plan.h"
#include "engine/plancheck.h"
#include "platform/dos.h"
#include "platform/report.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/planjson.h"
#include "sysfiles/sysfiles.h"

namespace {


// A part rendered at a depth of the whole text, without the line break before it.
std::string part(const JsonOut& out) {
  return out.text.empty() || out.text[0] != '\n' ? out.text : out.text.substr(1);
}

void date_field(JsonOut& out, uint32_t stamp) {
  if (stamp == 0) {
    out.null("date");
    return;
  }
  unsigned date = stamp >> 16, time = stamp & 0xFFFF;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15,
                date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2);
  out.string("date", text);
}

void crc_field(JsonOut& out, bool known, uint16_t crc) {
  if (known)
    out.number(file_keys::CRC, crc);
  else
    out.null(file_keys::CRC);
}

std::string outcome_text(const OutcomeFile& f) {
  JsonOut out(2);
  out.open(nullptr, '{');
  out.string(file_keys::NAME, f.name);
  out.string(file_keys::OUTPUT, f.output);
  out.host_string("host", f.host);
  out.string(file_keys::OUT_DISK, f.out_disk_label.empty() ? nullptr : f.out_disk_label.c_str());
  out.number(file_keys::SIZE, f.size);
  date_field(out, f.date_time);
  crc_field(out, f.crc_known, f.crc);
  out.string("status", outcome_name(f.outcome));
  out.close('}');
  return part(out);
}

// The host path a DOS path has, or would get: a name that is not there yet is created
// in upper case inside the host directory of its parent.
std::string host_of(const std::string& dos_path) {
  std::string host = dos_lasting_host_path(dos_path.c_str());
  if (!host.empty()) return host;
  size_t cut = dos_path.rfind('\\');
  if (cut == std::string::npos || cut <= 2) return "";
  std::string parent = host_of(dos_path.substr(0, cut));
  return parent.empty() ? "" : parent + "/" + dos_path.substr(cut + 1);
}

std::string planned_text(const FileRecord* r, const std::string& path) {
  JsonOut out(2);
  out.open(nullptr, '{');
  out.string(file_keys::NAME, r->name);
  out.string(file_keys::OUTPUT, path);
  // A pattern names no host file.
  out.host_string("host", (r->flags2 & FILE2_WILDCARD) ? "" : host_of(path));
  out.string(file_keys::OUT_DISK, r->out_disk_label);
  out.number(file_keys::SIZE, r->orig_size);
  date_field(out, r->date_time);
  crc_field(out, r->flags & FILE_VERIFY, r->crc_orig);
  out.string("status", "not_reached");
  out.close('}');
  return part(out);
}

// Every file of the plan with its output path, in plan order: plain files and the
// members of libraries. A pattern stands for the members it will match until its
// library is read, which puts the matches in its place; a split file's continuations on
// later disks are the same file.
template <typename Visit>
void walk_plan(Visit visit) {
  InstallContext* context = app.context;
  if (!context) return;
  std::unordered_map<std::string, bool> seen;
  auto one = [&](const FileRecord* r) {
    char path[OUT_PATH_MAX];
    if (!build_output_path(context, r, path, sizeof path) || !path[0]) return;
    if (seen.count(path) && !(r->flags & FILE_APPEND)) return;
    seen[path] = true;
    visit(r, std::string(path));
  };
  for (const DiskRecord* d = context->disks; d; d = d->next)
    for (const FileRecord* r = d->files; r; r = r->next) {
      if ((r->flags & FILE_KIND_MASK) == FILE_KIND_LIBRARY || r->members) {
        for (const FileRecord* m = r->members; m; m = m->next) one(m);
        continue;
      }
      one(r);
    }
}

const char* mode_text(uint16_t mode) {
  switch (mode) {
    case TOK_OVERWRITE: return "modified";
    case TOK_DISKPROTO: return "prototype";
    default: return "listed";
  }
}

void render_head() {
  JsonOut out(1);
  Variable* name = lookup_var("@NAME");
  Variable* version = lookup_var("@VERSION");
  out.open("project", '{');
  out.string("name", name && name->text ? name->text : nullptr);
  out.string("version", version && version->text ? version->text : nullptr);
  out.close('}');
  report_set_head(part(out) + ",\n");
  out = JsonOut(1);
  out.open("system_files", '[');
  for (const SystemFileEdit& e : system_file_edits()) {
    out.open(nullptr, '{');
    out.string("file", e.file);
    out.string("mode", mode_text(e.mode));
    out.string("written", e.written.empty() ? nullptr : e.written.c_str());
    out.string("backup", e.backup.empty() ? nullptr : e.backup.c_str());
    out.host_string("backup_host", e.backup.empty() ? "" : dos_lasting_host_path(e.backup.c_str()));
    out.number("lines_added", e.added);
    out.number("lines_replaced", e.replaced);
    out.number("lines_removed", e.removed);
    out.close('}');
  }
  out.close(']');
  out.open("programs", '[');
  for (const ProgramRun& p : report_programs()) {
    out.open(nullptr, '{');
    out.host_string("command", p.command);
    out.string("state", p.state == ProgramState::running  ? "running"
                        : p.state == ProgramState::ended ? "ended"
                                                         : "handed_over");
    if (p.state == ProgramState::ended)
      out.integer("exit_code", p.status);
    else
      out.null("exit_code");
    out.close('}');
  }
  out.close(']');
  report_set_middle(part(out) + ",\n");
}

void render_dir(size_t index) {
  const std::vector<OutcomeDir>& dirs = outcome_dirs();
  if (index >= dirs.size()) return;
  JsonOut out(2);
  out.open(nullptr, '{');
  out.string("path", dirs[index].path);
  out.host_string("host", dirs[index].host);
  out.close('}');
  report_set_dir(index, part(out));
}

void render_file(size_t index) {
  const std::vector<OutcomeFile>& files = outcome_files();
  if (index >= files.size()) return;
  if (app.report.slot_of.size() < files.size()) app.report.slot_of.resize(files.size(), -1);
  long slot = app.report.slot_of[index];
  if (slot < 0) {
    auto it = app.report.open_slots.find(files[index].output);
    if (it != app.report.open_slots.end() && !it->second.empty()) {
      slot = static_cast<long>(it->second.front());
      it->second.pop_front();
    } else {
      slot = static_cast<long>(report_file_count());
    }
    app.report.slot_of[index] = slot;
  }
  report_set_file(static_cast<size_t>(slot), outcome_text(files[index]));
}

void render_full() {
  const std::vector<OutcomeFile>& files = outcome_files();
  app.report.slot_of.assign(files.size(), -1);
  app.report.open_slots.clear();
  std::unordered_map<std::string, ReportPlaces> written;  // entries by output path
  for (size_t i = 0; i < files.size(); ++i) written[files[i].output].push_back(i);
  size_t slot = 0;
  walk_plan([&](const FileRecord* r, const std::string& path) {
    auto it = written.find(path);
    if (it != written.end() && !it->second.empty()) {
      size_t i = it->second.front();
      it->second.pop_front();
      app.report.slot_of[i] = static_cast<long>(slot);
      report_set_file(slot++, outcome_text(files[i]));
      return;
    }
    app.report.open_slots[path].push_back(slot);
    report_set_file(slot++, planned_text(r, path));
  });
  for (size_t i = 0; i < files.size(); ++i) {
    if (app.report.slot_of[i] >= 0) continue;
    app.report.slot_of[i] = static_cast<long>(slot);
    report_set_file(slot++, outcome_text(files[i]));
  }
  report_truncate_files(slot);
  for (size_t i = 0; i < outcome_dirs().size(); ++i) render_dir(i);
  report_truncate_dirs(outcome_dirs().size());
  render_head();
}

}  // namespace

void link_run_report() { report_set_links({render_full, render_head, render_file, render_dir}); }

void report_start() {
  if (!report_wanted()) return;
  render_full();
}

void report_plan_ready() { report_note_all(); }
