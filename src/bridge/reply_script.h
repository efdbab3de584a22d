#pragma once
// Text forms of the shell-to-page half of the bridge: quoted values and reply scripts.
#include <string>
#include <string_view>

namespace kivo::platform {
class App;
}

namespace kivo::bridge {

// A double-quoted literal of `text` that reads back unchanged in the page's script:
// \\ \" \t \r \n \0 for their characters, \u{hex} for every other non-printable one.
std::string quote_debug(std::string_view text);

// "window.<callback>&&window.<callback>(<value>);" with `value` inserted verbatim.
std::string reply_script(std::string_view callback, std::string_view value);

// The same with a text value, quoted.
std::string text_reply_script(std::string_view callback, std::string_view text);

// Evaluates `script` in window "main", the one window replies go to. False when the window is gone
// or its web view did not take the script. Any thread.
bool reply_to_main(platform::App& app, const std::string& script);

}  // namespace kivo::bridge
