#include "lib.h"
#include "platform/app.h"

int program_main() { kivo::run(); }

int main(int argc, char** argv) {
  kivo::platform::set_command_line(argc, argv);
  return program_main();
}
