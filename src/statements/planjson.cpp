// The plan writer for --plan.
#include "statements/planjson.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/reports.h"
#include "drives/drives.h"
#include "engine/plan.h"
#include "engine/plancheck.h"
#include "platform/cp437.h"
#include "script/reader.h"
#include "script/store.h"
#include "script/tokenizer.h"
#include "statements/compile.h"
#include "statements/syschanges.h"

namespace {

// A policy without a name gives a null pointer, which JsonOut::string writes as null.
const char* overwrite_name(uint16_t policy) {
  switch (policy) {
    case TOK_OVERWRITE: return "@OVERWRITE";
    case TOK_ASKOVERWRITE: return "@ASKOVERWRITE";
    case TOK_NOOVERWRITE: return "@NOOVERWRITE";
    default: return nullptr;
  }
}

const char* kind_name(uint8_t flags) {
  switch (flags & FILE_KIND_MASK) {
    case FILE_KIND_LIBRARY: return "library";
    case FILE_KIND_MEMBER: return "member";
    default: return "file";
  }
}

// Calls itself for the members of a library, so they nest inside its record. The library itself
// gets only its kind, name, flags and members and returns early; the output path, sizes and CRC
// belong to the files written from it.
void file_record(JsonOut& out, InstallContext* context, const FileRecord* file) {
  out.open(nullptr, '{');
  out.string("kind", kind_name(file->flags));
  // The keys from file_keys are shared with the run report; change them there and not here, or the
  // two outputs stop matching.
  out.string(file_keys::NAME, file->name);
  if ((file->flags & FILE_KIND_MASK) == FILE_KIND_LIBRARY) {
    out.number("flags", file->flags);
    out.open("members", '[');
    for (const FileRecord* m = file->members; m; m = m->next) file_record(out, context, m);
    out.close(']');
    out.close('}');
    return;
  }
  char path[600];
  build_output_path(context, file, path, sizeof path);
  out.string(file_keys::OUTPUT, path);
  out.string("out_name", file->out_name);
  // boolean() takes a bool, so a masked flag of whatever bit value comes out as true.
  out.boolean("absolute", file->flags & FILE_OUT_ABSOLUTE);
  out.string(file_keys::OUT_DISK, file->out_disk_label);
  out.number(file_keys::SIZE, file->orig_size);
  out.number("stored_size", file->stored_size);
  out.number(file_keys::CRC, file->crc_orig);
  out.boolean("verify_crc", file->flags & FILE_VERIFY);
  out.boolean("decompress", file->flags & FILE_COMPRESSED);
  out.boolean("append", file->flags & FILE_APPEND);
  out.boolean("wildcard", file->flags2 & FILE2_WILDCARD);
  out.number("flags", file->flags);
  out.number("flags2", file->flags2);
  out.string("overwrite", overwrite_name(file->overwrite));
  out.close('}');
}

// Covers both a missing variable and one without text; either becomes null in the plan.
const char* var_text(Variable* v) { return v && v->text ? v->text : nullptr; }

const char* mode_name(uint16_t mode) {
  switch (mode) {
    case TOK_OVERWRITE: return "@OVERWRITE";
    case TOK_ASKOVERWRITE: return "@ASKOVERWRITE";
    case TOK_DISKPROTO: return "@DISKPROTO";
    case TOK_SCREENPROTO: return "@SCREENPROTO";
    default: return nullptr;
  }
}

const char* set_kind_name(uint16_t kind) {
  switch (kind) {
    case TOK_SETREPLACE: return "@SETREPLACE";
    case TOK_SETAPPEND: return "@SETAPPEND";
    case TOK_SETPREPEND: return "@SETPREPEND";
    default: return nullptr;
  }
}

// The array must end with a null pointer, which is what stops the loop. An array holding nothing
// else gives an empty list.
void text_list(JsonOut& out, const char* key, char* const* texts) {
  out.open(key, '[');
  for (char* const* t = texts; *t; ++t) out.string(nullptr, *t);
  out.close(']');
}

// The changes the system file editors will make after the install phase.
void autoexec_record(JsonOut& out, const AutoexecChanges* changes) {
  if (!changes) {
    // nullptr selects the const char* overload and writes null, so a script without these changes
    // still has the key and the set of top-level keys stays the same.
    out.string("autoexec", nullptr);
    return;
  }
  out.open("autoexec", '{');
  out.string("mode", mode_name(changes->mode));
  out.boolean("verbose", changes->flags & SYSCHANGE_VERBOSE);
  text_list(out, "path_nodes", changes->path_nodes);
  out.open("set_changes", '[');
  // The list order is kept, and each change carries its own list of value nodes.
  for (const SetChange* s = changes->set_changes; s; s = s->next) {
    out.open(nullptr, '{');
    out.string("kind", set_kind_name(s->kind));
    out.string("name", s->name);
    out.open("nodes", '[');
    for (const ValueNode* n = s->first_node; n; n = n->next) out.string(nullptr, n->text);
    out.close(']');
    out.close('}');
  }
  out.close(']');
  text_list(out, "verbatim", changes->verbatim);
  out.close('}');
}

void config_record(JsonOut& out, const ConfigChanges* changes) {
  if (!changes) {
    out.string("config", nullptr);
    return;
  }
  out.open("config", '{');
  out.string("mode", mode_name(changes->mode));
  out.boolean("verbose", changes->flags & SYSCHANGE_VERBOSE);
  text_list(out, "devices", changes->devices);
  out.number("files", changes->files_wanted);
  out.number("buffers", changes->buffers_wanted);
  // Turns the letter into a string of one character. Without a letter the next line passes a null
  // pointer instead, so the plan shows null and not an empty text.
  char letter[2] = {static_cast<char>(changes->lastdrive), 0};
  out.string("lastdrive", changes->lastdrive ? letter : nullptr);
  out.close('}');
}

}  // namespace

