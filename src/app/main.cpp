// Program entry: the platform takes its host options out of the command line; what is
// left is the DOS command line of the installer, run inside the one boundary where the
// run ends.
#include <string>
#include <vector>

#include "app/run.h"
#include "app/wiring.h"
#include "platform/dos.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = platform_init(argc, argv);
  wire_links();  // the host options are taken: the layers' links, before the run starts
  std::vector<char*> dos_argv;
  for (std::string& arg : args) dos_argv.push_back(arg.data());
  dos_argv.push_back(nullptr);
  // The one boundary of the run: every way out, from whatever depth (a report, an abort,
  // @EXIT, the keys running out, the decompressor giving up), comes back here, and the
  // run ends here.
  int code = dos_protected([&] { driver_main(static_cast<int>(args.size()), dos_argv.data()); }).code;
  dos_end_process(code < 0 ? 0 : code);
}
