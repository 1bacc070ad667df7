/*
 * Gives scripts their room functions: setting a room's size, caption, code, backgrounds and views,
 * adding instances and tiles, and making or copying whole rooms. The setters work on the room
 * template found from argument 0 and skip a missing one without a message. Background and view
 * setters overwrite a whole slot at once, so arguments left out become 0 or false and don't keep
 * the old value. Both tile functions meet in TileAdd and differ in the scale and colour they pass.
 * ResourceRoom_RegisterBuiltins adds the functions to the built-in table under their script names.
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

// --- Rooms: setters change the template, seen the next time the room is entered

CRoom* RoomArg(int32_t argc, const ScriptValue* a) { return Room_GetTemplate(Argument_GetRoundIfGiven(argc, a, 0)); }
BUILTIN(F_RoomExists) { Result_SetReal(result, Room_Exists(Argument_GetRoundIfGiven(argc, args, 0)) ? 1 : 0); }
// Asks Room_GetName directly and not the template, so that routine decides what a missing room
// gives.
BUILTIN(F_RoomGetName) { Result_SetString(result, Room_GetName(Argument_GetRoundIfGiven(argc, args, 0))); }
// The statement runs with r as the room template, and no result is written whether or not the room
// exists.
#define ROOM_SET(name, stmt)         \
  BUILTIN(name) {                    \
    CRoom* r = RoomArg(argc, args);  \
    if (r != nullptr) stmt;          \
  }
// Sizes are stored as rounded, with no lower bound applied. A caption that is not a string becomes
// empty, but SetCode gets the null from Str as it is, so it has to accept a null pointer.
ROOM_SET(F_RoomSetWidth, r->width = Argument_GetRoundIfGiven(argc, args, 1))
ROOM_SET(F_RoomSetHeight, r->height = Argument_GetRoundIfGiven(argc, args, 1))
ROOM_SET(F_RoomSetCaption, r->SetCaption(Str(argc, args, 1) != nullptr ? Str(argc, args, 1) : ""))
ROOM_SET(F_RoomSetPersistent, r->persistent = FlagAtLeast(argc, args, 1))
ROOM_SET(F_RoomSetCode, r->SetCode(Str(argc, args, 1)))
ROOM_SET(F_RoomSetViewEnabled, r->viewsEnabled = FlagAtLeast(argc, args, 1))
ROOM_SET(F_RoomTileClear, r->ClearTileEntries())
#undef ROOM_SET
BUILTIN(F_RoomSetBackgroundColour) {
  CRoom* r = RoomArg(argc, args);
  if (r == nullptr) return;
  // The colour is stored even when argument 2 turns its display off.
  r->colour = Argument_GetColourIfGiven(argc, args, 1);
  r->showColour = FlagAtLeast(argc, args, 2);
}
BUILTIN(F_RoomSetBackground) {
  CRoom* r = RoomArg(argc, args);
  int32_t slot = Argument_GetRoundIfGiven(argc, args, 1);
  // The slot indexes a fixed array, so both ends are tested before the reference is taken: valid
  // slots run from 0 to ROOM_BACKGROUND_COUNT - 1. Anything else is ignored without a message.
  if (r == nullptr || slot < 0 || slot >= ROOM_BACKGROUND_COUNT) return;
  SRoomBackground& b = r->backgrounds[slot];
  b.visible = FlagAtLeast(argc, args, 2);
  b.foreground = FlagAtLeast(argc, args, 3);
  b.index = Argument_GetRoundIfGiven(argc, args, 4);
  b.x = Argument_GetFloatIfGiven(argc, args, 5);
  b.y = Argument_GetFloatIfGiven(argc, args, 6);
  b.htiled = FlagAtLeast(argc, args, 7);
  b.vtiled = FlagAtLeast(argc, args, 8);
  b.hspeed = Argument_GetFloatIfGiven(argc, args, 9);
  b.vspeed = Argument_GetFloatIfGiven(argc, args, 10);
  b.alpha = Argument_GetFloatIfGiven(argc, args, 11);
  // No argument carries a scale, so setting a slot puts both scales back to 1 and drops whatever
  // they held.
  b.xscale = b.yscale = 1;
}
BUILTIN(F_RoomSetView) {
  CRoom* r = RoomArg(argc, args);
  int32_t view = Argument_GetRoundIfGiven(argc, args, 1);
  // Same range rule as for backgrounds, with ROOM_VIEW_COUNT as the end.
  if (r == nullptr || view < 0 || view >= ROOM_VIEW_COUNT) return;
  SView& v = r->views[view];
  v.visible = FlagAtLeast(argc, args, 2);
  // The four view values are rounded before they go into float fields, so 10.6 is stored as 11.0
  // and a fraction from the script is lost. The port, border and speed fields below take the
  // rounded integer directly.
  v.xview = float(Argument_GetRoundIfGiven(argc, args, 3));
  v.yview = float(Argument_GetRoundIfGiven(argc, args, 4));
  v.wview = float(Argument_GetRoundIfGiven(argc, args, 5));
  v.hview = float(Argument_GetRoundIfGiven(argc, args, 6));
  v.xport = Argument_GetRoundIfGiven(argc, args, 7);
  v.yport = Argument_GetRoundIfGiven(argc, args, 8);
  v.wport = Argument_GetRoundIfGiven(argc, args, 9);
  v.hport = Argument_GetRoundIfGiven(argc, args, 10);
  v.hborder = Argument_GetRoundIfGiven(argc, args, 11);
  v.vborder = Argument_GetRoundIfGiven(argc, args, 12);
  v.hspeed = Argument_GetRoundIfGiven(argc, args, 13);
  v.vspeed = Argument_GetRoundIfGiven(argc, args, 14);
  // Stored without a check that the object exists.
  v.object = Argument_GetRoundIfGiven(argc, args, 15);
}
BUILTIN(F_RoomAdd) { Result_SetReal(result, Room_Add()); }
BUILTIN(F_RoomDuplicate) {
  // A missing room gives 0 with the message; otherwise the result is what Room_Duplicate returns.
  OnExisting(result, Argument_GetRoundIfGiven(argc, args, 0), Room_Exists, "Trying to duplicate non-existing room.",
             Room_Duplicate);
}
BUILTIN(F_RoomAssign) {
  // Room_Assign judges both indices itself, and one message covers its refusals.
  if (!Room_Assign(Argument_GetRoundIfGiven(argc, args, 0), Argument_GetRoundIfGiven(argc, args, 1)))
    Error_Report("Error assigning a room.", false);
}
BUILTIN(F_RoomInstanceAdd) {
  // Set first, so a missing room leaves -1 as the answer.
  Result_SetReal(result, -1);
  // Truncates where RoomArg would round: 3.7 means room 3 here but room 4 in the setters. The
  // object index in argument 3 is truncated too.
  CRoom* r = Room_GetTemplate(Argument_GetTruncIfGiven(argc, args, 0));
  if (r != nullptr)
    Result_SetReal(result,
                   r->AddInstanceEntry(Argument_GetFloatIfGiven(argc, args, 1), Argument_GetFloatIfGiven(argc, args, 2),
                                       Argument_GetTruncIfGiven(argc, args, 3)));
}
BUILTIN(F_RoomInstanceClear) {
  // The template's placed instances stay; only the lookup happens.

  (void)RoomArg(argc, args);
}
// Common part of the two tile functions. It reads arguments 0 to 8, which both lay out alike;
// scales and colour come as parameters because room_tile_add has no arguments for them.
void TileAdd(ScriptValue* result, int32_t argc, const ScriptValue* args, float xs, float ys, uint32_t colour) {
  Result_SetReal(result, -1);
  int32_t background = Argument_GetRoundIfGiven(argc, args, 1);
  // The background is tested before the room, so a bad background is reported even if the room is
  // missing too. A missing room alone gives -1 without a message.
  if (!Background_Exists(background)) {
    Error_Report("Background does not exist.", false);
    return;
  }
  CRoom* r = RoomArg(argc, args);
  if (r == nullptr) return;
  Result_SetReal(
      result,
      r->AddTileEntry(background, Argument_GetRoundIfGiven(argc, args, 2), Argument_GetRoundIfGiven(argc, args, 3),
                      Argument_GetRoundIfGiven(argc, args, 4), Argument_GetRoundIfGiven(argc, args, 5),
                      Argument_GetFloatIfGiven(argc, args, 6), Argument_GetFloatIfGiven(argc, args, 7),
                      Argument_GetFloatIfGiven(argc, args, 8), xs, ys, colour));
}
BUILTIN(F_RoomTileAdd) {
  // Scale 1 and a colour with every bit set, the same value F_RoomTileAddExt builds for alpha 1.
  TileAdd(result, argc, args, 1, 1, 0xFFFFFFFFu);
}
BUILTIN(F_RoomTileAddExt) {
  float alpha = Argument_GetFloatIfGiven(argc, args, 11);
  // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0.
  // Converting a negative or NaN float to an unsigned integer would be undefined.
  if (!(alpha >= 0)) alpha = 0;
  if (alpha > 1) alpha = 1;
  // Alpha lands in the top byte above 24 set bits. For 0.5, 0.5 * 255 = 127.5 is cut to 127
  // (0x7F), giving 0x7FFFFFFF; for 1 the sum is 0xFFFFFFFF, so it can't overflow 32 bits.
  uint32_t colour = uint32_t(alpha * 255) * 0x1000000u + 0xFFFFFFu;
  TileAdd(result, argc, args, Argument_GetFloatIfGiven(argc, args, 9), Argument_GetFloatIfGiven(argc, args, 10),
          colour);
}

}  // namespace

STARTUP_CODE void ResourceRoom_RegisterBuiltins() {
  // Both spellings of the background colour function lead to the same code, so they can't drift
  // apart.
  static const SBuiltinEntry kEntries[] = {
    {"room_name", F_RoomGetName, 1},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_code", F_RoomSetCode, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_background", F_RoomSetBackground, 12},
    {"room_set_view", F_RoomSetView, 16},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomTileClear, 1},
  };
  Builtin_AddAll(kEntries);
}
