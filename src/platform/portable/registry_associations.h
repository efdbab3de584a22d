#pragma once
// The associations as Windows keeps them: eight REG_SZ values under HKEY_CURRENT_USER.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/associations.h"

namespace kivo::platform {

// The current user's registry. Texts are UTF-16 with one terminating zero unit.
class Registry {
 public:
  using Key = std::uintptr_t;
  virtual ~Registry() = default;
  // Creates or opens the key (its full path under HKEY_CURRENT_USER) for all access.
  virtual Result<Key> create_key(const std::u16string& path) = 0;
  // Sets a REG_SZ value; `data` holds the text's UTF-16LE bytes and its terminating zero.
  virtual Result<void> set_string(Key key, const std::u16string& name, const std::vector<std::uint8_t>& data) = 0;
  virtual void close_key(Key key) = 0;
};

// "<message> (os error <code>)": how a Windows error reads in a log line or an error text.
std::string os_error_text(std::string_view message, unsigned long code);

// UTF-16 code units of the text, then one zero unit.
std::u16string to_wide(std::string_view text);

struct RegistryWrite {
  std::string key;         // under HKEY_CURRENT_USER
  std::string value_name;  // empty: the key's default value
  std::string data;
  bool reuses_previous_key = false;  // set on the key opened for the write before
};

// The eight writes, in order.
std::vector<RegistryWrite> registry_writes(const DefaultHandler& handler);

// Applies the writes in order; at the first failure it closes the keys opened so far and returns
// that failure. There is no rollback.
Result<void> apply_registry_writes(Registry& registry, const std::vector<RegistryWrite>& writes);

class RegistryAssociations final : public Associations {
 public:
  explicit RegistryAssociations(Registry& registry) : registry_(registry) {}
  Result<void> register_default_handler(const DefaultHandler& handler) override {
    return apply_registry_writes(registry_, registry_writes(handler));
  }

 private:
  Registry& registry_;
};

}  // namespace kivo::platform
