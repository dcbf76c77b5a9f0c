// Writing libraries from host files: each file becomes a member, -lh5- compressed with
// block CRCs, or stored when that is not smaller; a file may be split into fragments that
// continue in further libraries. Shared by redlib create, add and dist.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A host file made ready to be a member: checked, its CRC taken and its stream written to
// a temporary file, so that its size as a member is known before it is placed.
struct PreparedFile {
  std::string path;       // the host file
  std::string name;       // its DOS name, upper case
  uint16_t date = 0, time = 0;
  uint32_t size = 0;      // bytes of the file
  uint16_t crc = 0;       // CRC-16 of the file
  int64_t mtime_ns = 0;
  std::string stream;     // temporary file: the -lh5- stream with block CRCs
  uint32_t stream_size = 0;
  bool stored = false;    // stored as it is (not smaller compressed, or all stored)

  // Bytes of the member's data in a library.
  uint32_t data_size() const { return stored ? size : stream_size; }
};

// A directory for temporary files that is removed with everything in it when it goes, and
// on every other way out of the tool (exit, the signals that end it).
class TempDir {
 public:
  // Made inside dir (so that renames out of it stay on one file system).
  explicit TempDir(const std::string& dir);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The DOS 8.3 form of a host file name (upper case), or an empty string and the reason.
std::string dos_file_name(const std::string& host_name, std::string* why);

// Reads the file once: checks, CRC, compressed stream into the temporary directory
// (level 1 to 9), and the decoder's check of that stream. store_all: the member is
// stored, but the stream is still made when keep_stream is set (a file split over
// several libraries is always compressed). false with a message in *err.
bool prepare_file(const std::string& path, const TempDir& tmp, int level, bool store_all,
                  bool keep_stream, PreparedFile* out, std::string* err);

// Appends one member, or one fragment (piece 1, 2, ...; 0 for a whole file), to the
// library: the member's data bytes [offset, offset + count). A fragment is always the
// compressed stream. Stored data is read from the host file again and must still be the
// file that was prepared. false with a message in *err.
bool write_member(std::FILE* lib, const PreparedFile& f, uint16_t piece, bool last_piece,
                  uint32_t offset, uint32_t count, std::string* err);

// Moves a finished temporary file to its name: false when the target exists already
// (no_replace) or the rename fails.
bool commit_file(const std::string& tmp, const std::string& target, bool no_replace, std::string* err);

// redlib create [-0] [-1..-9] [-s BLOCKS] LIB FILE...
int create_command(const std::vector<std::string>& args);
// redlib add [-0] [-1..-9] LIB FILE...
int add_command(const std::vector<std::string>& args);
