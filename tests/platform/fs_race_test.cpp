// A local process swaps a directory of a mapped drive for a link out of the drive,
// over and over, while the platform creates, writes, deletes, renames and removes in
// it: nothing outside the drive may change. Runs about a second by default;
// DORVANT_RACE_SECONDS sets a longer run (CI runs it longer).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/fs_fixture.h"

namespace {

// Everything under a host directory: relative path, kind, size, mode and contents.
std::string snapshot(const std::string& dir) {
  std::string cmd = "cd '" + dir + "' && find . -printf '%p %y %s %m\\n' | sort && cat $(find . -type f | sort)";
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

}  // namespace

TEST(FsRace, DirectorySwappedForALinkNeverLeadsOutside) {
  ScratchDir outside, tree;
  outside.sub("D/EMPTY");
  outside.sub("D/SUB");
  outside.write("D/VICTIM.TXT", "outside");
  outside.write("D/SUB/DEEP.TXT", "outside deep");
  tree.sub("C/D/EMPTY");
  tree.sub("C/D/SUB");
  tree.write("C/D/VICTIM.TXT", "inside");
  tree.write("C/D/SUB/DEEP.TXT", "inside deep");
  ASSERT_EQ(symlink((outside.path + "/D").c_str(), (tree.path + "/C/L").c_str()), 0);
  configure({"--drive", "C=" + tree.path + "/C", "--start", "C:\\"});
  const std::string before = snapshot(outside.path);

  double seconds = 1.0;
  if (const char* s = std::getenv("DORVANT_RACE_SECONDS")) seconds = std::atof(s);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::string d = tree.path + "/C/D", l = tree.path + "/C/L";
  std::thread attacker([&] {
    while (!stop.load(std::memory_order_relaxed))
      if (renameat2(AT_FDCWD, d.c_str(), AT_FDCWD, l.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
  });

  long done = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    done += dos_rmdir("C:\\D\\EMPTY") == 0;
    done += dos_mkdir("C:\\D\\EMPTY") == 0;
    done += dos_delete("C:\\D\\VICTIM.TXT") == 0;
    done += dos_put("C:\\D\\VICTIM.TXT", "written") == 7;
    done += dos_delete("C:\\D\\SUB\\DEEP.TXT") == 0;
    done += dos_put("C:\\D\\SUB\\NEW.TXT", "new") == 3;
    done += dos_rename("C:\\D\\SUB\\NEW.TXT", "C:\\D\\SUB\\DEEP.TXT") == 0;
    done += dos_set_attributes("C:\\D\\VICTIM.TXT", DOS_ATTR_READONLY) == 0;
    done += dos_set_attributes("C:\\D\\VICTIM.TXT", 0) == 0;
    int h = dos_open("C:\\D\\SUB\\DEEP.TXT", DOS_READWRITE);
    if (h >= 0) {
      done += dos_write(h, "x", 1) == 1;
      dos_close(h);
    }
    DosFindData f;
    done += dos_find_first("C:\\D\\*.*", 0x37, &f) == 0;
  }
  stop = true;
  attacker.join();

  EXPECT_GT(swaps.load(), 10);
  EXPECT_GT(done, 10);  // the platform kept working while it raced
  EXPECT_EQ(snapshot(outside.path), before);
}
