// Program entry: the platform takes its host options out of the command line; what is
// left is the DOS command line of the installer.
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = platform_init(argc, argv);
  std::vector<char*> dos_argv;
  for (std::string& arg : args) dos_argv.push_back(arg.data());
  dos_argv.push_back(nullptr);
  driver_main(static_cast<int>(args.size()), dos_argv.data());
}
