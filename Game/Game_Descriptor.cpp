/*
 * Hands the engine one descriptor of the whole game: the asset image, the storage counts, the
 * reference tables and the compiled routines. The descriptor receives pointers to the tables, not
 * copies, so ids written through it are the ones the binding helpers read.
 */
#include "Game/Game_Descriptor.h"

#include "Files/Code/Code_Compiled.h"
#include "Game/Game_Binding.h"
#include "Game/Game_Content.h"
#include "Game/Game_Controller.h"
#include "Game/Game_Enemy.h"
#include "Game/Game_EnemyShadow.h"
#include "Game/Game_Marble.h"
#include "Game/Game_MarbleShadow.h"
#include "Game/Game_NextLevelButton.h"
#include "Game/Game_Player.h"
#include "Game/Game_RetryButton.h"
#include "Game/Game_StartButton.h"
#include "Game/Game_TitleScreen.h"

// The routine's own name becomes the lookup text, so renaming a function also changes the string
// the engine is given. A script fills the second member and leaves the event pointer null.
#define SCRIPT(name) {#name, name, nullptr}
// Events are the reverse: null in the script member, the routine in the third.
#define EVENT(name) {#name, nullptr, name}

// Six scripts and 45 events make the 51 of the declared count. Adding a routine means raising that
// constant too: an extra entry would not compile, while a missing one would leave an empty entry
// at the end.
const SCompiledFunction g_GameCompiledFunctions[GAME_COMPILED_FUNCTION_COUNT] = {
    SCRIPT(lcl_Script_PlayerInput),
    SCRIPT(lcl_Script_bounceAtWalls),
    SCRIPT(lcl_Script_releaseAllMarbles),
    SCRIPT(lcl_Script_spawnrandom),
    SCRIPT(lcl_Script_scrollBackground),
    SCRIPT(lcl_Script_bounceOff),
    EVENT(lcl_Object_player_Create_0),
    EVENT(lcl_Object_player_Destroy_0),
    EVENT(lcl_Object_player_Step_0),
    EVENT(lcl_Object_player_Collision_2),
    EVENT(lcl_Object_player_Collision_1),
    EVENT(lcl_Object_marble_Create_0),
    EVENT(lcl_Object_marble_Destroy_0),
    EVENT(lcl_Object_marble_Step_0),
    EVENT(lcl_Object_marble_Collision_1),
    EVENT(lcl_Object_marble_Other_0),
    EVENT(lcl_Object_enemy_Create_0),
    EVENT(lcl_Object_enemy_Destroy_0),
    EVENT(lcl_Object_enemy_Step_0),
    EVENT(lcl_Object_enemy_Collision_1),
    EVENT(lcl_Object_enemy_Draw_0),
    EVENT(lcl_Object_marbleShadow_Draw_0),
    EVENT(lcl_Object_enemyShadow_Create_0),
    EVENT(lcl_Object_enemyShadow_Destroy_0),
    EVENT(lcl_Object_enemyShadow_Step_0),
    EVENT(lcl_Object_retryButton_Create_0),
    EVENT(lcl_Object_retryButton_Step_0),
    EVENT(lcl_Object_retryButton_Mouse_0),
    EVENT(lcl_Object_retryButton_Draw_0),
    EVENT(lcl_Object_retryButton_KeyPress_32),
    EVENT(lcl_Object_retryButton_KeyPress_13),
    EVENT(lcl_Object_nextLevelButton_Create_0),
    EVENT(lcl_Object_nextLevelButton_Step_0),
    EVENT(lcl_Object_nextLevelButton_Mouse_0),
    EVENT(lcl_Object_nextLevelButton_Draw_0),
    EVENT(lcl_Object_nextLevelButton_KeyPress_32),
    EVENT(lcl_Object_nextLevelButton_KeyPress_13),
    EVENT(lcl_Object_startButton_Create_0),
    EVENT(lcl_Object_startButton_Step_0),
    EVENT(lcl_Object_startButton_Mouse_0),
    EVENT(lcl_Object_startButton_Draw_0),
    EVENT(lcl_Object_startButton_KeyPress_32),
    EVENT(lcl_Object_startButton_KeyPress_13),
    EVENT(lcl_Object_gameController_Create_0),
    EVENT(lcl_Object_gameController_Step_0),
    EVENT(lcl_Object_gameController_Draw_0),
    EVENT(lcl_Object_gameController_KeyPress_112),
    EVENT(lcl_Object_gameController_KeyPress_81),
    EVENT(lcl_Object_gameController_KeyPress_27),
    EVENT(lcl_Object_titleScreen_Create_0),
    EVENT(lcl_Object_titleScreen_Mouse_0),
};

void CompiledGame_FillDescriptor(GameDescriptor* d) {
  d->assetImage = Game_ContentImage();
  d->assetSize = Game_ContentSize();
  d->globalCount = GG_Count;
  // This is 34 because the highest slot is 33; some names share a slot, such as distToCenterX and
  // particle1 at 26.
  d->instanceSlotCount = SLOT_Count;
  // The function table has no closing null entry, so this count gives its length.
  d->compiledFunctionCount = GAME_COMPILED_FUNCTION_COUNT;
  d->variableRefs = g_GameVariableRefs;
  d->functionRefs = g_GameFunctionRefs;
  d->compiledFunctions = g_GameCompiledFunctions;
}
