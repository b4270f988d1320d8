#pragma once
// Errors are values: an expected failure carries the one English message that reaches the page.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace veldra {

struct Error {
  std::string message;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}
  // A value or result of another type that the value type is made from: a Json where an Answer
  // is expected.
  template <typename U>
    requires(!std::is_same_v<std::decay_t<U>, T> && !std::is_same_v<std::decay_t<U>, Error> &&
             std::is_constructible_v<T, U &&>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <typename U>
    requires(!std::is_same_v<U, T> && std::is_constructible_v<T, U &&>)
  Result(Result<U>&& other)
      : state_(other.ok() ? std::variant<T, Error>(std::in_place_index<0>, std::move(other).value())
                          : std::variant<T, Error>(std::in_place_index<1>, std::move(other).take_error())) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(state_).message; }
  Error take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// For operations that have nothing to answer but may fail.
struct Done {};
using Status = Result<Done>;

}  // namespace veldra

// The value of a Result expression, or, when it failed, returns its error from the enclosing
// function (which returns some Result): `Table table = VELDRA_TRY(read_table(path));`. A GCC
// statement expression (clang has it too) so the value can be used in place;
// `__extension__` keeps -Wpedantic quiet about it.
#define VELDRA_TRY(expression)                                                     \
  __extension__({                                                                  \
    auto veldra_try_result_ = (expression);                                        \
    if (!veldra_try_result_) return std::move(veldra_try_result_).take_error();    \
    std::move(veldra_try_result_).value();                                         \
  })
