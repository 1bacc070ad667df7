/*
 * Lets scripts read and change object definitions: sprite, mask, depth, flag bits, parent and
 * events. The getters and setters find their object through ObjectAt and work on the CObject
 * itself, so a change is seen by whatever reads that object afterwards. Numeric queries on a
 * missing object give -1, and setters skip it without a message. Setting a parent or clearing an
 * event is followed by ObjectLists_Build, which the plain field setters don't call.
 */
#include "Files/Function/Function_Resource_Internal.h"

#include "Files/Code/Code_Builtin.h"
#include "Files/IO/LoadSave.h"

#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Base/Console.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Class.h"
#include "Files/TimeLine/TimeLine_Main.h"

using namespace ResourceBuiltin;

namespace {

// --- Objects

CObject* ObjectAt(int32_t n) { return Object_Exists(n) ? Object_Get(n) : nullptr; }
BUILTIN(F_ObjectExists) { Result_SetReal(result, Object_Exists(Argument_GetRoundIfGiven(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_ObjectGetName) { Result_SetString(result, Object_GetName(Argument_GetRoundIfGiven(argc, args, 0))); }
// A sprite, depth or parent that is itself -1 reads the same as a missing object; object_exists
// tells the two apart.
#define OBJECT_QUERY(name, expr)                           \
  BUILTIN(name) {                                          \
    CObject* o = ObjectAt(Argument_GetRoundIfGiven(argc, args, 0));           \
    Result_SetReal(result, o != nullptr ? double(expr) : -1.0); \
  }
// The flags word holds solid in bit 0, visible in bit 1 and persistent in bit 2. With flags 5 the
// three queries give 5 & 1 = 1, (5 >> 1) & 1 = 0 and (5 >> 2) & 1 = 1.
OBJECT_QUERY(F_ObjectGetSprite, o->spriteIndex)
OBJECT_QUERY(F_ObjectGetSolid, o->flags & 1)
OBJECT_QUERY(F_ObjectGetVisible, (o->flags >> 1) & 1)
OBJECT_QUERY(F_ObjectGetDepth, o->depth)
OBJECT_QUERY(F_ObjectGetPersistent, (o->flags >> 2) & 1)
OBJECT_QUERY(F_ObjectGetMask, o->maskIndex)
OBJECT_QUERY(F_ObjectGetParent, o->parentIndex)
OBJECT_QUERY(F_ObjectGetPhysics, o->usesPhysics ? 1 : 0)
#undef OBJECT_QUERY

BUILTIN(F_ObjectIsAncestor) {
  // Climbs the parent chain one index at a time. If 7 has parent 4 and 4 has parent 2, asking
  // whether 2 is an ancestor of 7 visits 4, then 2, and gives 1.
  CObject* o = ObjectAt(Argument_GetRoundIfGiven(argc, args, 0));
  if (o == nullptr) {
    Result_SetReal(result, -1);
    return;
  }
  int32_t wanted = Argument_GetRoundIfGiven(argc, args, 1);
  // A cycle left by the asset file must not hang the walk.
  int32_t at = o->parentIndex;
  // Starting at the parent means an object is not its own ancestor. The climb ends at the first
  // index that names no object, so a wanted index that doesn't exist gives 0, as does running out
  // of steps.
  for (int32_t steps = 0; steps < 100000 && Object_Exists(at); ++steps) {
    if (at == wanted) {
      Result_SetReal(result, 1);
      return;
    }
    at = Object_Get(at)->parentIndex;
  }
  Result_SetReal(result, 0);
}
#define OBJECT_SET(name, stmt)                   \
  BUILTIN(name) {                                \
    CObject* o = ObjectAt(Argument_GetRoundIfGiven(argc, args, 0)); \
    if (o != nullptr) stmt;                      \
  }
// The bit parameter is a mask, not a bit number. Clearing visible (2) in flags 7 gives 7 & ~2 = 5
// and leaves the other bits alone.
void SetBit(CObject* o, uint32_t bit, bool on) { o->flags = on ? (o->flags | bit) : (o->flags & ~bit); }
// The masks 1, 2 and 4 must stay in step with the shifts 0, 1 and 2 in the queries above. Sprite
// and mask indices are stored without a check that they name a sprite.
OBJECT_SET(F_ObjectSetSprite, o->spriteIndex = Argument_GetRoundIfGiven(argc, args, 1))
OBJECT_SET(F_ObjectSetMask, o->maskIndex = Argument_GetRoundIfGiven(argc, args, 1))
OBJECT_SET(F_ObjectSetSolid, SetBit(o, 1, FlagAtLeast(argc, args, 1)))
OBJECT_SET(F_ObjectSetVisible, SetBit(o, 2, FlagAtLeast(argc, args, 1)))
OBJECT_SET(F_ObjectSetPersistent, SetBit(o, 4, FlagAtLeast(argc, args, 1)))
#undef OBJECT_SET
BUILTIN(F_ObjectSetDepth) {
  // The index is truncated here and in F_ObjectSetParent but rounded in the other setters: 2.7
  // means object 2 here and object 3 there.
  CObject* o = ObjectAt(Argument_GetTruncIfGiven(argc, args, 0));
  // Held at the 32-bit limits: a depth past them stays on its side of every other.
  if (o != nullptr) o->depth = Value_TruncClampInt32(Argument_GetRealIfGiven(argc, args, 1));
}
BUILTIN(F_ObjectSetParent) {
  CObject* o = ObjectAt(Argument_GetTruncIfGiven(argc, args, 0));
  if (o == nullptr) return;
  int32_t parent = Argument_GetTruncIfGiven(argc, args, 1);
  // Any negative index means "no parent" and is passed on as -1. Truncation comes first, so -0.5
  // becomes 0 and asks for object 0.
  if (parent < 0) {
    o->SetParent(-1);
  } else {
    // The new parent must exist and must not descend from this object. If 3 has parent 2, making 3
    // the parent of 2 is refused, since the chain would then have no end.
    CObject* p = ObjectAt(parent);
    if (p == nullptr) {
      Error_Report("Setting a non-existing parent.", false);
      return;
    }
    // An object is never its own parent either.
    if (p == o || p->HasAncestor(o->index)) {
      Error_Report("Creating a cycle in the parent relation.", false);
      return;
    }
    o->SetParent(parent);
  }
  // Reached after either SetParent call; the refused cases return earlier because they changed
  // nothing.
  ObjectLists_Build();
}
BUILTIN(F_ObjectAdd) {
  int32_t index = Object_Add();
  // Written before the test, so a failed add hands its negative index to the script as well as the
  // report.
  Result_SetReal(result, index);
  if (index >= 0) return;
  char text[96];
  snprintf(text, sizeof text, "object_add: all %d object indices are in use", INSTANCE_ID_BASE);
  Error_Report(text, false);
}
BUILTIN(F_ObjectDelete) {
  // OnExisting writes 0 before it tests the index, so a missing object gives 0 along with the
  // message.
  OnExisting(result, Argument_GetRoundIfGiven(argc, args, 0), Object_Exists, "Trying to delete non-existing object.",
             Object_Delete);
}
BUILTIN(F_ObjectEventClear) {
  CObject* o = ObjectAt(Argument_GetRoundIfGiven(argc, args, 0));
  if (o == nullptr) return;
  // The outcome of ReleaseEvent is not looked at, so the lists are rebuilt whenever the object
  // exists, even if there was no such event.
  o->ReleaseEvent(Argument_GetRoundIfGiven(argc, args, 1), Argument_GetRoundIfGiven(argc, args, 2));
  ObjectLists_Build();
}
BUILTIN(F_ObjectEventAdd) {
  // Kept so that scripts naming this function still find it: it writes a console line, reads none
  // of its arguments and sets no result.
  DebugConsole->Output("object_event_add :: deprecated function\n");
}

}  // namespace

STARTUP_CODE void ResourceObject_RegisterBuiltins() {
  // Two names may share a function, as object_name and object_get_name do.
  static const SBuiltinEntry kEntries[] = {
    {"object_name", F_ObjectGetName, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_solid", F_ObjectGetSolid, 1},
    {"object_get_visible", F_ObjectGetVisible, 1},
    {"object_get_depth", F_ObjectGetDepth, 1},
    {"object_get_persistent", F_ObjectGetPersistent, 1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_solid", F_ObjectSetSolid, 2},
    {"object_set_visible", F_ObjectSetVisible, 2},
    {"object_set_depth", F_ObjectSetDepth, 2},
    {"object_set_persistent", F_ObjectSetPersistent, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
  };
  Builtin_AddAll(kEntries);
}
