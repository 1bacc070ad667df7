/*
 * Drives a button's pulse through three slots: Create seeds them, Step moves the scale factor and
 * Draw uses it for both axes.
 */
#include "Game/Game_Button.h"

#include "Files/Graphics/Graphics_DrawDirect.h"
#include "Game/Game_Binding.h"
#include "Game/Game_Value.h"

void Game_ButtonCreate(CInstance* self) {
  Game_AssignReal(Game_Slot(self, SLOT_scaleAmount), 0.01);
  Game_AssignReal(Game_Slot(self, SLOT_scaleFactor), 1);
  Game_AssignReal(Game_Slot(self, SLOT_wobbleAmount), 0.005);
}

void Game_ButtonStep(CInstance* self) {
  ScriptValue* factor = Game_Slot(self, SLOT_scaleFactor);
  ScriptValue* amount = Game_Slot(self, SLOT_scaleAmount);
  ScriptValue* wobble = Game_Slot(self, SLOT_wobbleAmount);
  // The factor climbs from 1 by 0.01 until it passes 1.1, then falls by 0.005 until below 1, then
  // rises by 0.005. Between the limits the amount is kept, which preserves the direction.
  if (Game_GtNum(factor, 1.1))
    Game_AssignReal(amount, -wobble->real);
  else if (Game_LtNum(factor, 1))
    Game_Assign(amount, wobble);
  Game_AddValue(factor, amount);
}

void Game_ButtonDraw(CInstance* self) {
  float scale = float(Game_Slot(self, SLOT_scaleFactor)->real);
  DrawDirect_SpriteExt(self, Value_TruncInt32(Game_GetReal(self, GV_sprite_index)), -1,
                       float(Game_GetReal(self, GV_x)), float(Game_GetReal(self, GV_y)), scale, scale, 0, 16777215,
                       float(Game_GetReal(self, GV_image_alpha)));
}
