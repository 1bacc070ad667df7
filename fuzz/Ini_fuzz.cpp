// libFuzzer target: ini documents through ini_open_from_string, then the
// queries and changes scripts make and ini_close, which writes the document
// out as text. The first line's words name the section and key asked for.
#include <string>

#include "Files/Function/Function_File.h"
#include "fuzz/FuzzSupport.h"

namespace {

void Input(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string section = "section", key = "key";
  size_t eol = text.find('\n');
  if (eol != std::string::npos && eol < 64) {
    std::string first = text.substr(0, eol);
    size_t space = first.find(' ');
    if (space != std::string::npos) {
      section = first.substr(0, space);
      key = first.substr(space + 1);
    }
  }
  fuzz::Run("ini_open_from_string", {text.c_str()});
  fuzz::Run("ini_read_string", {section.c_str(), key.c_str(), "none"});
  fuzz::Run("ini_read_real", {section.c_str(), key.c_str(), 0.0});
  fuzz::Run("ini_key_exists", {section.c_str(), key.c_str()});
  fuzz::Run("ini_section_exists", {section.c_str()});
  fuzz::Run("ini_write_string", {section.c_str(), "added", "a \"quoted\" value"});
  fuzz::Run("ini_key_delete", {section.c_str(), key.c_str()});
  ScriptValue out = fuzz::Call("ini_close", {});
  // The written document must parse again.
  if (out.Kind() == VALUE_STRING && out.str) {
    fuzz::Run("ini_open_from_string", {out.str});
    fuzz::Run("ini_close", {});
  }
  Value_Free(&out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz::Quiet(), InitFileFunctions(), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
