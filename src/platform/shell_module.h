#pragma once
// The shell with its toolkit (windows, web views, tray) is a module beside the executable, which only a
// start that becomes Kivo loads: a second start hands over without loading any of it.
namespace kivo::platform {

inline constexpr const char* SHELL_MODULE_FILE = "libkivo-shell.so";
// The module's entry: takes the process's command line and runs the shell; never returns.
inline constexpr const char* SHELL_MODULE_ENTRY = "kivo_shell_main";
using ShellModuleEntry = void (*)(int argc, char** argv);

// Loads the module from the executable's folder and enters it. When it cannot be loaded, says why on
// the standard error and ends the process with exit code 1.
[[noreturn]] void enter_shell_module(int argc, char** argv);

}  // namespace kivo::platform
