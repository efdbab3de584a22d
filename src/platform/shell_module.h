#pragma once
// The shell with its toolkit (windows, web views, tray) is a module beside the executable, which only a
// start that becomes Kivo loads: a second start hands over without loading any of it.
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

inline constexpr const char* SHELL_MODULE_FILE = "libkivo-shell.so";
// The module's entry: takes the process's command line and runs the shell; never returns.
inline constexpr const char* SHELL_MODULE_ENTRY = "kivo_shell_main";
using ShellModuleEntry = void (*)(int argc, char** argv);

// The module carries its version in a section of its own, SHELL_MODULE_VERSION_TAG followed by the
// version: the executable reads it from the file before it loads the module, so that a module of
// another version (one an update left behind) runs nothing, not even its initialisers.
inline constexpr const char* SHELL_MODULE_VERSION_SECTION = ".kivo_version";
inline constexpr std::string_view SHELL_MODULE_VERSION_TAG = "kivo shell version ";
// The version the module file open at `fd` carries; none when it is no ELF file or carries none.
std::optional<std::string> shell_module_version(int fd);

// Loads the module from the executable's folder and enters it, when it is of `version`. When it cannot
// be loaded or is of another version, says why on the standard error and ends the process with exit
// code 1.
[[noreturn]] void enter_shell_module(int argc, char** argv, std::string_view version);

}  // namespace kivo::platform
