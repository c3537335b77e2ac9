// A failure raised by a step: a number and a description, like the platform errors the
// guarded handlers report. Library errors become Failures at the platform seam.
#pragma once

#include <stdexcept>
#include <string>

namespace qm {

class Failure : public std::runtime_error {
 public:
  Failure(long number, const std::string& description)
      : std::runtime_error(description), number_(number) {}

  long Number() const { return number_; }
  std::string Description() const { return what(); }

 private:
  long number_;
};

// Failure numbers the handlers test for or that tests expect; named after the platform's.
namespace err {
constexpr long kInvalidCall = 5;
constexpr long kOverflow = 6;
constexpr long kSubscriptOutOfRange = 9;
constexpr long kDivisionByZero = 11;
constexpr long kTypeMismatch = 13;
constexpr long kFileNotFound = 53;
constexpr long kPermissionDenied = 70;
constexpr long kPathNotFound = 76;
constexpr long kInvalidPropertyValue = 380;
constexpr long kObjectRequired = 424;
constexpr long kCannotCreateObject = 429;
constexpr long kBufferTooSmall = 20476;
}  // namespace err

// The descriptions the platform gives for the numbers above.
inline Failure OverflowFailure() {
  return Failure(err::kOverflow, "Overflow");
}
inline Failure TypeMismatchFailure() {
  return Failure(err::kTypeMismatch, "Type mismatch");
}
inline Failure ObjectRequiredFailure() {
  return Failure(err::kObjectRequired, "Object required");
}

}  // namespace qm
