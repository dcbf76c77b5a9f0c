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

// An unnamed file in the directory (O_TMPFILE) where the file system has them, which
// nothing needs to remove on any way out; else a temporary file as temp_create makes it.
// *name is empty for an unnamed file.
int temp_create_unnamed(int dir_fd, const std::string& base, std::string* name);

// Gives the file of temp_create_unnamed its final name while fd is still open: an
// unnamed file is linked there (over an existing entry by way of a temporary name and a
// rename), a named one renamed. False with errno set; a named file is removed either way.
bool temp_commit_fd(int dir_fd, int fd, const std::string& name, const std::string& final);

// Installs the removal on exit and on the signals now, before threads that make
// temporary files start (each create would otherwise install it on first use).
void temp_prepare();

// Removes the temporary file (nothing for an unnamed one).
void temp_discard(int dir_fd, const std::string& name);

// Opens the directory of a path (its parent, or "." for a bare name) for temp_create;
// -1 with errno set. *base gets the path's last component.
int temp_open_dir_of(const std::string& path, std::string* base);

// A work directory .redlib-XXXXXX made in the directory parent, removed with everything
// in it on every way out (errors, exit, the signals that end the tool) unless
// temp_dir_remove removed it first. False with errno set; *path gets its path.
bool temp_dir_make(const std::string& parent, std::string* path);
void temp_dir_remove(const std::string& path);

// Creates a new file (path inside a work directory) for writing: a descriptor, or -1 with
// errno set. Threads may make files in the work directory at the same time: none is made
// once the signal handler has begun, so that it can remove the whole directory.
int temp_dir_create_file(const std::string& path);
