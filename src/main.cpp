#include <string>
#include <vector>

#include "arguments/add_arguments.h"
#include "manifest/app_manifest.h"
#include "platform/shell_module.h"
#include "platform/single_instance.h"

// A start that finds Kivo running hands its arguments over at once, before any toolkit is loaded;
// only a start that becomes Kivo loads the shell, whose `run` assembles and runs it.
[[noreturn]] void program_main(int argc, char** argv) {
  kivo::platform::hand_over_if_running(kivo::manifest::IDENTIFIER, std::vector<std::string>(argv, argv + argc),
                                       kivo::arguments::skipped_arguments);
  kivo::platform::enter_shell_module(argc, argv, kivo::manifest::VERSION);
}

int main(int argc, char** argv) { program_main(argc, argv); }
