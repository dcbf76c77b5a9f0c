// Temporary output files: each is created new beside its final name (O_CREAT|O_EXCL|
// O_NOFOLLOW, a name no one can guess, relative to a directory descriptor), renamed
// onto the final name only when it is complete, and removed on every other way out:
// errors, exit, and the signals that end the tool.
#pragma once
#include <string>

// Creates a temporary file for final name base in the directory dir_fd. Returns a
// descriptor open for writing, or -1 with errno set; *name gets the temporary name.
int temp_create(int dir_fd, const std::string& base, std::string* name);

// Renames the temporary file onto final (an entry of that name is replaced, a link
// there is replaced, never written through). False with errno set; the temporary
// file is removed either way.
bool temp_commit(int dir_fd, const std::string& name, const std::string& final);

// Removes the temporary file.
void temp_discard(int dir_fd, const std::string& name);

// Opens the directory of a path (its parent, or "." for a bare name) for temp_create;
// -1 with errno set. *base gets the path's last component.
int temp_open_dir_of(const std::string& path, std::string* base);
