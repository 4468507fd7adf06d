/*
 * Carries either a value or an error through return values, without exceptions. A failing function
 * returns `fail(e)`, whose `Failure` wrapper converts into whatever Result the caller declares; a
 * plain value converts into success. Callers test the Result before touching `value()` or
 * `error()`, since the wrong accessor is stopped only by an assert, which NDEBUG builds drop.
 */
#pragma once
// Errors are values: a function that can fail returns Result<T, E>, holding
// either the value or the area's error. g++ 12 has no std::expected.
#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// The separate type keeps errors distinguishable from values even where T and E are the same type.
template <class E>
struct Failure {
  E error;
};

/// Wraps an error so that it converts into any Result whose error type can be
/// built from it.
template <class E>
Failure<std::decay_t<E>> fail(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  // Lets a string literal, say, initialise a Result holding std::string. The exclusions leave T
  // itself and Result copies or moves to their own constructors.
  template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& value) : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  template <class F>
    requires std::is_constructible_v<E, F&&>
  Result(Failure<F> f) : state_(std::in_place_index<1>, E(std::move(f.error))) {}

  explicit operator bool() const { return state_.index() == 0; }
  bool has_value() const { return state_.index() == 0; }

  // The overloads follow the Result's own category: an lvalue lends a reference, while
  // `std::move(r).value()` lets the content be moved out.
  const T& value() const& {
    assert(has_value());
    return *std::get_if<0>(&state_);
  }
  T& value() & {
    assert(has_value());
    return *std::get_if<0>(&state_);
  }
  T&& value() && {
    assert(has_value());
    return std::move(*std::get_if<0>(&state_));
  }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }

  const E& error() const& {
    assert(!has_value());
    return *std::get_if<1>(&state_);
  }
  E& error() & {
    assert(!has_value());
    return *std::get_if<1>(&state_);
  }
  E&& error() && {
    assert(!has_value());
    return std::move(*std::get_if<1>(&state_));
  }

  // Copies the held value, and the fallback expression is evaluated by the caller even on success.
  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : T(std::forward<U>(fallback));
  }

 private:
  // Index 0 is success and index 1 failure; access goes by index because T and E may coincide.
  std::variant<T, E> state_;
};

/// Success without a value.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  // A default-constructed Result is a success, which is why `return {};` reports one.
  Result() = default;
  template <class F>
    requires std::is_constructible_v<E, F&&>
  Result(Failure<F> f) : error_(std::in_place, E(std::move(f.error))), failed_(true) {}

  explicit operator bool() const { return !failed_; }
  bool has_value() const { return !failed_; }
  const E& error() const& {
    assert(failed_);
    return *error_;
  }
  E& error() & {
    assert(failed_);
    return *error_;
  }
  E&& error() && {
    assert(failed_);
    return std::move(*error_);
  }

 private:
  // optional-like storage without requiring E to be default-constructible
  struct Empty {};
  // Starts out as Empty; dereferencing is valid only once an E has been stored, which `failed_`
  // records.
  struct Holder {
    Holder() = default;
    template <class... A>
    Holder(std::in_place_t, A&&... a) : v(std::in_place_index<1>, std::forward<A>(a)...) {}
    std::variant<Empty, E> v;
    const E& operator*() const { return *std::get_if<1>(&v); }
    E& operator*() { return *std::get_if<1>(&v); }
  };
  Holder error_;
  bool failed_ = false;
};

}  // namespace base
