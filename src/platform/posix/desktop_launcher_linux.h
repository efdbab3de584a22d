#pragma once
// The program that the desktop entries of the associations and the URL scheme start (internal to the
// Linux platform code).
#include <string>
#include <string_view>

namespace kivo::platform {

// Whether every desktop reads `path` in an Exec line as written, unquoted: UTF-8 without white space,
// "%" or any other character that the desktop-entry format reserves. xdg-open's fallback without a
// known desktop splits the program's path at blanks and reads neither quotes nor escapes, and GIO
// looks the program up before it expands "%%", so a path with such a character cannot be written in a
// form that both start.
bool exec_plain_path(std::string_view path);

// `exe` when its path is plain; else a link to it at <data home>/<identifier>/bin/<its name, or
// "kivo">, made anew where it points elsewhere, when that path is plain and both folders pass
// folder_trust (bin is made the user's alone, never taken as a link); else `exe` after all.
std::string desktop_program(std::string_view identifier, const std::string& exe);

}  // namespace kivo::platform
