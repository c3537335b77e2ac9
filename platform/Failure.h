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

// Failure numbers, named after the platform's. Every number the system raises or tests for is
// named here and nowhere else.
namespace err {
constexpr long kInvalidCall = 5;             // Invalid procedure call or argument
constexpr long kOverflow = 6;                // Overflow
constexpr long kSubscriptOutOfRange = 9;     // Subscript out of range
constexpr long kDivisionByZero = 11;         // Division by zero
constexpr long kTypeMismatch = 13;           // Type mismatch
constexpr long kFileNotFound = 53;           // File not found
constexpr long kDiskFull = 61;               // Disk full
constexpr long kPermissionDenied = 70;       // Permission denied
constexpr long kPathFileAccessError = 75;    // Path/File access error
constexpr long kPathNotFound = 76;           // Path not found
constexpr long kObjectVariableNotSet = 91;   // Object variable or With block variable not set
constexpr long kResourceNotFound = 326;      // Resource with identifier '...' not found
constexpr long kInvalidPropertyValue = 380;  // Invalid property value
constexpr long kPropertyReadOnly = 383;      // '...' property is read-only
constexpr long kObjectRequired = 424;        // Object required
constexpr long kCannotCreateObject = 429;    // ActiveX component can't create object
constexpr long kInvalidPicture = 481;        // Invalid picture
constexpr long kPrinterError = 482;          // Printer error
constexpr long kBufferTooSmall = 20476;      // the open dialog's result does not fit its buffer
constexpr long kIndexOutOfBounds = 35600;    // Index out of bounds (the list control's)
// Numbers an automation object raises (HRESULTs, negative as the platform reports them).
constexpr long kAutomationError = -2147467259;    // 0x80004005: the call could not be carried out
constexpr long kExceptionOccurred = -2147352567;  // 0x80020009: the object raised an exception
}  // namespace err

// The descriptions the platform gives, for the failures raised in more than one place.
inline Failure InvalidCallFailure() {
  return Failure(err::kInvalidCall, "Invalid procedure call or argument");
}
inline Failure OverflowFailure() {
  return Failure(err::kOverflow, "Overflow");
}
inline Failure TypeMismatchFailure() {
  return Failure(err::kTypeMismatch, "Type mismatch");
}
inline Failure InvalidPropertyValueFailure() {
  return Failure(err::kInvalidPropertyValue, "Invalid property value");
}
inline Failure InvalidPictureFailure() {
  return Failure(err::kInvalidPicture, "Invalid picture");
}
inline Failure ObjectRequiredFailure() {
  return Failure(err::kObjectRequired, "Object required");
}
inline Failure IndexOutOfBoundsFailure() {
  return Failure(err::kIndexOutOfBounds, "Index out of bounds");
}
inline Failure ResourceNotFoundFailure(int id) {
  return Failure(err::kResourceNotFound,
                 "Resource with identifier '" + std::to_string(id) + "' not found");
}
inline Failure BufferTooSmallFailure() {
  return Failure(err::kBufferTooSmall,
                 "The FileName buffer is too small to store the selected file name(s)");
}
// Setting the default printer to a name that is not installed, or that the system refuses.
inline Failure InvalidPrinterNameFailure() {
  return Failure(err::kExceptionOccurred, "The printer name is invalid.");
}

}  // namespace qm
