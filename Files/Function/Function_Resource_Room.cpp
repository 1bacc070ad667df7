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

// --- Rooms: setters change the template, seen the next time the room is entered

CRoom* RoomArg(int32_t argc, const ScriptValue* a) { return Room_GetTemplate(Round(argc, a, 0)); }
BUILTIN(F_RoomExists) { UNUSED_ARGS; Value_SetReal(result, Room_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_RoomGetName) { UNUSED_ARGS; Value_SetString(result, Room_GetName(Round(argc, args, 0))); }
#define ROOM_SET(name, stmt)         \
  BUILTIN(name) {                    \
    UNUSED_ARGS;                     \
    CRoom* r = RoomArg(argc, args);  \
    if (r != nullptr) stmt;          \
  }
ROOM_SET(F_RoomSetWidth, r->width = Round(argc, args, 1))
ROOM_SET(F_RoomSetHeight, r->height = Round(argc, args, 1))
ROOM_SET(F_RoomSetCaption, r->SetCaption(Str(argc, args, 1) != nullptr ? Str(argc, args, 1) : ""))
ROOM_SET(F_RoomSetPersistent, r->persistent = FlagAtLeast(argc, args, 1))
ROOM_SET(F_RoomSetCode, r->SetCode(Str(argc, args, 1)))
ROOM_SET(F_RoomSetViewEnabled, r->viewsEnabled = FlagAtLeast(argc, args, 1))
ROOM_SET(F_RoomTileClear, r->ClearTileEntries())
#undef ROOM_SET
BUILTIN(F_RoomSetBackgroundColour) {
  UNUSED_ARGS;
  CRoom* r = RoomArg(argc, args);
  if (r == nullptr) return;
  r->colour = Colour(argc, args, 1);
  r->showColour = FlagAtLeast(argc, args, 2);
}
BUILTIN(F_RoomSetBackground) {
  UNUSED_ARGS;
  CRoom* r = RoomArg(argc, args);
  int32_t slot = Round(argc, args, 1);
  if (r == nullptr || slot < 0 || slot >= ROOM_BACKGROUND_COUNT) return;
  SRoomBackground& b = r->backgrounds[slot];
  b.visible = FlagAtLeast(argc, args, 2);
  b.foreground = FlagAtLeast(argc, args, 3);
  b.index = Round(argc, args, 4);
  b.x = F(argc, args, 5);
  b.y = F(argc, args, 6);
  b.htiled = FlagAtLeast(argc, args, 7);
  b.vtiled = FlagAtLeast(argc, args, 8);
  b.hspeed = F(argc, args, 9);
  b.vspeed = F(argc, args, 10);
  b.alpha = F(argc, args, 11);
  b.xscale = b.yscale = 1;
}
BUILTIN(F_RoomSetView) {
  UNUSED_ARGS;
  CRoom* r = RoomArg(argc, args);
  int32_t view = Round(argc, args, 1);
  if (r == nullptr || view < 0 || view >= ROOM_VIEW_COUNT) return;
  SView& v = r->views[view];
  v.visible = FlagAtLeast(argc, args, 2);
  v.xview = float(Round(argc, args, 3));
  v.yview = float(Round(argc, args, 4));
  v.wview = float(Round(argc, args, 5));
  v.hview = float(Round(argc, args, 6));
  v.xport = Round(argc, args, 7);
  v.yport = Round(argc, args, 8);
  v.wport = Round(argc, args, 9);
  v.hport = Round(argc, args, 10);
  v.hborder = Round(argc, args, 11);
  v.vborder = Round(argc, args, 12);
  v.hspeed = Round(argc, args, 13);
  v.vspeed = Round(argc, args, 14);
  v.object = Round(argc, args, 15);
}
BUILTIN(F_RoomAdd) { UNUSED_ARGS; Value_SetReal(result, Room_Add()); }
BUILTIN(F_RoomDuplicate) {
  UNUSED_ARGS;
  OnExisting(result, Round(argc, args, 0), Room_Exists, "Trying to duplicate non-existing room.", Room_Duplicate);
}
BUILTIN(F_RoomAssign) {
  UNUSED_ARGS;
  if (!Room_Assign(Round(argc, args, 0), Round(argc, args, 1))) Error_Report("Error assigning a room.", false);
}
BUILTIN(F_RoomInstanceAdd) {
  UNUSED_ARGS;
  Value_SetReal(result, -1);
  CRoom* r = Room_GetTemplate(Trunc(argc, args, 0));
  if (r != nullptr) Value_SetReal(result, r->AddInstanceEntry(F(argc, args, 1), F(argc, args, 2), Trunc(argc, args, 3)));
}
BUILTIN(F_RoomInstanceClear) {
  // The template's placed instances stay; only the lookup happens.
  UNUSED_ARGS;
  (void)RoomArg(argc, args);
}
void TileAdd(ScriptValue* result, int32_t argc, const ScriptValue* args, float xs, float ys, uint32_t colour) {
  Value_SetReal(result, -1);
  int32_t background = Round(argc, args, 1);
  if (!Background_Exists(background)) {
    Error_Report("Background does not exist.", false);
    return;
  }
  CRoom* r = RoomArg(argc, args);
  if (r == nullptr) return;
  Value_SetReal(result, r->AddTileEntry(background, Round(argc, args, 2), Round(argc, args, 3), Round(argc, args, 4),
                                        Round(argc, args, 5), F(argc, args, 6), F(argc, args, 7), F(argc, args, 8), xs,
                                        ys, colour));
}
BUILTIN(F_RoomTileAdd) {
  UNUSED_ARGS;
  TileAdd(result, argc, args, 1, 1, 0xFFFFFFFFu);
}
BUILTIN(F_RoomTileAddExt) {
  UNUSED_ARGS;
  float alpha = F(argc, args, 11);
  if (!(alpha >= 0)) alpha = 0;
  if (alpha > 1) alpha = 1;
  uint32_t colour = uint32_t(alpha * 255) * 0x1000000u + 0xFFFFFFu;
  TileAdd(result, argc, args, F(argc, args, 9), F(argc, args, 10), colour);
}

}  // namespace

void ResourceRoom_RegisterBuiltins() {
  static const ResourceEntry kEntries[] = {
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
  Resource_AddAll(kEntries, sizeof(kEntries) / sizeof(kEntries[0]));
}
