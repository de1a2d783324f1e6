#pragma once
// What reaches file descriptor 2 while one of these lives: the terminal a player would see,
// whether written through std::cerr, stdio or the log.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace testutil {

class StderrCapture {
  public:
    StderrCapture() {
        std::fflush(stderr);
        std::cerr.flush();
        file_ = std::tmpfile();
        saved_ = ::dup(2);
        if (file_) ::dup2(::fileno(file_), 2);
    }
    ~StderrCapture() { Take(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture and returns what was written.
    std::string Take() {
        if (saved_ < 0) return text_;
        std::fflush(stderr);
        std::cerr.flush();
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
        if (!file_) return text_;
        std::rewind(file_);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) text_.append(buf, n);
        std::fclose(file_);
        file_ = nullptr;
        return text_;
    }

  private:
    FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

}  // namespace testutil
