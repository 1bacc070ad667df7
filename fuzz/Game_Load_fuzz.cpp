// libFuzzer target: saved games, as game_load queues a save file's bytes and
// the next step reads them into the world. Each input gets a fresh world and
// leaves nothing behind once the world is freed again.
#include "Files/Buffer/IBuffer.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SaveWorld.h"

namespace {

void Input(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return;
  if (!save_world::Build()) std::abort();
  int32_t slot = Buffer_Create(int32_t(size ? size : 1), eBuffer_Grow, 1);
  if (size) Buffer_Get(slot)->PutBlock(data, int32_t(size), 0, int32_t(size), 0);
  if (!Game_LoadBuffer(slot)) std::abort();
  if (Game_LoadQueued()) {
    // A loaded world is whole: its current room is live and every instance in it is known by id.
    if (!Run_CurrentRoom) std::abort();
    for (CInstance* inst = Run_CurrentRoom->active.first; inst; inst = inst->next)
      if (!CInstance_Hash_Find(inst->id)) std::abort();
  }
  save_world::Free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz::Quiet(), CInstance_Hash_Init(), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
