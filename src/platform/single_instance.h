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

enum class HandoverRefusal : int;

// Answers one hand-over, exactly once, on the main thread: at once, or once what it handed over is
// safe. A hand-over not answered when the instance ends is told that it is closing.
using HandoverReply = std::function<void(HandoverRefusal)>;

using SecondInstanceCallback =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd, HandoverReply reply)>;

// Of a start's arguments after the program path, those that give it nothing to add. A second start
// that the running instance took names them on its standard error when that is all of them.
using SkippedArguments = std::function<std::vector<std::string>(const std::vector<std::string>& args)>;

// The guard's first step, which needs no toolkit: when an instance of `identifier` listens, this start
// hands `args` (the program path first) and its working folder over to it and the process ends, with
// exit code 0 when it was taken, else 1 and a message. Returns when none listens; the single-instance
// service then decides for good, under the start lock, when the shell is built.
void hand_over_if_running(std::string_view identifier, const std::vector<std::string>& args,
                          const SkippedArguments& skipped);

// Why the running instance did not take a hand-over; None: it took it.
enum class HandoverRefusal : int {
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
