#pragma once
// Managed application state: one shared value per type, registered once and looked up by type from
// any thread. The values themselves guard their own contents (atomics, mutexes).
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace kivo::platform {

class StateMap {
 public:
  // Registers `value` for its type; false (and nothing changes) when that type is already managed.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mu_);
    return values_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value))).second;
  }
  // The value of type T, or null when none was registered.
  template <class T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mu_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace kivo::platform
