/*
 * Gives scripts their path functions: reading a path's properties and points, editing them, and
 * making, copying, joining or deleting whole paths. Path properties are read through Query, which
 * supplies -1 for a missing path, and edits go through PATH_OP, which skips a missing path
 * silently. Functions that add points first ask PathFull, the one place here that knows the limit
 * on points. Copying, joining and deleting report a missing path as an error.
 * ResourcePath_RegisterBuiltins adds the functions to the built-in table under their script names.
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

// Relies on Path_Get giving null for an index without a path; there is no separate existence test,
// so callers must check the pointer before use.
CPath* PathArg(int32_t argc, const ScriptValue* a, int i = 0) { return Path_Get(Argument_GetRoundIfGiven(argc, a, i)); }

// --- Path queries: -1 when the path is missing

BUILTIN(F_PathExists) { Result_SetReal(result, Path_Exists(Argument_GetRoundIfGiven(argc, args, 0)) ? 1 : 0); }
// Doesn't pass through Query, since the result is a string; what a missing path gives is up to
// Path_GetName.
BUILTIN(F_PathGetName) { Result_SetString(result, Path_GetName(Argument_GetRoundIfGiven(argc, args, 0))); }

// Shared body of the numeric queries. It reads argument 0 itself and calls fn with a non-null
// path, so the lambdas below need no null test of their own.
template <typename Fn>
void Query(ScriptValue* result, int32_t argc, const ScriptValue* args, Fn fn) {
  CPath* p = PathArg(argc, args);
  Result_SetReal(result, p != nullptr ? fn(p) : -1.0);
}
BUILTIN(F_PathGetLength) { Query(result, argc, args, [](CPath* p) { return double(p->GetLength()); }); }
BUILTIN(F_PathGetKind) { Query(result, argc, args, [](CPath* p) { return double(p->GetKind()); }); }
// The flag becomes 1 or 0, so a script can tell an open path (0) from a missing one (-1).
BUILTIN(F_PathGetClosed) { Query(result, argc, args, [](CPath* p) { return p->GetClosed() ? 1.0 : 0.0; }); }
BUILTIN(F_PathGetPrecision) { Query(result, argc, args, [](CPath* p) { return double(p->GetPrecision()); }); }
// This is the same count that PathFull measures against the limit.
BUILTIN(F_PathGetNumber) { Query(result, argc, args, [](CPath* p) { return double(p->GetCount()); }); }
// Query reads just the path index, so the point number is read first and captured by value in the
// lambda. The two point queries after this one work the same way.
BUILTIN(F_PathGetPointX) {
  int32_t n = Argument_GetRoundIfGiven(argc, args, 1);
  Query(result, argc, args, [n](CPath* p) { return double(p->GetPoint(n)->x); });
}
BUILTIN(F_PathGetPointY) {
  int32_t n = Argument_GetRoundIfGiven(argc, args, 1);
  Query(result, argc, args, [n](CPath* p) { return double(p->GetPoint(n)->y); });
}
BUILTIN(F_PathGetPointSpeed) {
  int32_t n = Argument_GetRoundIfGiven(argc, args, 1);
  Query(result, argc, args, [n](CPath* p) { return double(p->GetPoint(n)->speed); });
}
// Argument 1 is a float here and stays unrounded: 0.25 reaches GetX as 0.25, whereas the point
// queries above would round it to point 0. The Y and speed versions follow suit.
BUILTIN(F_PathGetX) {
  float t = Argument_GetFloatIfGiven(argc, args, 1);
  Query(result, argc, args, [t](CPath* p) { return double(p->GetX(t)); });
}
BUILTIN(F_PathGetY) {
  float t = Argument_GetFloatIfGiven(argc, args, 1);
  Query(result, argc, args, [t](CPath* p) { return double(p->GetY(t)); });
}
BUILTIN(F_PathGetSpeed) {
  float t = Argument_GetFloatIfGiven(argc, args, 1);
  Query(result, argc, args, [t](CPath* p) { return double(p->GetSpeed(t)); });
}

// --- Path operations: nothing happens for a missing path unless a message says so

#define PATH_OP(name, call)           \
  BUILTIN(name) {                     \
    CPath* p = PathArg(argc, args);   \
    if (p != nullptr) call;           \
  }
// The macro pastes its second argument after the null test, so it must be a single statement; it
// may be an if of its own, as in F_PathAddPoint. These functions write no result.
PATH_OP(F_PathSetKind, p->SetKind(Argument_GetRoundIfGiven(argc, args, 1)))
PATH_OP(F_PathSetClosed, p->SetClosed(Argument_GetRealIfGiven(argc, args, 1) >= 0.5))
PATH_OP(F_PathSetPrecision, p->SetPrecision(Argument_GetRoundIfGiven(argc, args, 1)))
// True, with a report, when `adding` more points do not fit in the path.
bool PathFull(const CPath* p, int32_t adding) {
  // Compares with the room left instead of adding to the count, so a large adding value can't
  // overflow the sum. With one place left, adding 1 passes (1 <= 1) and adding 2 is reported; on a
  // full path even 1 fails (1 <= 0).
  if (adding <= PATH_MAX_POINTS - p->GetCount()) return false;
  char message[96];
  // The limit is printed from the constant, so the message follows if PATH_MAX_POINTS changes;
  // snprintf keeps the text inside the buffer.
  snprintf(message, sizeof message, "The path is full: a path holds at most %d points.", int(PATH_MAX_POINTS));
  Error_Report(message, false);
  return true;
}
// A full path is reported and left as it was. The commas in the AddPoint call sit inside its
// parentheses, so the preprocessor still sees one macro argument. Insertion works alike, with the
// position as argument 1 and the three floats one place later; changing or deleting a point needs
// no room and skips the test.
PATH_OP(F_PathAddPoint, if (!PathFull(p, 1)) p->AddPoint(Argument_GetFloatIfGiven(argc, args, 1),
                                                         Argument_GetFloatIfGiven(argc, args, 2),
                                                         Argument_GetFloatIfGiven(argc, args, 3)))
PATH_OP(F_PathInsertPoint,
        if (!PathFull(p, 1)) p->InsertPoint(Argument_GetRoundIfGiven(argc, args, 1),
                                            Argument_GetFloatIfGiven(argc, args, 2),
                                            Argument_GetFloatIfGiven(argc, args, 3),
                                            Argument_GetFloatIfGiven(argc, args, 4)))
PATH_OP(F_PathChangePoint,
        p->ChangePoint(Argument_GetRoundIfGiven(argc, args, 1), Argument_GetFloatIfGiven(argc, args, 2),
                       Argument_GetFloatIfGiven(argc, args, 3), Argument_GetFloatIfGiven(argc, args, 4)))
PATH_OP(F_PathDeletePoint, p->DeletePoint(Argument_GetRoundIfGiven(argc, args, 1)))
PATH_OP(F_PathClearPoints, p->Clear())
PATH_OP(F_PathReverse, p->Reverse())
PATH_OP(F_PathMirror, p->Mirror())
PATH_OP(F_PathFlip, p->Flip())
PATH_OP(F_PathRotate, p->Rotate(Argument_GetFloatIfGiven(argc, args, 1)))
PATH_OP(F_PathRescale, p->Rescale(Argument_GetFloatIfGiven(argc, args, 1), Argument_GetFloatIfGiven(argc, args, 2)))
PATH_OP(F_PathShift, p->Shift(Argument_GetFloatIfGiven(argc, args, 1), Argument_GetFloatIfGiven(argc, args, 2)))
#undef PATH_OP

BUILTIN(F_PathAdd) { Result_SetReal(result, Path_Add()); }
// On success the result is what Path_Duplicate returns; for a missing path it is the 0 that
// OnExisting wrote beforehand.
BUILTIN(F_PathDuplicate) {
  OnExisting(result, Argument_GetRoundIfGiven(argc, args, 0), Path_Exists, "Trying to duplicate non-existing path.",
             Path_Duplicate);
}
BUILTIN(F_PathAssign) {
  // Both indices go on untested, so one message covers whatever makes Path_Assign return false.
  // Success writes no result.
  if (!Path_Assign(Argument_GetRoundIfGiven(argc, args, 0), Argument_GetRoundIfGiven(argc, args, 1)))
    Error_Report("Error assigning a path.", false);
}
BUILTIN(F_PathAppend) {
  // The receiving path is checked before the source, so when both are missing just the first
  // message appears.
  CPath* p = PathArg(argc, args, 0);
  if (p == nullptr) {
    Error_Report("Appending to non-existing path.", false);
    return;
  }
  CPath* source = PathArg(argc, args, 1);
  if (source == nullptr) {
    Error_Report("Appending a non-existing path.", false);
    return;
  }
  // What fits is appended.
  PathFull(p, source->GetCount());
  // Runs whether or not PathFull reported, because its return value is dropped and just the
  // message is wanted. With 5 places left and a source of 8 points, 8 <= 5 fails, the report is
  // made, and Append still goes ahead.
  p->Append(source);
}
BUILTIN(F_PathDelete) {
  // Gives 0 with a message for a missing path, otherwise the outcome of Path_Delete as a number.
  OnExisting(result, Argument_GetRoundIfGiven(argc, args, 0), Path_Exists, "Trying to delete non-existing path.",
             Path_Delete);
}

}  // namespace

STARTUP_CODE void ResourcePath_RegisterBuiltins() {
  // The number in a row must cover the highest argument index its function reads:
  // F_PathInsertPoint reads 0 to 4, so its row says 5. An argument beyond those a call supplies
  // reads as 0 and raises no error in these functions.
  static const SBuiltinEntry kEntries[] = {
    {"path_name", F_PathGetName, 1},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
  };
  Builtin_AddAll(kEntries);
}
