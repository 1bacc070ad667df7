/*
 * Gives scripts the older sound functions. With g_Option_NewAudio on, F_SoundExists asks the audio
 * engine instead, and the handlers that load, free or change sounds return at once without
 * touching result; the name, kind and preload lookups take no notice of the option. Adding and
 * replacing both go through SoundFilePath, which turns the name a script gives into a path before
 * Sound_Add or Sound_Replace sees it. The registration function at the end ties the handlers to
 * their script names.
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

// --- Sounds: the older interface stands aside when the game uses the audio engine

BUILTIN(F_SoundExists) {
  int32_t n = Argument_GetRoundIfGiven(argc, args, 0);
  Result_SetReal(result, (g_Option_NewAudio ? Audio_Exists(n) : Sound_Exists(n)) ? 1 : 0);
}
BUILTIN(F_SoundGetName) {
  // The name comes back in a buffer this function has to release, so MEM_FREE follows once the
  // result is set. A null name becomes an empty string.
  char* name = Sound_GetName(Argument_GetRoundIfGiven(argc, args, 0));
  Result_SetString(result, name != nullptr ? name : "");
  MEM_FREE(name);
}
BUILTIN(F_SoundGetKind) {
  int32_t n = Argument_GetRoundIfGiven(argc, args, 0);
  // -1 stands for a missing sound. The existence test must come first because the pointer from
  // Sound_Get is used without a null check.
  Result_SetReal(result, Sound_Exists(n) ? Sound_Get(n)->kind : -1);
}
BUILTIN(F_SoundGetPreload) {
  int32_t n = Argument_GetRoundIfGiven(argc, args, 0);
  Result_SetReal(result, Sound_Exists(n) ? (Sound_Get(n)->preload ? 1 : 0) : -1);
}
BUILTIN(F_SoundDiscard) {
  if (g_Option_NewAudio) return;
  CSound* s = Sound_Get(Argument_GetRoundIfGiven(argc, args, 0));
  if (s != nullptr) s->FreeHandle();
}
BUILTIN(F_SoundRestore) {
  if (g_Option_NewAudio) return;
  // An unknown index is passed over without a report, as in F_SoundDiscard.
  CSound* s = Sound_Get(Argument_GetRoundIfGiven(argc, args, 0));
  if (s != nullptr) s->CreateHandle();
}
// A sound file a script names: the save area first, then the game folder; a
// name the mapping refuses gives false.
bool SoundFilePath(const char* name, char* path, size_t capacity) {
  if (name == nullptr) return false;
  // The game folder path is built only when the save area has no match, so a saved file takes the
  // place of a game file with the same name.
  if (!LoadSave_FindFile(path, capacity, name)) LoadSave_BundleFileName(path, capacity, name);
  return path[0] != 0;
}
BUILTIN(F_SoundAdd) {
  if (g_Option_NewAudio) return;
  char path[1024];
  const char* name = Str(argc, args, 0);
  bool mapped = SoundFilePath(name, path, sizeof path);
  // Sound_Add gets the mapped path and also the name as the script wrote it. A name that can't be
  // mapped gives -1 without the call.
  Result_SetReal(result, mapped ? Sound_Add(path, Argument_GetRoundIfGiven(argc, args, 1), FlagAtLeast(argc, args, 2),
                                            name)
                                : -1);
}
BUILTIN(F_SoundReplace) {
  if (g_Option_NewAudio) return;
  int32_t n = Argument_GetRoundIfGiven(argc, args, 0);
  if (!Sound_Exists(n)) {
    Error_Report("Trying to replace non-existing sound.", false);
    return;
  }
  char path[1024];
  bool mapped = SoundFilePath(Str(argc, args, 1), path, sizeof path);
  // The && stops at a name that can't be mapped, so Sound_Replace isn't called and the result is
  // 0.
  Result_SetReal(
      result,
      mapped && Sound_Replace(n, path, Argument_GetRoundIfGiven(argc, args, 2), FlagAtLeast(argc, args, 3)) ? 1 : 0);
}
BUILTIN(F_SoundDelete) {
  if (g_Option_NewAudio) return;
  int32_t n = Argument_GetRoundIfGiven(argc, args, 0);
  if (!Sound_Exists(n)) {
    Error_Report("Trying to delete non-existing sound.", false);
    return;
  }
  Result_SetReal(result, Sound_Delete(n) ? 1 : 0);
}

}  // namespace

STARTUP_CODE void ResourceSound_RegisterBuiltins() {
  // sound_name and sound_get_name share one handler.
  static const SBuiltinEntry kEntries[] = {
    {"sound_name", F_SoundGetName, 1},
    {"sound_exists", F_SoundExists, 1},
    {"sound_get_name", F_SoundGetName, 1},
    {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1},
    {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},
    {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},
    {"sound_delete", F_SoundDelete, 1},
  };
  Builtin_AddAll(kEntries);
}
