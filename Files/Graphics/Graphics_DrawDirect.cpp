/*
 * Packs plain C++ arguments into script values and calls the built-in routine registered for them.
 * Each drawing entry fills a local argument array and hands it to Call, which gets the routine
 * through a cached lookup; DrawDirect_Reset empties both caches, so the next call searches the
 * function table again.
 */
#include "Files/Graphics/Graphics_DrawDirect.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"

namespace {

struct SLookup {
  const char* name;
  bool done;
  BuiltinRoutine routine;
};
SLookup g_setColour = {"draw_set_colour", false, nullptr};
SLookup g_spriteExt = {"draw_sprite_ext", false, nullptr};

BuiltinRoutine Resolve(SLookup* l) {
  if (!l->done) {
    int32_t id = -1;
    // Ids from FUNCTION_SCRIPT_BASE up are turned down, as are negative ones, so a script of the
    // same name is not taken.
    l->routine = Function_Find(l->name, &id) && id >= 0 && id < FUNCTION_SCRIPT_BASE ? Function_GetRoutine(id) : nullptr;
    // Only a registered routine is final: the table may still be filling.
    l->done = l->routine != nullptr;
  }
  return l->routine;
}

void Call(SLookup* l, CInstance* self, ScriptValue* args, int32_t argc) {
  BuiltinRoutine fn = Resolve(l);
  // A failed lookup draws nothing and is tried again at the next call.
  if (fn == nullptr) return;
  ScriptValue result;
  Value_SetReal(&result, 0);
  fn(&result, self, self, argc, args);
  Value_Free(&result);
}

}  // namespace

void DrawDirect_SetColour(uint32_t colour) {
  ScriptValue a[1];
  Value_SetReal(&a[0], double(colour));
  Call(&g_setColour, nullptr, a, 1);
}

void DrawDirect_SpriteExt(CInstance* inst, int32_t sprite, int32_t subimage, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha) {
  ScriptValue a[9];
  const double v[9] = {double(sprite), double(subimage), x, y, xscale, yscale, angle, double(colour), alpha};
  for (int k = 0; k < 9; ++k) Value_SetReal(&a[k], v[k]);
  Call(&g_spriteExt, inst, a, 9);
}

void DrawDirect_Reset() {
  g_setColour.done = g_spriteExt.done = false;
  g_setColour.routine = g_spriteExt.routine = nullptr;
}
