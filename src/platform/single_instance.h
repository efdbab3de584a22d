#pragma once
// The single-instance guard. When the shell is built, the guard tries the per-user local socket of
// the application identifier: if another Kivo listens there, this process hands it its arguments and
// working folder and ends with exit code 0 before setup; otherwise it listens, and every later hand-over
// reaches the callback on the main thread of the first process.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::platform {

class App;

using SecondInstanceCallback =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;

// Why the running instance did not take a hand-over; None: it took it.
enum class HandoverRefusal {
  None,
  Closing,   // the instance is ending
  NoEngine,  // its engine is gone, so nothing handed over would reach it
};

struct Handover {
  std::vector<std::string> args;
  std::string cwd;
};

// One hand-over message as a JSON line, and its reading (none when malformed). Arguments and folder
// arrive with their exact bytes, also where they are not UTF-8.
std::string encode_handover(const Handover& h);
std::optional<Handover> decode_handover(std::string_view line);

}  // namespace kivo::platform
