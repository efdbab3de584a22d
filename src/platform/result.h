/*
 * Holds either a value or an error text. Result<T> keeps them in a variant, with index 0 the
 * value; Result<void> keeps a flag beside the text. On the wrong alternative, std::get makes
 * value(), operator*, operator-> or error() throw std::bad_variant_access. ok() and err() build
 * the two cases.
 */
#pragma once
// Fallible operations return a Result that carries an error text; no exceptions.
#include <string>
#include <utility>
#include <variant>

namespace kivo {

struct Error {
  std::string text;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error e) : v_(std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : err_(std::move(e.text)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Empty when the operation succeeded.
  const std::string& error() const { return err_; }

 private:
  std::string err_;
  bool failed_ = false;
};

inline Result<void> ok() { return {}; }
inline Error err(std::string text) { return Error{std::move(text)}; }

}  // namespace kivo
