// libFuzzer target: json_decode as scripts call it on texts from files and
// web servers; a decoded map is encoded again, the encoding must decode, and
// destroying the map frees every map and list it holds.
#include <string>

#include "Files/Function/Function_DS.h"
#include "Files/Function/Function_File.h"
#include "fuzz/FuzzSupport.h"

namespace {

void Setup() {
  fuzz::Quiet();
  InitDSFunctions();
  InitFileFunctions();
  // The map and list tables grow once here rather than inside an input.
  for (const char* kind : {"ds_map", "ds_list"}) {
    double ids[64];
    for (double& id : ids) id = fuzz::CallReal((std::string(kind) + "_create").c_str(), {});
    for (double id : ids) fuzz::Run((std::string(kind) + "_destroy").c_str(), {id});
  }
}

void Input(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return;
  std::string text(reinterpret_cast<const char*>(data), size);
  double map = fuzz::CallReal("json_decode", {text.c_str()});
  if (map >= 0) {
    ScriptValue encoded = fuzz::Call("json_encode", {map});
    if (encoded.Kind() != VALUE_STRING || !encoded.str) std::abort();
    double again = fuzz::CallReal("json_decode", {encoded.str});
    if (again < 0) std::abort();  // the engine's own JSON must read back
    fuzz::Run("ds_map_destroy", {again});
    Value_Free(&encoded);
    fuzz::Run("ds_map_destroy", {map});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
