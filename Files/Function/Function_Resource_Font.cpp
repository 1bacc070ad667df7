#include "Files/Function/Function_Resource_Internal.h"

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
#include "Files/Debug/Debug_Console.h"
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
  int32_t n = Round(argc, a, i);
  return Font_Exists(n) ? Font_Get(n) : nullptr;
}
BUILTIN(F_FontExists) { UNUSED_ARGS; Value_SetReal(result, Font_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_FontGetName) { UNUSED_ARGS; Value_SetString(result, Font_GetName(Round(argc, args, 0))); }
BUILTIN(F_FontGetFontName) {
  UNUSED_ARGS;
  CFontLC* f = FontArg(argc, args);
  Value_SetString(result, f != nullptr ? f->GetFontName() : "");
}
#define FONT_QUERY(name, expr)                             \
  BUILTIN(name) {                                          \
    UNUSED_ARGS;                                           \
    CFontLC* f = FontArg(argc, args);                      \
    Value_SetReal(result, f != nullptr ? double(expr) : -1.0); \
  }
FONT_QUERY(F_FontGetSize, f->GetSize())
FONT_QUERY(F_FontGetBold, f->GetBold() ? 1 : 0)
FONT_QUERY(F_FontGetItalic, f->GetItalic() ? 1 : 0)
FONT_QUERY(F_FontGetFirst, f->GetFirst())
FONT_QUERY(F_FontGetLast, f->GetLast())
#undef FONT_QUERY

BUILTIN(F_FontAddSprite) {
  UNUSED_ARGS;
  int32_t sprite = Round(argc, args, 0);
  if (!Sprite_Exists(sprite)) {
    Error_Report("Trying to create font from non-existing sprite.", false);
    return;
  }
  Value_SetReal(result, Font_AddSprite(sprite, Round(argc, args, 1), FlagAtLeast(argc, args, 2), Round(argc, args, 3)));
}
BUILTIN(F_FontAddSpriteExt) {
  UNUSED_ARGS;
  int32_t sprite = Round(argc, args, 0);
  if (!Sprite_Exists(sprite)) {
    Error_Report("Trying to create font from non-existing sprite.", false);
    return;
  }
  const char* text = Str(argc, args, 1);
  Value_SetReal(result, Font_AddSpriteExt(sprite, text != nullptr ? text : "", FlagAtLeast(argc, args, 2),
                                          Round(argc, args, 3)));
}
BUILTIN(F_FontAdd) {
  UNUSED_ARGS;
  const char* name = Str(argc, args, 0);
  Value_SetReal(result, Font_Add(name != nullptr ? name : "", Round(argc, args, 1), FlagAtLeast(argc, args, 2),
                                 FlagAtLeast(argc, args, 3), Round(argc, args, 4), Round(argc, args, 5)));
}
BUILTIN(F_FontReplace) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 0);
  if (!Font_Exists(n)) {
    Error_Report("Trying to replace non-existing font.", false);
    return;
  }
  const char* name = Str(argc, args, 1);
  Value_SetReal(result, Font_Replace(n, name != nullptr ? name : "", Round(argc, args, 2), FlagAtLeast(argc, args, 3),
                                     FlagAtLeast(argc, args, 4), Round(argc, args, 5), Round(argc, args, 6))
                            ? 1
                            : 0);
}
// The replace checks in their order; false after a report.
bool CheckFontReplace(int32_t argc, const ScriptValue* args) {
  if (!Font_Exists(Round(argc, args, 0))) {
    Error_Report("Trying to replace non-existing font.", false);
    return false;
  }
  if (!Sprite_Exists(Round(argc, args, 1))) {
    Error_Report("Trying to replace font from non-existing sprite.", false);
    return false;
  }
  return true;
}
BUILTIN(F_FontReplaceSprite) {
  UNUSED_ARGS;
  if (!CheckFontReplace(argc, args)) return;
  Value_SetReal(result, Font_ReplaceSprite(Round(argc, args, 0), Round(argc, args, 1), Round(argc, args, 2),
                                           FlagAtLeast(argc, args, 3), Round(argc, args, 4))
                            ? 1
                            : 0);
}
BUILTIN(F_FontReplaceSpriteExt) {
  UNUSED_ARGS;
  if (!CheckFontReplace(argc, args)) return;
  const char* text = Str(argc, args, 2);
  Value_SetReal(result, Font_ReplaceSpriteExt(Round(argc, args, 0), Round(argc, args, 1), text != nullptr ? text : "",
                                              FlagAtLeast(argc, args, 3), Round(argc, args, 4))
                            ? 1
                            : 0);
}
BUILTIN(F_FontDelete) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 0);
  if (!Font_Exists(n)) {
    Error_Report("Trying to delete non-existing font.", false);
    return;
  }
  Value_SetReal(result, Font_Delete(n) ? 1 : 0);
}

}  // namespace

void ResourceFont_RegisterBuiltins() {
  static const ResourceEntry kEntries[] = {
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
  Resource_AddAll(kEntries, sizeof(kEntries) / sizeof(kEntries[0]));
}
