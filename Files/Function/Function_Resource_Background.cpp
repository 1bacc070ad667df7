/*
 * Built-ins that let scripts query, create, load, replace, copy, delete and save backgrounds by
 * index. Queries turn the index into a pointer through BackgroundArg, while replacing, deleting
 * and duplicating go through OnExisting with an existence test and an error text. Creation makes
 * an empty background first and then fills it, and the screen and surface versions share
 * BackgroundFromBitmap for that step. The table at the end binds the script names to these
 * functions.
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

// --- Backgrounds

CBackground* BackgroundArg(int32_t argc, const ScriptValue* a, int i = 0) {
  int32_t n = Argument_GetRoundIfGiven(argc, a, i);
  // The existence test comes before the fetch, so a bad index becomes null and each caller has to
  // check for it.
  return Background_Exists(n) ? Background_Get(n) : nullptr;
}
BUILTIN(F_BackgroundExists) {
  Result_SetReal(result, Background_Exists(Argument_GetRoundIfGiven(argc, args, 0)) ? 1 : 0);
}
BUILTIN(F_BackgroundGetName) { Result_SetString(result, Background_GetName(Argument_GetRoundIfGiven(argc, args, 0))); }
// The expression uses the b declared inside the macro and is evaluated only when b is not null. A
// missing background gives -1, so a yes/no query has three answers: 1, 0 and -1.
#define BACKGROUND_QUERY(name, expr)                     \
  BUILTIN(name) {                                        \
    CBackground* b = BackgroundArg(argc, args);          \
    Result_SetReal(result, b != nullptr ? double(expr) : -1.0); \
  }
BACKGROUND_QUERY(F_BackgroundGetWidth, b->GetWidth())
BACKGROUND_QUERY(F_BackgroundGetHeight, b->GetHeight())
BACKGROUND_QUERY(F_BackgroundGetTransparent, b->GetTransparent() ? 1 : 0)
BACKGROUND_QUERY(F_BackgroundGetSmooth, b->GetSmooth() ? 1 : 0)
BACKGROUND_QUERY(F_BackgroundGetPreload, b->GetPreload() ? 1 : 0)
#undef BACKGROUND_QUERY

BUILTIN(F_BackgroundSetAlphaFromBackground) {
  CBackground* b = BackgroundArg(argc, args, 0);
  CBackground* from = BackgroundArg(argc, args, 1);
  // If either background is missing, nothing happens and no error is raised. The result is not
  // written in either case.
  if (b != nullptr && from != nullptr) b->SetAlphaFrom(from);
}
BUILTIN(F_BackgroundCreateColour) {
  // The index is returned before the fill runs, so the script gets it whatever CreateFilled does.
  int32_t n = Background_CreateEmpty();
  Result_SetReal(result, n);
  Background_Get(n)->CreateFilled(Argument_GetRoundIfGiven(argc, args, 0), Argument_GetRoundIfGiven(argc, args, 1),
                                  Argument_GetColourIfGiven(argc, args, 2), true);
}
BUILTIN(F_BackgroundCreateGradient) {
  int32_t n = Background_CreateEmpty();
  Result_SetReal(result, n);
  // Arguments 0 and 1 are the size, 2 and 3 the two colours, and 4 picks the kind of gradient.
  Background_Get(n)->CreateGradient(
      Argument_GetRoundIfGiven(argc, args, 0), Argument_GetRoundIfGiven(argc, args, 1),
      Argument_GetColourIfGiven(argc, args, 2), Argument_GetColourIfGiven(argc, args, 3),
      Argument_GetRoundIfGiven(argc, args, 4), true);
}
// Takes ownership of the bitmap and deletes it after use, so callers must not touch it again. A
// null bitmap, from a read that failed, still returns the index of a new background, which stays
// empty; it does not return -1.
void BackgroundFromBitmap(ScriptValue* result, TBitmap* bitmap, bool removeBackground, bool smooth) {
  int32_t n = Background_CreateEmpty();
  Result_SetReal(result, n);
  if (bitmap == nullptr) return;
  // The last flag is always the opposite of removeBackground: asking for removal passes true and
  // then false, and not asking passes false and then true.
  Background_Get(n)->CreateFromBitmap(bitmap, removeBackground, smooth, false, !removeBackground);
  delete bitmap;
}
BUILTIN(F_BackgroundCreateFromScreen) {
  // This has to come before the read, so that an oversized rectangle never reaches it. On refusal
  // the result is already -1 and no background has been created.
  if (ScreenRectRefused(result, argc, args, 0, "background_create_from_screen")) return;
  TBitmap* b = GR_ReadScreenToBitmap(Argument_GetRoundIfGiven(argc, args, 0), Argument_GetRoundIfGiven(argc, args, 1),
                                     Argument_GetRoundIfGiven(argc, args, 2), Argument_GetRoundIfGiven(argc, args, 3));
  BackgroundFromBitmap(result, b, FlagAbove(argc, args, 4), FlagAbove(argc, args, 5));
}
BUILTIN(F_BackgroundCreateFromSurface) {
  // Argument 0 is the surface and 1 and 2 the position, so the size to test starts at 3: width in
  // 3, height in 4.
  if (SurfaceRectRefused(result, argc, args, 3, "background_create_from_surface")) return;
  TBitmap* b = GR_Surface_CopyToBitmap(Argument_GetRoundIfGiven(argc, args, 0), Argument_GetRoundIfGiven(argc, args, 1),
                                       Argument_GetRoundIfGiven(argc, args, 2), Argument_GetRoundIfGiven(argc, args, 3),
                                       Argument_GetRoundIfGiven(argc, args, 4));
  BackgroundFromBitmap(result, b, FlagAbove(argc, args, 5), FlagAbove(argc, args, 6));
}
BUILTIN(F_BackgroundAdd) {
  Result_SetReal(result, Background_Add(Str(argc, args, 0), FlagAtLeast(argc, args, 1), FlagAtLeast(argc, args, 2),
                                       true));
}
BUILTIN(F_BackgroundReplace) {
  // Background_Replace needs more than the index, so a lambda supplies the file name and flags. It
  // captures argc and args by reference and is therefore valid only while this call is running.
  OnExisting(result, Argument_GetRoundIfGiven(argc, args, 0), Background_Exists,
             "Trying to replace non-existing background.", [&](int32_t n) {
               return Background_Replace(n, Str(argc, args, 1), FlagAtLeast(argc, args, 2), FlagAtLeast(argc, args, 3),
                                         true);
             });
}
BUILTIN(F_BackgroundDelete) {
  // Background_Delete is passed directly, because the index is all it needs.
  OnExisting(result, Argument_GetRoundIfGiven(argc, args, 0), Background_Exists,
             "Trying to delete non-existing background.", Background_Delete);
}
BUILTIN(F_BackgroundDuplicate) {
  OnExisting(result, Argument_GetRoundIfGiven(argc, args, 0), Background_Exists,
             "Trying to duplicate non-existing background.", Background_Duplicate);
}
BUILTIN(F_BackgroundAssign) {
  // There is no existence test here; a false return from Background_Assign is what raises the
  // error. The result is not written.
  if (!Background_Assign(Argument_GetRoundIfGiven(argc, args, 0), Argument_GetRoundIfGiven(argc, args, 1)))
    Error_Report("Error assigning a background.", false);
}
// Checks the background, then the file name, then the pixel data, and stops at the first that is
// missing. The first two raise an error, while missing pixel data only writes a line to the debug
// console. The script gets no result from any path.
BUILTIN(F_BackgroundSave) {
  CBackground* b = BackgroundArg(argc, args);
  if (b == nullptr) {
    Error_Report("Trying to save non-existing background bitmap.", false);
    return;
  }
  const char* name = Str(argc, args, 1);
  if (name == nullptr || name[0] == 0) {
    Error_Report("Trying to save background bitmap to empty image file name.", false);
    return;
  }
  if (b->bitmap == nullptr) {
    DebugConsole->Output("background_save() failed - no bitmap data available\n");
    return;
  }
  // The converted bitmap belongs to this function, so the channel swap inside SaveBitmap happens
  // on an object that is deleted straight afterwards. Deleting null is harmless if the conversion
  // gave nothing.
  TBitmap* t = b->bitmap->ToTBitmap();
  if (t != nullptr) SaveBitmap(t, name);
  delete t;
}

}  // namespace

// Each row holds a script name, its function and its argument count. The count is one more than
// the highest argument the function reads: background_create_from_surface reads 0 to 6, so it has
// 7. Some functions appear under two names, such as the color and colour spellings. Rows using
// Builtin_NotOnThisPlatform still take up a place, so removing one would shift the id of every
// later entry.
STARTUP_CODE void ResourceBackground_RegisterBuiltins() {
  static const SBuiltinEntry kEntries[] = {
    {"background_name", F_BackgroundGetName, 1},
    {"background_exists", F_BackgroundExists, 1},
    {"background_get_name", F_BackgroundGetName, 1},
    {"background_get_width", F_BackgroundGetWidth, 1},
    {"background_get_height", F_BackgroundGetHeight, 1},
    {"background_get_transparent", F_BackgroundGetTransparent, 1},
    {"background_get_smooth", F_BackgroundGetSmooth, 1},
    {"background_get_preload", F_BackgroundGetPreload, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", F_BackgroundCreateColour, 3},
    {"background_create_colour", F_BackgroundCreateColour, 3},
    {"background_replace", F_BackgroundReplace, 4},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7},
    {"background_create_gradient", F_BackgroundCreateGradient, 5},
    {"background_add", F_BackgroundAdd, 3},
    {"background_add_background", Builtin_NotOnThisPlatform, 1},
    {"background_replace_background", Builtin_NotOnThisPlatform, 2},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
  };
  Builtin_AddAll(kEntries);
}
