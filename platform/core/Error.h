#pragma once
// Script errors: thrown by runtime and script code, caught by try/catch in
// script code or, failing that, reported as uncaught errors by the runtime.

#include <stdexcept>
#include <string>

namespace flash {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message = "", int errorID = 0)
      : std::runtime_error(message), errorID_(errorID) {}
  virtual std::string name() const { return "Error"; }
  std::string message() const { return what(); }
  int errorID() const { return errorID_; }
  // "Name: message", as the runtime prints it.
  std::string toString() const {
    std::string m = what();
    return m.empty() ? name() : name() + ": " + m;
  }

 private:
  int errorID_;
};

#define FLASH_ERROR_CLASS(Cls)                                            \
  class Cls : public Error {                                              \
   public:                                                                \
    using Error::Error;                                                   \
    std::string name() const override { return #Cls; }                    \
  };

FLASH_ERROR_CLASS(TypeError)
FLASH_ERROR_CLASS(ArgumentError)
FLASH_ERROR_CLASS(RangeError)
FLASH_ERROR_CLASS(ReferenceError)
FLASH_ERROR_CLASS(IllegalOperationError)
FLASH_ERROR_CLASS(IOError)
FLASH_ERROR_CLASS(SecurityError)
FLASH_ERROR_CLASS(EOFError)
FLASH_ERROR_CLASS(SyntaxError)
#undef FLASH_ERROR_CLASS

// The runtime's text for use of a null reference.
inline TypeError nullReferenceError() {
  return TypeError("Error #1009: Cannot access a property or method of a null object reference.",
                   1009);
}

}  // namespace flash
