/*
 * Lets scripts look up other scripts by number and run them. The lookups turn their first argument
 * into an index and hand back what the script table or the CScript object says. F_ScriptExecute
 * shifts its arguments down one place, runs the script with the caller's self and other, and
 * reports an error if the run failed or left g_ErrorPending set. ResourceScript_RegisterBuiltins
 * ties the handlers to the names scripts call.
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

// --- Scripts

BUILTIN(F_ScriptExists) { Result_SetReal(result, Script_Exists(Argument_GetRoundIfGiven(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_ScriptGetName) { Result_SetString(result, Script_GetName(Argument_GetRoundIfGiven(argc, args, 0))); }
BUILTIN(F_ScriptGetText) {
  CScript* s = Script_Get(Argument_GetRoundIfGiven(argc, args, 0));
  // An unknown index and a script without text both end as an empty string.
  const char* text = s != nullptr ? s->GetText() : nullptr;
  Result_SetString(result, text != nullptr ? text : "");
}
BUILTIN(F_ScriptExecute) {
  if (argc < 1 || args[0].Kind() != VALUE_REAL || !Script_Exists(Argument_GetRoundIfGiven(argc, args, 0))) {
    Error_Report("Trying to execute non-existing script.", false);
    return;
  }
  // n counts the script index too: script_execute(s, 10, 20) has n = 3, fills local[0] = 10 and
  // local[1] = 20, and passes a count of 2. The cap keeps i - 1 inside local.
  int32_t n = argc > SCRIPT_ARG_COUNT ? SCRIPT_ARG_COUNT : argc;
  ScriptValue local[SCRIPT_ARG_COUNT] = {};
  for (int32_t i = 1; i < n; ++i) Value_Copy(&local[i - 1], &args[i]);
  ScriptValue out = {};
  Value_SetReal(&out, 0);
  // Cleared first so that the test after the run sees only errors raised during it.
  g_ErrorPending = false;
  bool ok = Script_Execute(Argument_GetRoundIfGiven(argc, args, 0), self, other, n - 1, &out, local);
  if (!ok || g_ErrorPending) {
    const char* text = Error_GetText();
    Error_Report(text != nullptr ? text : "", false);
    g_ErrorPending = false;
  }
  // The copy must come before out is freed. Unfilled argument slots can be freed as well, since
  // local starts zeroed.
  Value_Copy(result, &out);
  Value_Free(&out);
  for (int32_t i = 0; i < SCRIPT_ARG_COUNT; ++i) Value_Free(&local[i]);
}

}  // namespace

STARTUP_CODE void ResourceScript_RegisterBuiltins() {
  // script_execute is registered with -1, not a fixed count, and its handler checks argc itself.
  static const SBuiltinEntry kEntries[] = {
    {"script_name", F_ScriptGetName, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, -1},
  };
  Builtin_AddAll(kEntries);
}
