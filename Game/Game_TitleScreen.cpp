/*
 * Places the title picture near the top of the room and opens the web page when it is clicked.
 */
#include "Game/Game_TitleScreen.h"

#include "Game/Game_Binding.h"
#include "Game/Game_Value.h"

const char* const kTolvaWebAddress = "https://tolva.example.org/";

void lcl_Object_titleScreen_Create_0(CInstance* self, CInstance*) {
  // Centres the picture by its left edge: room 800 and sprite 300 give 400 - 150 = 250.
  Game_SetReal(self, GV_x, Game_GetReal(self, GV_room_width) * 0.5 - Game_GetReal(self, GV_sprite_width) * 0.5);
  Game_SetReal(self, GV_y, 50);
}

void lcl_Object_titleScreen_Mouse_0(CInstance* self, CInstance* other) {
  ScriptValue url = Game_Undefined(), r = Game_Real(0);
  Value_SetString(&url, kTolvaWebAddress);
  ScriptValue* args[1] = {&url};
  Game_Call(GF_url_open, self, other, &r, 1, args);
  Game_Release(&url);
  Game_Release(&r);
}
