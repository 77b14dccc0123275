// The one exception type of the programs: a run-time failure that no step
// tests ends the program through its exit handler with a failure code.
// Thrown at the failing call with RAISE(code), caught once, in the driver.
#pragma once

#include <cstdint>
#include <exception>

namespace dos {

class RunError : public std::exception {
 public:
  RunError(int code, const char* file, int line) noexcept
      : code_(code), file_(file), line_(line) {}
  int Code() const noexcept { return code_; }
  const char* File() const noexcept { return file_; }  // __FILE__ of the throw
  int Line() const noexcept { return line_; }
  const char* what() const noexcept override { return "run-time failure"; }

 private:
  int code_;
  const char* file_;
  int line_;
};

}  // namespace dos

namespace dos {
// The failure code of a Ctrl-Break.
inline constexpr int kBreakFailure = 255;
}  // namespace dos

// Ends the program with a failure code, remembering where it was raised.
#define RAISE(code) throw ::dos::RunError(static_cast<int>(code), __FILE__, __LINE__)
