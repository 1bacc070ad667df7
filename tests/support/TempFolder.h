// A scratch folder made for one test and removed with everything in it.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

class TempFolder {
 public:
  TempFolder() {
    char templ[] = "/tmp/tolva_test_XXXXXX";
    if (mkdtemp(templ)) path_ = templ;
  }
  ~TempFolder() {
    if (!path_.empty()) {
      std::string cmd = "rm -rf '" + path_ + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
    }
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& rest) const { return path_ + "/" + rest; }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  // The text of a file in the folder that a script wrote (a pid, a display
  // number) without its trailing newlines; "" when it is not there.
  std::string ReadLine(const std::string& name) const {
    std::string text = ReadFile(*this / name);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

 private:
  std::string path_;
};
