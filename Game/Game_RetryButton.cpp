/*
 * Ends the current attempt and restarts the room, whichever input presses the button. Mouse, space
 * and Enter events meet in Press, while creation, stepping and drawing go to the shared button
 * code.
 */
#include "Game/Game_RetryButton.h"

#include "Game/Game_Binding.h"
#include "Game/Game_Button.h"
#include "Game/Game_Value.h"

namespace {
void Press(CInstance* self, CInstance* other) {
  // The emitter is looked up in the global at each press and freed ahead of the restart.
  Game_CallReals(GF_audio_emitter_free, self, other, {Game_Global(GG_s_emit)->real});
  Game_CallReals(GF_room_restart, self, other, {});
}
}  // namespace

void lcl_Object_retryButton_Create_0(CInstance* self, CInstance*) { Game_ButtonCreate(self); }
void lcl_Object_retryButton_Step_0(CInstance* self, CInstance*) { Game_ButtonStep(self); }
void lcl_Object_retryButton_Mouse_0(CInstance* self, CInstance* other) { Press(self, other); }
void lcl_Object_retryButton_Draw_0(CInstance* self, CInstance*) { Game_ButtonDraw(self); }
void lcl_Object_retryButton_KeyPress_32(CInstance* self, CInstance* other) { Press(self, other); }
void lcl_Object_retryButton_KeyPress_13(CInstance* self, CInstance* other) { Press(self, other); }
