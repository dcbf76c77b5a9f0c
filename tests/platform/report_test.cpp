// The run report the platform keeps ready: parts handed over in any order and number are
// written whole, with the fields of the end before them, at a way out and on a signal,
// under the report's name only (the temporary names are gone).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/drivemap.h"
#include "platform/fs_fixture.h"
#include "platform/fatal_signals.h"
#include "platform/report.h"

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string file_text(size_t i) { return "    {\"n\": " + std::to_string(i) + "}"; }

}  // namespace

TEST(RunReport, PartsAreWrittenWholeAtEveryWayOut) {
  ScratchDir tree;
  std::string target = tree.sub("out") + "/report.json";
  configure({"--drive", "C=" + tree.sub("C"), "--report", target});
  ASSERT_TRUE(report_wanted());

  report_set_head("  \"h\": 1,\n");
  report_set_middle("  \"m\": 2,\n");
  for (size_t i = 0; i < 70; ++i) report_set_dir(i, file_text(i));
  report_truncate_dirs(2);
  // More files than the first list holds, some replaced, then the list cut back.
  for (size_t i = 0; i < 300; ++i) report_set_file(i, "    {\"stale\": true}");
  for (size_t i = 0; i < 300; i += 3) report_set_file(i, file_text(i));
  for (size_t i = 1; i < 300; i += 3) report_set_file(i, file_text(i));
  for (size_t i = 2; i < 300; i += 3) report_set_file(i, file_text(i));
  report_truncate_files(200);
  EXPECT_EQ(report_file_count(), 200u);

  std::string files;
  for (size_t i = 0; i < 200; ++i) files += (i ? ",\n" : "\n") + file_text(i);
  std::string parts = "  \"h\": 1,\n  \"directories\": [\n" + file_text(0) + ",\n" + file_text(1) +
                      "\n  ],\n  \"m\": 2,\n  \"files\": [" + files + "\n  ]\n}\n";

  std::string why;
  ASSERT_TRUE(report_write(3, {"dorvant: eins\n", "zwei \"x\""}, &why)) << why;
  EXPECT_EQ(read_all(target),
            "{\n  \"exit_code\": 3,\n  \"reason\": \"aborted\",\n  \"signal\": null,\n  \"messages\": [\n"
            "    \"dorvant: eins\",\n    \"zwei \\\"x\\\"\"\n  ],\n" + parts);

  report_write_on_signal(SIGTERM);
  EXPECT_EQ(read_all(target),
            "{\n  \"exit_code\": 143,\n  \"reason\": \"signal\",\n  \"signal\": \"SIGTERM\",\n"
            "  \"messages\": [],\n" + parts);

  // Handing over to a program: no exit code.
  ASSERT_TRUE(report_write(-1, {}, &why)) << why;
  EXPECT_EQ(read_all(target).rfind("{\n  \"exit_code\": null,\n  \"reason\": \"handed_over\",\n", 0), 0u);

  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(tree.sub("out"))) {
    ++entries;
    EXPECT_EQ(e.path().filename(), "report.json");
  }
  EXPECT_EQ(entries, 1u);

  // A new configuration without the option forgets the report.
  configure({"--drive", "C=" + tree.sub("C")});
  EXPECT_FALSE(report_wanted());
  EXPECT_EQ(report_file_count(), 0u);
}

// A report written by a signal names it, for every signal that ends the program.
TEST(RunReport, SignalReportNamesEverySignalServed) {
  ScratchDir tree;
  std::string target = tree.sub("out") + "/report.json";
  configure({"--drive", "C=" + tree.sub("C"), "--report", target});
  std::vector<std::pair<int, std::string>> cases;
  for (int sig : FATAL_SIGNALS)  // the shell's name of signal 29 (glibc's is POLL)
    cases.push_back({sig, sig == SIGIO ? "SIGIO" : std::string("SIG") + sigabbrev_np(sig)});
  cases.push_back({SIGRTMIN, "SIGRTMIN+0"});
  cases.push_back({SIGRTMIN + 3, "SIGRTMIN+3"});
  for (const auto& [sig, name] : cases) {
    report_write_on_signal(sig);
    std::string text = read_all(target);
    EXPECT_NE(text.find("\"exit_code\": " + std::to_string(128 + sig) + ",\n  \"reason\": \"signal\",\n  \"signal\": \"" +
                        name + "\",\n"),
              std::string::npos)
        << name << ": " << text.substr(0, 120);
  }
  configure({"--drive", "C=" + tree.sub("C")});
}

// What another process put at a temporary name (a FIFO with a reader, a hard link to a
// file of its own) is replaced, never written through: the report is a file of its own
// and the other file keeps its bytes.
TEST(RunReport, TemporaryNamesAreNeverWrittenThrough) {
  ScratchDir tree;
  std::string out = tree.sub("out");
  std::string target = out + "/report.json";
  std::string pid = std::to_string(getpid());
  for (const char* temp : {".report.json.%s.tmp", ".report.json.%s.sig.tmp"}) {
    for (bool fifo : {true, false}) {
      configure({"--drive", "C=" + tree.sub("C"), "--report", target});
      char name[64];
      std::snprintf(name, sizeof name, temp, pid.c_str());
      std::string at = out + "/" + name;
      std::string other = tree.path + "/other";
      int reader = -1;
      if (fifo) {
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
        reader = open(at.c_str(), O_RDONLY | O_NONBLOCK);  // a writer's open does not block
        ASSERT_GE(reader, 0);
      } else {
        std::ofstream(other) << "keep";
        ASSERT_EQ(link(other.c_str(), at.c_str()), 0);
      }
      std::string why;
      if (std::string(temp).find(".sig.") != std::string::npos) {
        report_write_on_signal(SIGTERM);
      } else {
        ASSERT_TRUE(report_write(0, {}, &why)) << why;
      }
      struct stat st {};
      ASSERT_EQ(lstat(target.c_str(), &st), 0) << name;
      EXPECT_TRUE(S_ISREG(st.st_mode)) << name << ": the FIFO became the report";
      if (S_ISREG(st.st_mode)) {
        EXPECT_EQ(read_all(target).rfind("{\n  \"exit_code\": ", 0), 0u) << name;
      }
      if (!fifo) {
        EXPECT_EQ(read_all(other), "keep") << name << ": written through the hard link";
      }
      if (reader >= 0) close(reader);
      std::filesystem::remove(target);
      std::filesystem::remove(other);
    }
  }
  configure({"--drive", "C=" + tree.sub("C")});
}

// The report is renamed into place: a directory that takes no new entries is a usage error
// at start-up, also where the report file there could be written. Checked as an ordinary
// user (root may write anywhere).
TEST(RunReport, ADirectoryThatTakesNoNewEntriesIsRefusedAtStartUp) {
  ScratchDir tree;
  std::string dir = tree.sub("ro");
  tree.write("ro/r.json", "{}");
  ASSERT_EQ(chmod((dir + "/r.json").c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  ASSERT_EQ(chmod(tree.path.c_str(), 0755), 0);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        std::vector<std::string> argv;
        std::string error;
        int rc = platform_configure({"--drive", "C=" + dir, "--keys", "x", "--report", dir + "/r.json"}, &argv, &error);
        fprintf(stderr, "%d %s\n", rc, error.c_str());
        _exit(rc == 2 && error.find("cannot write --report") != std::string::npos ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  chmod(dir.c_str(), 0755);
}
