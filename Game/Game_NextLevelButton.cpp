/*
 * Raises the game controller's level by one and restarts the room when pressed. The mouse and both
 * key events end in the same Press, while creation, stepping and drawing go to the shared button
 * functions.
 */
#include "Game/Game_NextLevelButton.h"

#include "Game/Game_Binding.h"
#include "Game/Game_Button.h"
#include "Game/Game_Value.h"

namespace {
void Press(CInstance* self, CInstance* other) {
  ScriptValue level = Game_Undefined();
  // A level of 3 becomes 4 before the restart. If the level can't be read it is not written, but
  // the room restarts all the same.
  if (Game_GetSlotOn(OBJ_gameController, SLOT_level, &level)) {
    level.real += 1;
    Game_SetSlotOn(OBJ_gameController, SLOT_level, &level);
  }
  Game_Release(&level);
  Game_CallReals(GF_room_restart, self, other, {});
}
}  // namespace

void lcl_Object_nextLevelButton_Create_0(CInstance* self, CInstance*) { Game_ButtonCreate(self); }
void lcl_Object_nextLevelButton_Step_0(CInstance* self, CInstance*) { Game_ButtonStep(self); }
void lcl_Object_nextLevelButton_Mouse_0(CInstance* self, CInstance* other) { Press(self, other); }
void lcl_Object_nextLevelButton_Draw_0(CInstance* self, CInstance*) { Game_ButtonDraw(self); }
void lcl_Object_nextLevelButton_KeyPress_32(CInstance* self, CInstance* other) { Press(self, other); }
void lcl_Object_nextLevelButton_KeyPress_13(CInstance* self, CInstance* other) { Press(self, other); }
