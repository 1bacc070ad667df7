/*
 * Common ground for the resource built-ins. It holds helpers that write a bitmap to a PNG and turn
 * down read rectangles larger than a texture can be, plus two lookups that take an asset's name.
 * InitResourceFunctions runs the registration of each resource family in turn and adds the two
 * lookups last.
 */
#include "Files/Function/Function_Resource.h"

#include <cmath>
#include <cstdio>

#include "Files/Code/Code_Builtin.h"
#include "Files/Function/Function_Resource_Internal.h"
#include "Files/IO/LoadSave.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Base/Console.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Room/Room_Main.h"
#include "Files/Runner/Runner_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace ResourceBuiltin {

// The red and blue swap is done in place, so the bitmap's own pixels stay swapped afterwards. Pass
// a bitmap that is about to be thrown away, as background_save does.
void SaveBitmap(TBitmap* bitmap, const char* name) {
  int32_t pitch = 0;
  void* base = bitmap->Lock(0, nullptr, &pitch);
  if (base != nullptr) {
    // The PNG writer takes red, green, blue, alpha.
    Image_SwapRedBlue(static_cast<uint32_t*>(base), bitmap->GetWidth(), bitmap->GetHeight());
    write_png_file(name, static_cast<const uint8_t*>(base), bitmap->GetWidth(), bitmap->GetHeight());
  }
  bitmap->Unlock(base);
}

// True means the refusal is complete: the error is reported and the result is -1, so the caller
// must return at once. A side equal to the limit passes; with a limit of 8192, 8192 x 10 goes
// through and 8193 x 10 is refused.
bool ReadRectRefused(ScriptValue* result, double w, double h, const char* who) {
  int32_t limit = GR_D3D_GetMaxTextureSize();
  if (!(w > limit || h > limit)) return false;
  char text[200];
  // A huge double can print as hundreds of digits; snprintf cuts the text to fit the buffer.
  snprintf(text, sizeof text, "%s: a rectangle of %.0f x %.0f is larger than the largest image of %d x %d", who, w, h,
           limit, limit);
  Error_Report(text, false);
  Result_SetReal(result, -1);
  return true;
}

// Here at is the index of the width, with the height after it. Both stay doubles, so a size beyond
// the int32_t range is still compared correctly with the limit.
bool SurfaceRectRefused(ScriptValue* result, int32_t argc, const ScriptValue* args, int at, const char* who) {
  return ReadRectRefused(result, std::nearbyint(Argument_GetRealIfGiven(argc, args, at)),
                         std::nearbyint(Argument_GetRealIfGiven(argc, args, at + 1)), who);
}

// Here at is the index of x, followed by y, width and height. The size tested is the one
// GR_ScreenReadRect leaves in w and h; if it returns false, nothing is refused.
bool ScreenRectRefused(ScriptValue* result, int32_t argc, const ScriptValue* args, int at, const char* who) {
  int32_t x = Argument_GetRoundIfGiven(argc, args, at), y = Argument_GetRoundIfGiven(argc, args, at + 1);
  int32_t w = Argument_GetRoundIfGiven(argc, args, at + 2), h = Argument_GetRoundIfGiven(argc, args, at + 3);
  return GR_ScreenReadRect(&x, &y, &w, &h) && ReadRectRefused(result, w, h, who);
}

BUILTIN(F_ZeroResult) { Result_SetReal(result, 0); }

}  // namespace ResourceBuiltin

using namespace ResourceBuiltin;

namespace {

// --- Asset lookup

BUILTIN(F_AssetGetIndex) {
  const char* name = Str(argc, args, 0);
  // Set first, so a missing or unknown name gives -1.
  Result_SetReal(result, -1);
  if (name == nullptr) return;
  ScriptValue v = {};
  if (ConstantFind(name, &v)) {
    Value_Copy(result, &v);
    Value_Free(&v);
  }
}
// The first match wins, so the order of the tests matters: a name shared by an object and a room
// gives 0, not 3. An unknown name gives -1.
BUILTIN(F_AssetGetType) {
  const char* name = Str(argc, args, 0);
  int32_t type = -1;
  if (name != nullptr) {
    if (Object_FindByName(name) >= 0) type = 0;
    else if (Sprite_Find(name) >= 0) type = 1;
    else if (Sound_Find(name) >= 0 || Audio_Find(name) >= 0) type = 2;
    else if (Background_Find(name) >= 0) type = 4;
    else if (Path_Find(name) >= 0) type = 5;
    else if (Font_Find(name) >= 0) type = 7;
    else if (TimeLine_Find(name) >= 0) type = 8;
    else if (Script_FindIndex(name) >= 0) type = 6;
    else if (Room_Find(name) >= 0) type = 3;
  }
  Result_SetReal(result, type);
}

}  // namespace


STARTUP_CODE void InitResourceFunctions() {
  // The families in the area's fixed order, so every id stays where it belongs.
  ResourceSprite_RegisterBuiltins();
  ResourceBackground_RegisterBuiltins();
  ResourceSound_RegisterBuiltins();
  ResourceFont_RegisterBuiltins();
  ResourceScript_RegisterBuiltins();
  ResourcePath_RegisterBuiltins();
  ResourceTimeLine_RegisterBuiltins();
  ResourceObject_RegisterBuiltins();
  ResourceRoom_RegisterBuiltins();
  // Ids follow registration order, so an entry added to a family above moves these two as well.
  static const SBuiltinEntry kAsset[] = {
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
  };
  Builtin_AddAll(kAsset);
}
