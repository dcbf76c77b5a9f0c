// Paths and directories: directory search, the current drive and directory, path
// splitting and absolutisation, and small DOS calls on paths.
//
// DOS paths use backslashes and an optional "X:" drive prefix. Routines with a tag
// report a failure themselves (fatal); without one they return a failure value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos.h"

constexpr size_t PATH_BUFFER_SIZE = 260;  // the path buffers of these helpers

// Directory search (DOS 4Eh / 4Fh): 0 on success, else the DOS error (2, 3 or 18).
// dir_find_next goes on with the search state held in the caller's result record.
int dir_find_first(const char* pattern, uint16_t attributes, DosFindData* result);
int dir_find_next(DosFindData* result);

// Finds the first (first = true) or next entry of pattern and writes the pattern's
// directory part followed by the found name into full_name (at most size bytes with
// the terminator). 0 when an entry was found; 1 for an empty pattern; else the DOS
// error of the search.
int EDirFind(bool first, const char* pattern, DosFindData* result, uint16_t attributes,
             char* full_name, size_t size);

// The current directory of the current drive as "X:\DIR" ("X:\" at the root). With a
// null buffer a buffer of size bytes is allocated (tag "EGetCWD") and handed out
// through *out. Failure with a tag is fatal; without one it returns 1.
int EGetCWD(char** out, char* buffer, size_t size, const char* tag);

// Saves the current drive and directory; ERestoreCWD makes them current again (once:
// a restore needs a save before it). Both end the program on failure.
void ESaveCWD();
void ERestoreCWD();

// Splits a path into drive letter (0 when none), directory, base name and extension.
// A directory that is present gets a leading and a trailing backslash; a trailing "."
// is cut from the base name; the extension comes without its dot. Any output may be
// null.
void split_path(const char* path, char* drive, std::string* dir, std::string* base,
                std::string* ext);

// Turns every "/" into "\".
void normalise_path(char* path);

// Makes path (a buffer of size bytes) absolute against base ("X:\DIR\"; null means the
// current directory). "X:" without a backslash uses the current directory of drive X;
// ".\" and "..\" are resolved, "..\" never climbing above the drive. An illegal
// sequence of periods is reported and ends the installation.
void make_rel_abs(char* path, size_t size, const char* base);

// True when path names a plain file (not a directory): a lookup of the name, not a
// directory search. A failed lookup leaves its DOS error.
bool path_is_file(const char* path);

// Small DOS calls on a path: the DOS status (0 or -1; the error in dos_last_error).
int EDelete(const char* path);
int ERename(const char* from, const char* to);
// Changes the directory (DOS 3Bh; the current drive stays); with a message, a
// failure ends the program with that message.
int EChDir(const char* path, const char* failure_message);
int EMkDir(const char* path);
int ERmDir(const char* path);
// Environment lookup; the name is cut to 300 characters. nullptr when not set.
const char* EGetEnv(const char* name);
