// An environment variable set for a scope: the old value, or its absence, is
// given back at the end, so later suites in the same process (and the games
// they fork) read the process's own.
#pragma once
#include <stdlib.h>

#include <string>

class ScopedEnv {
 public:
  // overwrite false keeps a value already there, as setenv does.
  ScopedEnv(const char* name, const char* value, bool overwrite = true) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv(name, value, overwrite ? 1 : 0);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};
