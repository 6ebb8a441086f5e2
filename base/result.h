/*
 * Holds either a T or an Error in one variant, while Result<void> keeps only an optional Error;
 * ok() tells which one is held, and the value accessors may be used only when it is true.
 */
#pragma once
// A value or an error text: the path every failure a page can cause travels on.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kol {

struct Error {
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::move(value)) {}
  Result(Error error) : data_(std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  // Moves the value out of an expiring Result, so std::move(r).value() takes it without a copy.
  T&& value() && { return std::get<0>(std::move(data_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  // Call only when ok() is false; otherwise std::get throws std::bad_variant_access.
  const std::string& error() const { return std::get<1>(data_).message; }

 private:
  std::variant<T, Error> data_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  // A default-constructed Result<void> is a success.
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_->message; }

 private:
  std::optional<Error> error_;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace kol
