/*
 * Lets scripts query, create, edit and delete timelines, which they pass by number. The handlers
 * that edit or measure a timeline turn that number into a CTimeLine pointer through TimeLineArg
 * and do nothing when there is no such timeline, while the name and existence queries pass the
 * number straight on. Scripts reach these handlers through the name table that
 * ResourceTimeLine_RegisterBuiltins gives to Builtin_AddAll.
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

// --- Timelines

CTimeLine* TimeLineArg(int32_t argc, const ScriptValue* a) {
  // Existence is tested before the fetch, so callers need only one null test.
  int32_t n = Argument_GetRoundIfGiven(argc, a, 0);
  return TimeLine_Exists(n) ? TimeLine_Get(n) : nullptr;
}
BUILTIN(F_TimeLineExists) { Result_SetReal(result, TimeLine_Exists(Argument_GetRoundIfGiven(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_TimeLineGetName) { Result_SetString(result, TimeLine_GetName(Argument_GetRoundIfGiven(argc, args, 0))); }
BUILTIN(F_TimeLineAdd) { Result_SetReal(result, TimeLine_Add()); }
BUILTIN(F_TimeLineDelete) {
  OnExisting(result, Argument_GetRoundIfGiven(argc, args, 0), TimeLine_Exists,
             "Trying to delete non-existing timeline.", TimeLine_Delete);
}
BUILTIN(F_TimeLineMomentClear) {
  CTimeLine* t = TimeLineArg(argc, args);
  if (t != nullptr) t->DeleteMoment(Argument_GetRoundIfGiven(argc, args, 1));
}
BUILTIN(F_TimeLineClear) {
  CTimeLine* t = TimeLineArg(argc, args);
  if (t != nullptr) t->Clear();
}
BUILTIN(F_TimeLineMomentAdd) {
  // The name stays registered with three arguments, so a call prints this line and changes no
  // timeline.
  DebugConsole->Output("timeline_moment_add :: deprecated function\n");
}
BUILTIN(F_TimeLineMomentAddScript) {
  CTimeLine* t = TimeLineArg(argc, args);
  if (t == nullptr) return;
  int32_t step = Argument_GetRoundIfGiven(argc, args, 1), script = Argument_GetRoundIfGiven(argc, args, 2);
  // An existing moment at this step gets the new script, and a moment is added only when
  // FindMoment gives a negative index. Index 0 counts as found, hence the comparison with zero.
  if (t->FindMoment(step) >= 0) {
    t->SetMomentScript(step, script);
  } else {
    t->AddMomentScript(step, script);
  }
}
BUILTIN(F_TimeLineSize) {
  CTimeLine* t = TimeLineArg(argc, args);
  // With no such timeline the result is left as it was on entry.
  if (t != nullptr) Result_SetReal(result, t->GetCount());
}
BUILTIN(F_TimeLineMaxMoment) {
  CTimeLine* t = TimeLineArg(argc, args);
  // With three moments this asks for the time at index 2. That is the largest time only while the
  // last moment is the latest one.
  if (t != nullptr) Result_SetReal(result, t->GetTime(t->GetCount() - 1));
}

}  // namespace

STARTUP_CODE void ResourceTimeLine_RegisterBuiltins() {
  // Each row gives the script name, its handler and its argument count. timeline_name and
  // timeline_get_name share a handler, so a change to it affects both.
  static const SBuiltinEntry kEntries[] = {
    {"timeline_name", F_TimeLineGetName, 1},
    {"timeline_exists", F_TimeLineExists, 1},
    {"timeline_get_name", F_TimeLineGetName, 1},
    {"timeline_add", F_TimeLineAdd, 0},
    {"timeline_delete", F_TimeLineDelete, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2},
    {"timeline_clear", F_TimeLineClear, 1},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3},
    {"timeline_size", F_TimeLineSize, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1},
  };
  Builtin_AddAll(kEntries);
}
