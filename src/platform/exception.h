// The exception classes of the system; each carries the message text that is logged.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// Every picture error of the image readers.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// Raised by a stream's read-exactly when the data ends: "Stream read error".
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

class EColorConversionError : public Exception {
 public:
  using Exception::Exception;
};

// Raised when a picture's declared size cannot be allocated.
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};
