#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kw {

/// An error as a value: the core returns these instead of throwing.
struct Error {
  std::string message;
};

/// Success is an empty optional; failure carries the error.
using Status = std::optional<Error>;

inline Status Fail(std::string message) { return Error{std::move(message)}; }

/// A value or the error that prevented it.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(v_); }
  const T& value() const { return std::get<T>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<Error>(v_); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace kw
