// The one way the core reports what can fail: a Result<T> holds either the value or the
// Error that stopped it; Status (Result<void>) is the same for an operation without a value.
//
// An Error carries the text shown to the user or printed on the command line. Callers test
// ok() (or the result itself) before taking value(); taking the value of a failed result,
// or the error of a successful one, is a programming fault and stops the program.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

namespace haldrix {

struct Error {
    std::string message; // the reason, as the user reads it
};

template <typename T> class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return *Get<0>(); }
    const T& value() const& { return *Get<0>(); }
    T&& value() && { return std::move(*Get<0>()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return Get<0>(); }
    const T* operator->() const { return Get<0>(); }

    const Error& error() const { return *Get<1>(); }

  private:
    template <std::size_t I> auto* Get() {
        auto* held = std::get_if<I>(&state_);
        if (held == nullptr) {
            std::abort();
        }
        return held;
    }
    template <std::size_t I> const auto* Get() const {
        const auto* held = std::get_if<I>(&state_);
        if (held == nullptr) {
            std::abort();
        }
        return held;
    }

    std::variant<T, Error> state_;
};

template <> class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Error error) : failed_(true), error_(std::move(error)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    const Error& error() const {
        if (!failed_) {
            std::abort();
        }
        return error_;
    }

  private:
    bool failed_ = false;
    Error error_;
};

using Status = Result<void>;

// A failure with the given reason, for `return Fail("...");` in any Result function.
inline Error Fail(std::string message) {
    return Error{std::move(message)};
}

} // namespace haldrix
