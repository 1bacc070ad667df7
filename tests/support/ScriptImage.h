// Builds a small asset image holding a script table ({name, source text}
// pairs), so tests and drivers can load scripts from text as a game does.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Files/Script/Script_Main.h"

class ScriptImage {
 public:
  void Add(const std::string& name, const std::string& text) { scripts_.emplace_back(name, text); }

  // Fills the script table from the image (which must outlive the scripts).
  bool Load() {
    image_.assign(8, 0);  // offset 0 means "empty"
    std::vector<uint32_t> entries;
    for (auto& s : scripts_) {
      uint32_t name = Put(s.first), text = Put(s.second);
      entries.push_back(static_cast<uint32_t>(image_.size()));
      Word(&image_, name);
      Word(&image_, text);
    }
    payload_.clear();
    Word(&payload_, static_cast<uint32_t>(entries.size()));
    for (uint32_t e : entries) Word(&payload_, e);
    return Script_Load(payload_.data(), static_cast<uint32_t>(payload_.size()), image_.data(),
                       static_cast<uint32_t>(image_.size()));
  }

 private:
  static void Word(std::vector<uint8_t>* out, uint32_t w) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  uint32_t Put(const std::string& text) {
    uint32_t at = static_cast<uint32_t>(image_.size());
    image_.insert(image_.end(), text.begin(), text.end());
    image_.push_back(0);
    return at;
  }
  std::vector<std::pair<std::string, std::string>> scripts_;
  std::vector<uint8_t> image_, payload_;
};
