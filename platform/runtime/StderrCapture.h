#pragma once
// Holds back what is written to stderr (file descriptor 2, by this program
// or any library it calls) from its construction to end(), which gives it
// back as text. For calls into libraries that print their own complaints
// while they probe (a display, a sound device): the program then says its
// own word first, or alone. A capture that cannot be set up holds back
// nothing.

#include <cstdio>
#include <string>

namespace flash::runtime {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Writing goes to stderr again; returns what was held back (once).
  std::string end();

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

}  // namespace flash::runtime
