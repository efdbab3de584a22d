/*
 * Builds the eight registry writes that make the program the handler of a file extension and a URL
 * scheme, and applies them through the abstract Registry. registry_writes produces key, value name
 * and data triples; apply_registry_writes converts each to zero-terminated UTF-16 with to_wide,
 * opens keys in order and closes every key it opened on both exits.
 */
#include "platform/portable/registry_associations.h"

#include "platform/portable/text.h"

namespace kivo::platform {

std::string os_error_text(std::string_view message, unsigned long code) {
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::u16string to_wide(std::string_view text) {
  std::u16string out;
  for (char32_t c : utf8_code_points(text)) {
    // Code points past the BMP become a surrogate pair: U+1F600 gives 0xF600 after the
    // subtraction, so 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  // The zero unit is part of the string, so the byte data built from it carries the REG_SZ
  // terminator.
  out += u'\0';
  return out;
}

std::vector<RegistryWrite> registry_writes(const DefaultHandler& h) {
  const std::string classes = "Software\\Classes\\";
  const std::string prog = classes + h.prog_id;
  const std::string icon = "\"" + h.exe_text + "\",0";
  const std::string command = "\"" + h.exe_text + "\" \"%1\"";
  const std::string scheme = classes + h.scheme;
  // Order matters: the "URL Protocol" write reuses the scheme key opened just before it; every
  // other write sets a key's default value.
  return {
      {prog, "", h.display_name},
      {prog + "\\DefaultIcon", "", icon},
      {prog + "\\shell\\open\\command", "", command},
      {classes + h.file_extension, "", h.prog_id},
      {scheme, "", h.scheme_name},
      {scheme, "URL Protocol", "", true},
      {scheme + "\\DefaultIcon", "", icon},
      {scheme + "\\shell\\open\\command", "", command},
  };
}

Result<void> apply_registry_writes(Registry& registry, const std::vector<RegistryWrite>& writes) {
  std::vector<Registry::Key> open;
  auto close_all = [&] {
    for (auto key : open) registry.close_key(key);
  };
  for (const auto& w : writes) {
    // A reusing write with no key open yet opens its own.
    if (!w.reuses_previous_key || open.empty()) {
      auto key = registry.create_key(to_wide(w.key));
      if (!key) {
        close_all();
        return err(key.error());
      }
      open.push_back(*key);
    }
    // REG_SZ data: the UTF-16LE units of the text and its terminating zero.
    std::vector<std::uint8_t> data;
    // Low byte first: "A" becomes 0x41 0x00, and the final zero unit adds 0x00 0x00.
    for (char16_t unit : to_wide(w.data)) {
      data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (auto set = registry.set_string(open.back(), to_wide(w.value_name), data); !set) {
      close_all();
      return err(set.error());
    }
  }
  close_all();
  return ok();
}

}  // namespace kivo::platform
