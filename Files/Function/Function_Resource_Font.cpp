/*
 * Gives scripts their font functions: queries on a font, making or replacing one from a name or a
 * sprite, and deleting it. Index arguments are rounded, checked where a font or sprite has to
 * exist already, and handed to the Font_ routines, whose answer becomes a script number or string.
 * The size, style and range queries give -1 for a missing font without a message, while replacing
 * or deleting one reports an error and stops. ResourceFont_RegisterBuiltins adds the functions to
 * the built-in table under their script names.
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

// --- Fonts

CFontLC* FontArg(int32_t argc, const ScriptValue* a, int i = 0) {
  // Existence is tested before the lookup, so callers have a single null test for a missing font.
  // A call without the argument reads index 0, which means font 0 and not "no font".
  int32_t n = Argument_GetRoundIfGiven(argc, a, i);
  return Font_Exists(n) ? Font_Get(n) : nullptr;
}
BUILTIN(F_FontExists) { Result_SetReal(result, Font_Exists(Argument_GetRoundIfGiven(argc, args, 0)) ? 1 : 0); }
// The index goes to Font_GetName unchecked, so the answer for a missing font is decided there,
// unlike the queries below that go through FontArg.
BUILTIN(F_FontGetName) { Result_SetString(result, Font_GetName(Argument_GetRoundIfGiven(argc, args, 0))); }
BUILTIN(F_FontGetFontName) {
  CFontLC* f = FontArg(argc, args);
  Result_SetString(result, f != nullptr ? f->GetFontName() : "");
}
// The conditional evaluates expr after the null test, so an expression may use f freely. The flag
// queries give 1 or 0, which can't be mistaken for the -1 of a missing font.
#define FONT_QUERY(name, expr)                             \
  BUILTIN(name) {                                          \
    CFontLC* f = FontArg(argc, args);                      \
    Result_SetReal(result, f != nullptr ? double(expr) : -1.0); \
  }
FONT_QUERY(F_FontGetSize, f->GetSize())
FONT_QUERY(F_FontGetBold, f->GetBold() ? 1 : 0)
FONT_QUERY(F_FontGetItalic, f->GetItalic() ? 1 : 0)
FONT_QUERY(F_FontGetFirst, f->GetFirst())
FONT_QUERY(F_FontGetLast, f->GetLast())
#undef FONT_QUERY

// The sprite a new font is made from; false after the report.
bool SpriteForFontExists(int32_t sprite) {
  if (Sprite_Exists(sprite)) return true;
  Error_Report("Trying to create font from non-existing sprite.", false);
  return false;
}
BUILTIN(F_FontAddSprite) {
  int32_t sprite = Argument_GetRoundIfGiven(argc, args, 0);
  // The check has already reported, so the function just leaves; result is not written on this
  // path.
  if (!SpriteForFontExists(sprite)) return;
  Result_SetReal(result, Font_AddSprite(sprite, Argument_GetRoundIfGiven(argc, args, 1), FlagAtLeast(argc, args, 2),
                                        Argument_GetRoundIfGiven(argc, args, 3)));
}
BUILTIN(F_FontAddSpriteExt) {
  int32_t sprite = Argument_GetRoundIfGiven(argc, args, 0);
  if (!SpriteForFontExists(sprite)) return;
  // Str gives null for a value that is not a string; the empty string takes its place, so
  // Font_AddSpriteExt is not handed a null pointer.
  const char* text = Str(argc, args, 1);
  Result_SetReal(result, Font_AddSpriteExt(sprite, text != nullptr ? text : "", FlagAtLeast(argc, args, 2),
                                          Argument_GetRoundIfGiven(argc, args, 3)));
}
BUILTIN(F_FontAdd) {
  // No existence check is needed, as a new font builds on no earlier font or sprite.
  const char* name = Str(argc, args, 0);
  Result_SetReal(result, Font_Add(name != nullptr ? name : "", Argument_GetRoundIfGiven(argc, args, 1),
                                  FlagAtLeast(argc, args, 2), FlagAtLeast(argc, args, 3),
                                  Argument_GetRoundIfGiven(argc, args, 4), Argument_GetRoundIfGiven(argc, args, 5)));
}
BUILTIN(F_FontReplace) {
  int32_t n = Argument_GetRoundIfGiven(argc, args, 0);
  // Written out here because CheckFontReplace also demands a sprite, and argument 1 is a name in
  // this call.
  if (!Font_Exists(n)) {
    Error_Report("Trying to replace non-existing font.", false);
    return;
  }
  const char* name = Str(argc, args, 1);
  // The settings start at argument 2, one place later than in F_FontAdd, because argument 0 is the
  // font to replace.
  Result_SetReal(result, Font_Replace(n, name != nullptr ? name : "", Argument_GetRoundIfGiven(argc, args, 2),
                                      FlagAtLeast(argc, args, 3), FlagAtLeast(argc, args, 4),
                                      Argument_GetRoundIfGiven(argc, args, 5), Argument_GetRoundIfGiven(argc, args, 6))
                             ? 1
                             : 0);
}
// The replace checks in their order; false after a report.
bool CheckFontReplace(int32_t argc, const ScriptValue* args) {
  // The font is tested before the sprite, so when both are missing just the font message appears.
  if (!Font_Exists(Argument_GetRoundIfGiven(argc, args, 0))) {
    Error_Report("Trying to replace non-existing font.", false);
    return false;
  }
  if (!Sprite_Exists(Argument_GetRoundIfGiven(argc, args, 1))) {
    Error_Report("Trying to replace font from non-existing sprite.", false);
    return false;
  }
  return true;
}
BUILTIN(F_FontReplaceSprite) {
  if (!CheckFontReplace(argc, args)) return;
  // The indices are read again because CheckFontReplace hands back just a bool. Both readings
  // round the same way, so the indices tested are the indices used; keep them alike.
  Result_SetReal(result,
                 Font_ReplaceSprite(Argument_GetRoundIfGiven(argc, args, 0), Argument_GetRoundIfGiven(argc, args, 1),
                                    Argument_GetRoundIfGiven(argc, args, 2), FlagAtLeast(argc, args, 3),
                                    Argument_GetRoundIfGiven(argc, args, 4))
                     ? 1
                     : 0);
}
BUILTIN(F_FontReplaceSpriteExt) {
  if (!CheckFontReplace(argc, args)) return;
  // Argument 2 is text here, where F_FontReplaceSprite has a number; the other places agree.
  const char* text = Str(argc, args, 2);
  Result_SetReal(result, Font_ReplaceSpriteExt(Argument_GetRoundIfGiven(argc, args, 0),
                                               Argument_GetRoundIfGiven(argc, args, 1), text != nullptr ? text : "",
                                               FlagAtLeast(argc, args, 3), Argument_GetRoundIfGiven(argc, args, 4))
                             ? 1
                             : 0);
}
BUILTIN(F_FontDelete) {
  int32_t n = Argument_GetRoundIfGiven(argc, args, 0);
  if (!Font_Exists(n)) {
    Error_Report("Trying to delete non-existing font.", false);
    return;
  }
  // A missing font has already left with a report, so a 0 here means that Font_Delete itself
  // returned false.
  Result_SetReal(result, Font_Delete(n) ? 1 : 0);
}

}  // namespace

STARTUP_CODE void ResourceFont_RegisterBuiltins() {
  // The number in a row is one more than the highest argument index its function reads:
  // F_FontReplace reads 0 to 6, so its row says 7. Change both together.
  static const SBuiltinEntry kEntries[] = {
    {"font_name", F_FontGetName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add", F_FontAdd, 6},
    {"font_replace", F_FontReplace, 7},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
  };
  Builtin_AddAll(kEntries);
}