std::string plan_json(InstallContext* context) {
  // Has to come before the drives are written, because their bytes_overwritten figures are read
  // from the table further down.
  if (context->disks) recount(context, -1);
  JsonOut out;
  out.open(nullptr, '{');

  out.open("project", '{');
  out.string("name", var_text(context_var(context, &InstallContext::name_var, "@NAME")));
  out.string("version", var_text(context_var(context, &InstallContext::version_var, "@VERSION")));
  // An output drive that is still 0 makes this an empty string, so the plan shows "" here and not
  // null.
  char letter[2] = {static_cast<char>(
      to_upper_ascii(context_var(context, &InstallContext::outdrive_var, "@OUTDRIVE")->small)), 0};
  out.string("outdrive", letter);
  out.string("subdir", var_text(context_var(context, &InstallContext::subdir_var, "@SUBDIR")));
  out.number("required_space", context->required_space);
  out.boolean("verify", context->flags & PROJECT_VERIFY);
  out.boolean("terse", context->flags & PROJECT_TERSE);
  out.string("groups", context->selected_groups);
  out.close('}');

  out.open("disks", '[');
  for (const DiskRecord* disk = context->disks; disk; disk = disk->next) {
    out.open(nullptr, '{');
    out.string("label", disk->label);
    out.open("files", '[');
    for (const FileRecord* file = disk->files; file; file = file->next) file_record(out, context, file);
    out.close(']');
    out.close('}');
  }
  out.close(']');

  // Drives the plan writes to; their output floppies in the order they were planned.
  out.open("drives", '[');
  for (int d = 0; d < 26; ++d) {
    const DriveEntry& e = drive_table(d);
    // A drive is left out only if it has neither bytes to receive nor an output floppy; a planned
    // floppy alone is enough to list it.
    if (e.bytes_needed == 0 && !e.out_disks) continue;
    out.open(nullptr, '{');
    char name[2] = {static_cast<char>('A' + d), 0};
    out.string("drive", name);
    out.boolean("removable", drive_counts_removable(d));
    out.number("bytes_needed", e.bytes_needed);
    out.number("bytes_overwritten", e.bytes_overwritten);
    std::vector<const OutDiskRecord*> disks;
    // The list has the newest floppy first, and inserting each one at the front turns it round: C,
    // B, A in the list comes out as A, B, C.
    for (const OutDiskRecord* r = e.out_disks; r; r = r->next) disks.insert(disks.begin(), r);
    out.open("out_disks", '[');
    for (const OutDiskRecord* r : disks) {
      out.open(nullptr, '{');
      out.string("label", r->label);
      out.number("needed", r->needed);
      out.number("overwritten", r->overwritten);
      // Compared by address, so two floppies with the same label are still told apart.
      out.boolean("current", r == e.current_out_disk);
      out.close('}');
    }
    out.close(']');
    out.close('}');
  }
  out.close(']');

  autoexec_record(out, context->autoexec_changes);
  config_record(out, context->config_changes);

  out.close('}');
  // The closing bracket ends without a line break, so the file's last line is finished here.
  out.text += '\n';
  return out.text;
}

void write_plan(InstallContext* context, const std::string& host_path) {
  // The text is complete before the file is opened, so an existing plan file is not truncated
  // until there is something to put in it.
  std::string text = plan_json(context);
  std::FILE* f = std::fopen(host_path.c_str(), "wb");
  // Short-circuits when the file could not be opened. A short write also counts as a failure.
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The file is closed even after a failed write. The result of the close matters because buffered
  // bytes may reach the disk only then, and a full disk would show up here first.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) fatal_message("Kann die Plandatei %s nicht schreiben.", host_path.c_str());
}
