// The message a second start hands to the running Kivo. The input is read twice: as a message as it
// arrives on the socket, and as the arguments and working folder of a second start (pieces between
// NUL bytes, the last one the folder), which are encoded and decoded again.
//   - no message throws or crashes; a message that reads gives as many arguments as its "args" list,
//     and its own encoding reads back the same;
//   - a start's arguments and folder arrive with their exact bytes, UTF-8 or not; none is lost or added;
//     its "args" and "cwd" hold text only, which older readers take.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/common/text.h"
#include "platform/single_instance.h"

namespace {

using kivo::platform::Handover;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "handover: %s\n", what);
  std::abort();
}

bool same(const Handover& a, const Handover& b) { return a.args == b.args && a.cwd == b.cwd; }

bool all_utf8(const Handover& h) {
  for (const auto& a : h.args) {
    if (!kivo::platform::is_valid_utf8(a)) return false;
  }
  return kivo::platform::is_valid_utf8(h.cwd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (const auto h = kivo::platform::decode_handover(input)) {
    if (h->args.size() != nlohmann::json::parse(input)["args"].size()) fail("a message read lost or added arguments");
    const auto again = kivo::platform::decode_handover(kivo::platform::encode_handover(*h));
    if (!again || !same(*again, *h)) fail("a message read changes when encoded again");
  }

  Handover start;
  std::size_t from = 0;
  for (std::size_t nul; (nul = input.find('\0', from)) != std::string_view::npos; from = nul + 1) {
    start.args.emplace_back(input.substr(from, nul - from));
  }
  start.cwd = std::string(input.substr(from));
  const std::string message = kivo::platform::encode_handover(start);
  if (message.empty() || message.back() != '\n' || message.find('\n') != message.size() - 1)
    fail("the message is not one line");
  const auto got = kivo::platform::decode_handover(message);
  if (!got) fail("a start's own message does not read");
  if (got->args.size() != start.args.size()) fail("arguments were lost or added");
  if (!same(*got, start)) fail("a start's arguments or folder arrived changed");
  // What a reader without the byte fields takes.
  const auto j = nlohmann::json::parse(message);
  Handover text;
  for (const auto& a : j["args"]) text.args.push_back(a.get<std::string>());
  text.cwd = j["cwd"].get<std::string>();
  if (!all_utf8(text)) fail("the message's text is not UTF-8");
  if (text.args.size() != start.args.size()) fail("the message's text lost or added arguments");
  if (all_utf8(start) && !same(text, start)) fail("UTF-8 arguments changed in the message's text");
  return 0;
}
