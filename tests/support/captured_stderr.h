// What the code under test writes to the standard error while this object
// lives, kept in a file of its own rather than shown; the standard error is
// given back when it goes. Lines written by other threads meanwhile are kept
// too: a case waits for its threads before it reads.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ordalis::test {

class CapturedStderr {
 public:
  CapturedStderr() {
    std::fflush(stderr);
    char name[] = "/tmp/ordalis-stderr-XXXXXX";
    file_ = ::mkstemp(name);
    if (file_ < 0) return;
    ::unlink(name);
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ >= 0) ::dup2(file_, STDERR_FILENO);
  }
  ~CapturedStderr() {
    Restore();
    if (file_ >= 0) ::close(file_);
  }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  bool Capturing() const { return saved_ >= 0; }

  // The lines written so far, each without its line end; the standard error
  // given back first.
  std::vector<std::string> Lines() {
    Restore();
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(file_, buffer, sizeof buffer, at);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  int file_ = -1;
  int saved_ = -1;
};

}  // namespace ordalis::test
