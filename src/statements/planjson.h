// The plan as JSON (--plan FILE): every disk with its files and libraries and their
// members in plan order, each with its output path as the installer will write it, and
// the bytes the plan needs per drive and per output floppy, and the changes recorded
// for AUTOEXEC.BAT and CONFIG.SYS (null when none). Pretty-printed with one key
// per line, in a fixed key order, so that the text is stable for the same script.
#pragma once
#include <string>

struct InstallContext;

// The JSON text of the plan. Counts the bytes of existing files the plan would
// overwrite first (the same recount the install phase makes).
std::string plan_json(InstallContext* context);

// Writes plan_json to a host file; a failure is a fatal report naming the file.
void write_plan(InstallContext* context, const std::string& host_path);
