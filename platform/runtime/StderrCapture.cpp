/*
 * Points descriptor 2 at a temporary file and keeps the real stderr in saved_, where -1 means
 * nothing is held back, until end() swaps it back and reads the file.
 */
#include "platform/runtime/StderrCapture.h"

#include <unistd.h>

#include <iostream>

namespace flash::runtime {

StderrCapture::StderrCapture() {
  std::cerr.flush();
  std::fflush(stderr);
  file_ = std::tmpfile();
  if (!file_) return;
  saved_ = ::dup(STDERR_FILENO);
  if (saved_ >= 0 && ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
    ::close(saved_);
    saved_ = -1;
  }
}

StderrCapture::~StderrCapture() { end(); }

std::string StderrCapture::end() {
  std::string text;
  if (saved_ >= 0) {
    // Text still buffered belongs to the capture, so it must reach the file before descriptor 2
    // changes.
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    std::rewind(file_);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) text.append(chunk, n);
  }
  if (file_) std::fclose(file_);
  file_ = nullptr;
  return text;
}

}  // namespace flash::runtime
