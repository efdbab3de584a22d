#pragma once
// Clipboard text. Callable from any thread (work is done on the main thread).
#include <string>

#include "platform/result.h"

namespace kivo::platform {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Fails when the clipboard holds no text.
  virtual Result<std::string> read_clipboard_text() = 0;
  virtual Result<void> write_clipboard_text(const std::string& text) = 0;
};

}  // namespace kivo::platform
