// libFuzzer target: the text forms of the ds_ containers, through the
// ds_*_read built-ins as scripts call them with texts from files and peers.
// The first byte picks the container and the legacy layout; the rest is the
// text. A text that was read is written and read again.
#include <string>

#include "Files/Function/Function_DS.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct SKind {
  const char* create;
  const char* read;
  const char* write;
  const char* destroy;
};
const SKind kKinds[] = {
    {"ds_stack_create", "ds_stack_read", "ds_stack_write", "ds_stack_destroy"},
    {"ds_queue_create", "ds_queue_read", "ds_queue_write", "ds_queue_destroy"},
    {"ds_list_create", "ds_list_read", "ds_list_write", "ds_list_destroy"},
    {"ds_map_create", "ds_map_read", "ds_map_write", "ds_map_destroy"},
    {"ds_priority_create", "ds_priority_read", "ds_priority_write", "ds_priority_destroy"},
    {"ds_grid_create", "ds_grid_read", "ds_grid_write", "ds_grid_destroy"},
};

double Create(const SKind& k) {
  ScriptValue r = k.create == kKinds[5].create ? fuzz::Call(k.create, {2.0, 2.0}) : fuzz::Call(k.create, {});
  double id = r.real;
  Value_Free(&r);
  return id;
}

void Setup() {
  fuzz::Quiet();
  InitDSFunctions();
  // The slot tables grow once here rather than inside an input.
  for (const SKind& k : kKinds) {
    double ids[8];
    for (double& id : ids) id = Create(k);
    for (double id : ids) fuzz::Run(k.destroy, {id});
  }
}

void Input(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return;
  const SKind& k = kKinds[(data[0] & 0x7F) % 6];
  double legacy = (data[0] & 0x80) ? 1 : 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  double id = Create(k);
  fuzz::Run(k.read, {id, text.c_str(), legacy});
  ScriptValue written = fuzz::Call(k.write, {id});
  if (written.Kind() == VALUE_STRING && written.str) {
    double again = Create(k);
    fuzz::Run(k.read, {again, written.str});
    ScriptValue second = fuzz::Call(k.write, {again});
    // Writing what was read back gives the same text (a map's order may differ).
    bool same = second.Kind() == VALUE_STRING && second.str && std::string(second.str) == written.str;
    if (!same && &k != &kKinds[3]) std::abort();
    Value_Free(&second);
    fuzz::Run(k.destroy, {again});
  }
  Value_Free(&written);
  fuzz::Run(k.destroy, {id});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
