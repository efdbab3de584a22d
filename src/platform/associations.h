#pragma once
// The current user's default program for one file type and one URL scheme.
#include <string>

#include "platform/context.h"
#include "platform/result.h"

namespace kivo::platform {

struct DefaultHandler {
  std::string prog_id;         // the entry that names the program: "Kivo.Torrent"
  std::string display_name;    // "Kivo Torrent"
  std::string exe_text;        // the program; it receives the file's path or the link as its one argument
  std::string file_extension;  // ".torrent"
  std::string file_type;       // its media type: "application/x-bittorrent"
  std::string scheme;          // "magnet"
  std::string scheme_name;     // "URL:Magnet link"
  Icon icon;
};

class Associations {
 public:
  virtual ~Associations() = default;
  // Writes the entries in a fixed order and stops at the first failure, whose text it returns.
  // What was written stays written; nothing is ever removed.
  virtual Result<void> register_default_handler(const DefaultHandler& handler) = 0;
};

}  // namespace kivo::platform
