/*
 * Implements the script functions named action_ plus a verb, such as action_move or
 * action_set_score. A builtin here first runs NEED, which puts 0 in the result and returns early
 * on too few arguments; it then reads its arguments, acts on self, the run globals or an engine
 * module, and overwrites the result if it has an answer. Coordinates pass through RelX and RelY
 * and many plain values through Plus, so one shared relative flag changes what later calls mean.
 * The particle actions share one lazily made system and two slot tables that turn the numbers a
 * script uses into engine indices. InitActionFunctions empties that state and registers the
 * kEntries table, so it has to run before a script calls an action.
 */
#include "Files/Function/Function_Action.h"

#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_Motion.h"

#include <cmath>

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Function/Function_String.h"
#include "Files/Function/Zarn_FunctionsM.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Motion/Motion_Planning.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Particle/Particle_Effect.h"
#include "Files/Particle/Particle_Main.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Timing.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Sound_Device.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_File.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Base/Common.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Command.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Highscore.h"
#include "Files/Run/Run_Services.h"
#include "Files/Sound/Linux/Sound_MP3.h"
#include "Files/Window/Window_Main.h"
#include "Platform/MemoryManager.h"

// Holds 0 or 1 and is written by A_SetRelative. The actions read it but do not reset it, so the
// setting carries over to later calls until action_set_relative is called again.
uint8_t Action_RelativeFlag = 0;
// Index of the particle system the actions share, or -1 for none. Code that needs a system gets it
// through ActionSystem, which makes one on demand.
int32_t Action_ParticleSystem = -1;
// Engine type index per slot, -1 for an empty slot. Zero would count as a filled slot, so the
// table is unusable until InitActionFunctions has written -1 into it.
int32_t Action_ParticleTypes[ACTION_PARTICLE_SLOTS];
// Engine emitter index per slot, -1 for empty. An index has meaning only within the system it was
// made in, which is why users of a slot also ask ParticleEmitter_Exists.
int32_t Action_Emitters[ACTION_PARTICLE_SLOTS];

// Actions answer the real 0 unless they give a result; fewer arguments than
// registered do nothing.
#define NEED(n)          \
  Result_SetReal(result, 0); \
  if (!Argument_Have(argc, args, (n))) return

namespace {
bool Relative() { return Action_RelativeFlag != 0; }
// A coordinate marked relative: offset by self's position when the flag is on.
float RelX(const ScriptValue* args, int i, CInstance* self) {
  // The sum is made in double and narrowed once. With the flag on, self->x at 100 and an argument
  // of 16 give 116; without a self the argument is taken as an absolute position.
  return float(Argument_GetNumber(args, i) + (Relative() && self ? double(self->x) : 0.0));
}
float RelY(const ScriptValue* args, int i, CInstance* self) {
  return float(Argument_GetNumber(args, i) + (Relative() && self ? double(self->y) : 0.0));
}
// Overwrites the 0 left by NEED, so a question that returns before reaching this call has answered
// no.
void Result(ScriptValue* r, bool b) { Result_SetReal(r, b ? 1 : 0); }

// Operation 1: less than, 2: greater than, anything else: equal.
bool Compare(double current, double value, int32_t op) {
  // The values are compared exactly, with no tolerance. An op of 0 and an op of 7 both test for
  // equality.
  return op == 1 ? current < value : op == 2 ? current > value : current == value;
}

// Keeps a name callable while doing nothing: the call succeeds and gives 0.
BUILTIN(A_Obsolete) { NEED(0); }
BUILTIN(A_SetRelative) {
  NEED(1);
  // Reduced to 1 or 0, so the stored flag never holds the raw argument.
  Action_RelativeFlag = Argument_GetNumberFlag(args, 0) ? 1 : 0;
}

// The value (rounded), or with the relative flag the current one plus it,
// held at the 32-bit limits as the score and lives variables are.
int32_t SetOrAdd(int32_t current, double v) {
  // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
  double n = std::nearbyint(v);
  // The addition is done in double so it cannot overflow before the clamp: 2147483647 plus 10 ends
  // as 2147483647 rather than wrapping to a negative score.
  return Value_RoundClampInt32(Relative() ? double(current) + n : n);
}

BUILTIN(A_SetScore) {
  NEED(1);
  Run_Score = SetOrAdd(Run_Score, Argument_GetNumber(args, 0));
}
BUILTIN(A_IfScore) {
  NEED(2);
  // The score is whole but the compared value is not rounded, so a score of 10 is not equal to
  // 10.5 and is less than it.
  Result(result, Compare(Run_Score, Argument_GetNumber(args, 0), Argument_GetNumberRound(args, 1)));
}
BUILTIN(A_SetLife) {
  NEED(1);
  // The old count is kept because the event below depends on the change, not on the new value
  // alone.
  int32_t old = Run_Lives;
  Run_Lives = SetOrAdd(old, Argument_GetNumber(args, 0));
  // Fires on the step from above zero to zero or below: 1 life with a relative -1 gives 0 and
  // raises the event, while setting 0 when the count is already 0 does not. Run_Lives is stored
  // first, so the event's code sees the new count and may raise it again.
  if (old > 0 && Run_Lives <= 0 && Run_Services().PerformEventAll) Run_Services().PerformEventAll(7, 6);
}
BUILTIN(A_IfLife) {
  NEED(2);
  Result(result, Compare(Run_Lives, Argument_GetNumber(args, 0), Argument_GetNumberRound(args, 1)));
}
BUILTIN(A_SetHealth) {
  NEED(1);
  // Health is neither rounded nor clamped, unlike score and lives, so fractions persist and it can
  // go below zero.
  double old = Run_Health, v = Argument_GetNumber(args, 0);
  Run_Health = Relative() ? old + v : v;
  // Same crossing rule as for lives: a drop from 5 to -3 raises the event once, and further drops
  // below zero raise nothing until health has been positive again.
  if (old > 0 && Run_Health <= 0 && Run_Services().PerformEventAll) Run_Services().PerformEventAll(7, 9);
}
BUILTIN(A_IfHealth) {
  NEED(2);
  Result(result, Compare(Run_Health, Argument_GetNumber(args, 0), Argument_GetNumberRound(args, 1)));
}

// The caption pointer owns its text, so the old one is freed before the new copy is stored.
// *caption must therefore be null or come from the same allocator. An argument that is not a
// string leaves the caption null.
void SetCaption(char** caption, const ScriptValue& v) {
  MEM_FREE(*caption);
  *caption = v.Kind() == VALUE_STRING && v.str ? String_Dup(v.str) : nullptr;
}
BUILTIN(A_SetCaption) {
  NEED(6);
  // Only a value that rounds to 1 shows the item; 0, 2 or -1 hide it. The captions are replaced
  // even for hidden items.
  Run_ShowScore = Argument_GetNumberRound(args, 0) == 1;
  SetCaption(&Run_CaptionScore, args[1]);
  Run_ShowLives = Argument_GetNumberRound(args, 2) == 1;
  SetCaption(&Run_CaptionLives, args[3]);
  Run_ShowHealth = Argument_GetNumberRound(args, 4) == 1;
  SetCaption(&Run_CaptionHealth, args[5]);
  // Set by a call that hides everything as well, so it records that the choice was made, not that
  // something is shown.
  Run_ScoreShownSet = true;
}

// Back colours by code (1 .. 16); the bar codes 3 .. 17 use codes 2 .. 16.
const uint32_t kCodeColours[17] = {0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000, 0x008080,
                                   0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
                                   0xFFFF00};
// Code 0 and codes outside the table give 0x000000, the same value as code 1, so the index never
// leaves the array.
uint32_t BackColour(int32_t code) { return code >= 1 && code <= 16 ? kCodeColours[code] : 0; }
// Turns a bar code into the three colours of the health bar. Code 0 uses three different colours,
// code 1 runs from 0x000000 through 0x808080 to 0xFFFFFF, and the other codes give one flat colour
// for all three.
void BarColours(int32_t code, uint32_t* minimum, uint32_t* middle, uint32_t* maximum) {
  if (code == 0) {
    *minimum = 0x0000FF, *middle = 0x00FFFF, *maximum = 0x00FF00;
  } else if (code == 1) {
    *minimum = 0x000000, *middle = 0x808080, *maximum = 0xFFFFFF;
  } else {
    // Bar codes sit one above the back colour codes, because code 1 is taken by the ramp: bar code
    // 3 reads entry 2, 0x808080, and 17 reads entry 16, 0xFFFF00. Code 2 and codes above 17 fall
    // back to 0.
    uint32_t c = code >= 3 && code <= 17 ? kCodeColours[code - 1] : 0;
    *minimum = *middle = *maximum = c;
  }
}
BUILTIN(A_DrawHealth) {
  NEED(6);
  uint32_t minimum, middle, maximum;
  BarColours(Argument_GetNumberRound(args, 5), &minimum, &middle, &maximum);
  // Argument 4 is used twice: as the code of the back colour and, further on, as a flag. Code 0
  // thus clears the flag, while code 1 passes the same 0x000000 with the flag set.
  GR_DrawHealthbar(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self),
                   float(Run_Health), BackColour(Argument_GetNumberRound(args, 4)), minimum, middle, maximum, 0,
                   Argument_GetNumberFlag(args, 4), true);
}
BUILTIN(A_HighscoreClear) {
  NEED(0);
  Score_Clear();
}

BUILTIN(A_CdPlay) {
  NEED(2);
  CDAudio_Play(Argument_GetNumberRound(args, 0), Argument_GetNumberRound(args, 1));
}
BUILTIN(A_CdStop) { NEED(0); CDAudio_Stop(); }
BUILTIN(A_CdPause) { NEED(0); CDAudio_Pause(); }
BUILTIN(A_CdResume) { NEED(0); CDAudio_Resume(); }
BUILTIN(A_CdPresent) {
  NEED(0);
  Result(result, CDAudio_IsPresent());
}
BUILTIN(A_CdPlaying) {
  NEED(0);
  Result(result, CDAudio_IsPlaying());
}

BUILTIN(A_SetCursor) {
  NEED(2);
  // The sprite is stored whatever the flag says, so a custom cursor sprite can be combined with a
  // hidden window cursor.
  Run_CursorSprite = Argument_GetNumberRound(args, 0);
  bool show = Argument_GetNumberFlag(args, 1);
  g_Option_ShowCursor = show;
  Window_SetCursor(show ? 0 : -1);
}
BUILTIN(A_Fullscreen) {
  NEED(1);
  int32_t mode = Argument_GetNumberRound(args, 0);
  // Mode 1 leaves fullscreen, mode 2 enters it, and other values switch to the opposite of the
  // current state.
  Window_SetFullscreen(mode == 1 ? false : mode == 2 ? true : !Window_GetFullscreen());
}

BUILTIN(A_DrawRectangle) {
  NEED(5);
  // Both corners go through RelX and RelY, so the relative flag shifts the whole shape by self's
  // position and keeps its size. The other two-point drawing actions rely on the same thing.
  GR_DrawRectangle(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self),
                   Argument_GetNumberFlag(args, 4));
}
BUILTIN(A_DrawGradientHor) {
  NEED(6);
  uint32_t c1 = Argument_GetNumberColour(args, 4), c2 = Argument_GetNumberColour(args, 5);
  // The corner order c1, c2, c2, c1 pairs the first corner with the fourth. A_DrawGradientVert
  // passes c1, c1, c2, c2 instead, and that order is the whole difference between the two actions.
  GR_DrawRectangleColour(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self), c1, c2,
                         c2, c1, false);
}
BUILTIN(A_DrawGradientVert) {
  NEED(6);
  uint32_t c1 = Argument_GetNumberColour(args, 4), c2 = Argument_GetNumberColour(args, 5);
  GR_DrawRectangleColour(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self), c1, c1,
                         c2, c2, false);
}
BUILTIN(A_DrawEllipse) {
  NEED(5);
  GR_DrawEllipse(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self),
                 Argument_GetNumberFlag(args, 4));
}
BUILTIN(A_DrawEllipseGradient) {
  NEED(6);
  GR_DrawEllipseColour(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self),
                       Argument_GetNumberColour(args, 4), Argument_GetNumberColour(args, 5), false);
}
BUILTIN(A_DrawLine) {
  NEED(4);
  GR_DrawLine(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self));
}
BUILTIN(A_DrawArrow) {
  NEED(5);
  GR_DrawArrow(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self),
               float(Argument_GetNumber(args, 4)));
}
BUILTIN(A_Colour) {
  NEED(1);
  GR_SetColour(Argument_GetNumberColour(args, 0));
}

// --- Motion, sprite and timeline values of self (nothing without a self)

// A value marked (+rel): added to the current one when relative.
double Plus(double current, double v) { return Relative() ? current + v : v; }

BUILTIN(A_SetHSpeed) {
  NEED(1);
  // Written through the setter rather than to the field, as is vspeed; gravity and friction below
  // are assigned directly.
  if (self) self->SetHSpeed(float(Plus(self->hspeed, float(Argument_GetNumber(args, 0)))));
}
BUILTIN(A_SetVSpeed) {
  NEED(1);
  if (self) self->SetVSpeed(float(Plus(self->vspeed, float(Argument_GetNumber(args, 0)))));
}
BUILTIN(A_ReverseX) {
  NEED(0);
  // A plain sign change that ignores the relative flag.
  if (self) self->SetHSpeed(-self->hspeed);
}
BUILTIN(A_ReverseY) {
  NEED(0);
  if (self) self->SetVSpeed(-self->vspeed);
}
BUILTIN(A_SetGravity) {
  NEED(2);
  if (!self) return;
  // Direction and strength are both added when relative. A direction of 270 with a relative 180 is
  // stored as 450, since nothing here wraps it.
  self->gravity_direction = float(Plus(self->gravity_direction, Argument_GetNumber(args, 0)));
  self->gravity = float(Plus(self->gravity, Argument_GetNumber(args, 1)));
}
BUILTIN(A_SetFriction) {
  NEED(1);
  if (self) self->friction = float(Plus(self->friction, Argument_GetNumber(args, 0)));
}
BUILTIN(A_SpriteTransform) {
  NEED(4);
  if (!self) return;
  // Mirror code 1 negates the x scale, 2 the y scale and 3 both. The number is compared unrounded,
  // so 1.2 mirrors nothing. A scale of 2 with code 1 becomes -2, and a scale already given as
  // negative is turned positive by its mirror.
  double mirror = Argument_GetNumber(args, 3);
  float xs = float(Argument_GetNumber(args, 0)), ys = float(Argument_GetNumber(args, 1));
  // Through the setters: the box follows the new scale and angle.
  self->SetImageXScale(mirror == 1 || mirror == 3 ? -xs : xs);
  self->SetImageYScale(mirror == 2 || mirror == 3 ? -ys : ys);
  self->SetImageAngle(float(Argument_GetNumber(args, 2)));
}
BUILTIN(A_SpriteColour) {
  NEED(2);
  if (!self) return;
  // Blend and alpha replace the current values even when the relative flag is on.
  self->image_blend = Argument_GetNumberColour(args, 0);
  self->image_alpha = float(Argument_GetNumber(args, 1));
}
BUILTIN(A_SetAlarm) {
  NEED(2);
  // The step count comes first in the arguments and the alarm index second.
  int32_t index = Argument_GetNumberRound(args, 1), steps = Argument_GetNumberRound(args, 0);
  // The index comes straight from a script, so it is checked before it reaches the alarm array; a
  // bad one is ignored without an error.
  if (!self || index < 0 || index >= INSTANCE_ALARM_COUNT) return;
  int32_t& alarm = self->alarm[index];
  // Relative adds only to an alarm that is not negative: 10 plus 5 gives 15, but an alarm at -1
  // becomes 5, not 4. The sum is made unsigned so that an overflow wraps instead of being
  // undefined.
  alarm = Relative() && alarm >= 0 ? int32_t(uint32_t(steps) + uint32_t(alarm)) : steps;
}
BUILTIN(A_SetTimeline) {
  NEED(2);
  if (!self) return;
  // Assigns index and position and starts the timeline at once; speed and loop keep their earlier
  // values. The relative flag plays no part here.
  self->timeline_index = Argument_GetNumberRound(args, 0);
  self->timeline_position = float(Argument_GetNumberRound(args, 1));
  self->timeline_running = true;
}
BUILTIN(A_SetTimelinePosition) {
  NEED(1);
  // The argument is rounded before the addition, but the current position keeps its fraction: 2.5
  // with a relative 1.4 gives 3.5.
  if (self) self->timeline_position = float(Plus(self->timeline_position, double(Argument_GetNumberRound(args, 0))));
}
BUILTIN(A_SetTimelineSpeed) {
  NEED(1);
  if (self) self->timeline_speed = float(Plus(self->timeline_speed, Argument_GetNumber(args, 0)));
}
BUILTIN(A_TimelineSet) {
  NEED(4);
  if (!self) return;
  self->timeline_index = Argument_GetNumberRound(args, 0);
  self->timeline_position = float(Argument_GetNumberRound(args, 1));
  // The sense is inverted: 0 starts the timeline and other values leave it paused. The loop
  // argument on the next line is the usual way round, with 1 meaning on.
  self->timeline_running = Argument_GetNumberRound(args, 2) == 0;
  self->timeline_loop = Argument_GetNumberRound(args, 3) == 1;
}
BUILTIN(A_TimelineStart) {
  NEED(0);
  if (self) self->timeline_running = true;
}
BUILTIN(A_TimelinePause) {
  NEED(0);
  if (self) self->timeline_running = false;
}
BUILTIN(A_TimelineStop) {
  NEED(0);
  if (!self) return;
  // Stopping rewinds, which is what sets it apart from A_TimelinePause: a later A_TimelineStart
  // begins at 0 after a stop but continues from the kept position after a pause.
  self->timeline_position = 0;
  self->timeline_running = false;
}
BUILTIN(A_EndGame) {
  NEED(0);
  Command_GameEnd();
}
BUILTIN(A_RestartGame) {
  NEED(0);
  Command_GameRestart();
}

BUILTIN(A_Inherited) {
  NEED(0);
  PerformEvent_Inherited(self, other);
}

// --- Questions

BUILTIN(A_If) {
  NEED(1);
  // Hands back the argument with its own kind, not reduced to 1 or 0 as the other questions do
  // through Result.
  Result_Copy(result, &args[0]);
}
BUILTIN(A_IfDice) {
  NEED(1);
  double sides = Argument_GetNumber(args, 0);
  // Written as a negation so that NaN is caught along with 1 and below. Such a die answers yes
  // without drawing a random number.
  if (!(sides > 1)) {
    Result(result, true);
    return;
  }
  // Works in thousandths so a die can have a fractional number of sides: 2.5 sides give a range of
  // 2500, and draws up to 1000 pass, about 40 percent of them.
  double range = std::nearbyint(sides * 1000);
  // Capped while still a double, because converting a larger value to int32_t would be undefined.
  int32_t n = range > 2147483647.0 ? 2147483647 : int32_t(range);
  Result(result, Random_Int(n) <= 1000);
}
BUILTIN(A_IfMouse) {
  NEED(1);
  int32_t button = Argument_GetNumberRound(args, 0);
  // For buttons 1 to 3 a release counts as well as a held button. Other values ask the opposite
  // question: whether no button is reported.
  if (button >= 1 && button <= 3)
    Result(result, IO_MouseDown(button, 0) || IO_MouseReleased(button, 0));
  else
    Result(result, IO_GetMouseButton(0) == 0);
}
BUILTIN(A_IfAligned) {
  NEED(2);
  // Without a self the 0 from NEED stands, so the question is answered no.
  if (!self) return;
  // Distance to the nearest grid line, with 0.001 of slack for float positions. For size 32,
  // 64.0005 is 0.0005 away from 64 and counts as aligned, while 70 is 6 away and does not. A size
  // that is zero, negative or NaN switches the test off for that axis and avoids the division.
  auto aligned = [](double c, double size) {
    return !(size > 0) || std::fabs(c - std::nearbyint(c / size) * size) < 0.001;
  };
  Result(result, aligned(self->x, Argument_GetNumber(args, 0)) && aligned(self->y, Argument_GetNumber(args, 1)));
}

// --- Built-ins an action shares with scripts


const char* Text(const ScriptValue& v) { return v.Kind() == VALUE_STRING ? v.str : nullptr; }

// --- Motion

BUILTIN(A_SetSprite) {
  NEED(2);
  if (!self) return;
  Command_InstanceSetSprite(self, Argument_GetNumberRound(args, 0));
  float scale = float(Argument_GetNumber(args, 1));
  // A scale of zero or less changes the sprite alone and leaves both scales as they were.
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}

// Keypad cells from the bottom row up; cell 4 stops.
const float kCellDirections[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
// Picks one of the marked cells of a nine-character string at random and moves self that way. The
// string's position is the cell number, so "100000001" chooses between cell 0, direction 225, and
// cell 8, direction 45.
BUILTIN(A_Move) {
  NEED(2);
  const char* cells = Text(args[0]);
  // The length has to be exactly 9 because the random draw below indexes the string with no
  // further check.
  if (!cells || std::strlen(cells) != 9) {
    Error_Report("Wrong argument to action_move().", false);
    return;
  }
  // A string without a '1' must leave here, since the draw loop below would never end on it.
  if (!self || !std::strchr(cells, '1')) return;
  self->SetSpeed(float(Plus(self->speed, Argument_GetNumber(args, 1))));
  uint32_t cell;
  // Draws again until a marked cell comes up, which gives the marked cells equal chances however
  // many there are.
  do cell = Random_Int(9);
  while (cells[cell] != '1');
  self->SetDirection(kCellDirections[cell]);
  // Cell 4 has the table direction 0, which is only a filler; the speed set above is cancelled
  // here.
  if (cell == 4) self->SetSpeed(0);
}
BUILTIN(A_SetMotion) {
  NEED(2);
  if (!self) return;
  float dir = float(Argument_GetNumber(args, 0)), speed = float(Argument_GetNumber(args, 1));
  // A relative motion is handed to AddMotion as a direction and speed pair. Using Plus on the two
  // values separately would be wrong: adding speed 3 at 180 to speed 3 at 0 would give speed 6.
  if (Relative()) {
    self->AddMotion(dir, speed);
  } else {
    self->SetDirection(dir);
    self->SetSpeed(speed);
  }
}
BUILTIN(A_MovePoint) {
  NEED(3);
  Command_MoveTowardsPoint(self, RelX(args, 0, self), RelY(args, 1, self), float(Argument_GetNumber(args, 2)));
}
BUILTIN(A_MoveTo) {
  NEED(2);
  if (self) self->SetPosition(RelX(args, 0, self), RelY(args, 1, self));
}
BUILTIN(A_MoveStart) {
  NEED(0);
  if (self) self->SetPosition(self->xstart, self->ystart);
}
BUILTIN(A_MoveRandom) {
  NEED(2);
  // Delegates to the script function's own code, so the action and the function behave alike. The
  // relative flag is not consulted here.
  MotionBuiltin::F_MoveRandom(result, self, other, 2, args);
}
BUILTIN(A_Snap) {
  NEED(2);
  Command_MoveSnap(self, float(Argument_GetNumber(args, 0)), float(Argument_GetNumber(args, 1)));
}
BUILTIN(A_Wrap) {
  NEED(1);
  int32_t mode = Argument_GetNumberRound(args, 0);
  // Mode 0 sets the first flag, mode 1 the second and mode 2 both. Other modes behave like 0.
  Command_MoveWrap(self, mode != 1, mode == 1 || mode == 2);
}
BUILTIN(A_MoveContact) {
  NEED(3);
  if (self)
    Command_MoveContact(self, float(Argument_GetNumber(args, 0)), float(Argument_GetNumber(args, 1)),
                        Argument_GetNumberFlag(args, 2));
}
BUILTIN(A_Bounce) {
  NEED(2);
  if (self) Command_MoveBounce(self, Argument_GetNumberFlag(args, 0), Argument_GetNumber(args, 1) == 1);
}
BUILTIN(A_Path) {
  NEED(4);
  MotionBuiltin::F_PathStart(result, self, other, 4, args);
}
BUILTIN(A_PathEnd) {
  NEED(0);
  // There is no separate call for ending a path; starting path -1 serves for that.
  if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}
BUILTIN(A_PathPosition) {
  NEED(1);
  if (self) self->SetPathPosition(float(Plus(self->path_position, Argument_GetNumber(args, 0))));
}
BUILTIN(A_PathSpeed) {
  NEED(1);
  if (self) self->SetPathSpeed(float(Plus(self->path_speed, Argument_GetNumber(args, 0))));
}
BUILTIN(A_LinearStep) {
  NEED(4);
  if (!self) return;
  // With the relative flag on, the goal is worked out from self's current position at each call,
  // so a repeated step keeps its goal at a fixed offset instead of arriving.
  Result(result, Command_MpLinearStep(self, RelX(args, 0, self), RelY(args, 1, self),
                                      float(Argument_GetNumber(args, 2)), TARGET_ALL, Argument_GetNumberFlag(args, 3)));
}
BUILTIN(A_PotentialStep) {
  NEED(4);
  if (!self) return;
  Result(result,
         Command_MpPotentialStep(self, RelX(args, 0, self), RelY(args, 1, self), float(Argument_GetNumber(args, 2)),
                                 TARGET_ALL, Argument_GetNumberFlag(args, 3)));
}

// --- Instances

// A new instance with its Create event; a moving one gets its speed and then
// its direction first.
void CreateAt(int32_t object, float x, float y, bool moving, float speed, float direction) {
  // The object is checked before the room, so a bad index is reported even when there is no
  // current room; a missing room alone is passed over silently.
  if (!Object_Exists(object)) {
    char message[256];
    snprintf(message, sizeof message, "Creating instance for non-existing object: %d", int(object));
    Error_Report(message, false);
    return;
  }
  if (Run_CurrentRoom == nullptr) return;
  CInstance* inst = Run_CurrentRoom->CreateInstance(x, y, object);
  // The motion is set before the Create event so that the event's code can read it and override
  // it.
  if (moving) {
    inst->SetSpeed(speed);
    inst->SetDirection(direction);
  }
  PerformEvent_Instance(inst, inst, EV_CREATE, 0);
  // Marked after the event has run, so code inside the Create event still finds the flag as
  // CreateInstance left it.
  inst->created = true;
}
BUILTIN(A_KillObject) {
  NEED(0);
  Command_InstanceDestroy(self);
}
BUILTIN(A_CreateObject) {
  NEED(3);
  // Object indices are truncated in the creating and changing actions, whereas sprite, sound and
  // room indices are rounded: 3.7 names object 3 here but would name sprite 4.
  CreateAt(Argument_GetNumberTrunc(args, 0), RelX(args, 1, self), RelY(args, 2, self), false, 0, 0);
}
BUILTIN(A_CreateObjectMotion) {
  NEED(5);
  CreateAt(Argument_GetNumberTrunc(args, 0), RelX(args, 1, self), RelY(args, 2, self), true,
           float(Argument_GetNumber(args, 3)), float(Argument_GetNumber(args, 4)));
}
BUILTIN(A_CreateObjectRandom) {
  NEED(6);
  int32_t objects[4];
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    objects[i] = Argument_GetNumberTrunc(args, i);
    // At least one of the four must exist, otherwise the draw loop below would not end. Unused
    // choices can therefore be filled with an index such as -1.
    any |= Object_Exists(objects[i]);
  }
  if (!any) return;
  uint32_t pick;
  // Missing objects are redrawn, and a repeated object gains weight: the list 3, 3, 5, -1 gives
  // object 3 two chances in three, if 3 and 5 exist.
  do pick = Random_Int(4);
  while (!Object_Exists(objects[pick]));
  CreateAt(objects[pick], RelX(args, 4, self), RelY(args, 5, self), false, 0, 0);
}
BUILTIN(A_ChangeObject) {
  NEED(2);
  Command_InstanceChange(self, Argument_GetNumberTrunc(args, 0), Argument_GetNumberFlag(args, 1));
}
BUILTIN(A_KillPosition) {
  NEED(2);
  Command_PositionDestroy(RelX(args, 0, self), RelY(args, 1, self));
}
BUILTIN(A_SpriteSet) {
  NEED(3);
  if (!self) return;
  Command_InstanceSetSprite(self, Argument_GetNumberRound(args, 0));
  double subimage = Argument_GetNumber(args, 1);
  // A negative subimage keeps the current frame. The image speed below is set in either case.
  if (subimage >= 0) self->image_index = float(subimage);
  self->image_speed = float(Argument_GetNumber(args, 2));
}

// --- Sounds: the audio engine or the older interface, as the game chose

CSound* LegacySound(const ScriptValue* args, const char* missing) {
  // A null message makes the lookup silent, which A_IfSound uses because asking about a missing
  // sound is not an error. The caller must still handle a null result.
  CSound* s = Sound_Get(Argument_GetNumberRound(args, 0));
  if (!s && missing) Error_Report(missing, false);
  return s;
}
BUILTIN(A_Sound) {
  NEED(2);
  // The option decides which interface receives the index. On the older path the sound must exist,
  // or an error is reported and nothing plays; the newer path hands the index on without a check
  // here.
  if (g_Option_NewAudio) {
    Audio_PlaySimpleSound(Argument_GetNumberRound(args, 0), 1, Argument_GetNumberFlag(args, 1) ? 1 : 0);
  } else if (CSound* s = LegacySound(args, "Trying to play non-existing sound.")) {
    SoundSlot_Play(s->fileName, s->GetHandle(), Argument_GetNumberFlag(args, 1), s->folder);
  }
}
BUILTIN(A_EndSound) {
  NEED(1);
  if (g_Option_NewAudio) {
    Audio_StopSound(Argument_GetNumberRound(args, 0));
  } else if (CSound* s = LegacySound(args, "Trying to stop non-existing sound.")) {
    SoundSlot_Stop(s->fileName, s->GetHandle());
  }
}
BUILTIN(A_IfSound) {
  NEED(1);
  if (g_Option_NewAudio) {
    Result(result, Audio_IsPlaying(Argument_GetNumberRound(args, 0)));
  } else {
    CSound* s = LegacySound(args, nullptr);
    // The null test comes first, so a missing sound is answered as not playing.
    Result(result, s && SoundSlot_IsPlaying(s->fileName, s->GetHandle()));
  }
}

// --- Resources replaced from files

// The name maps to the save area first, then the game folder.
bool MappedFileExists(const char* name) {
  return name != nullptr && LoadSave_FileExists(name);
}
// Reports and answers false when the resource or its file is missing.
bool ReplaceChecks(bool exists, const char* name) {
  // The resource is checked before the file, so if both are missing only the resource is reported.
  if (!exists) {
    Error_Report("Trying to replace non-existing resource.", false);
    return false;
  }
  // Text gives null for an argument that is not a string, so a number passed as the name ends up
  // as a missing file too.
  if (!MappedFileExists(name)) {
    Error_Report("File does not exist.", false);
    return false;
  }
  return true;
}
BUILTIN(A_ReplaceSprite) {
  NEED(3);
  int32_t index = Argument_GetNumberRound(args, 0);
  const char* name = Text(args[1]);
  // Has to pass before Sprite_Get, whose result is read without a null test.
  if (!ReplaceChecks(Sprite_Exists(index), name)) return;
  const CSprite* s = Sprite_Get(index);
  // The call supplies the file and the number from argument 2; the origin and the other settings
  // are taken over from the sprite being replaced.
  Sprite_Replace(index, name, Argument_GetNumberRound(args, 2), s->precise, s->transparent, s->smooth, s->preload,
                 s->xOrigin, s->yOrigin);
}
BUILTIN(A_ReplaceSound) {
  NEED(2);
  int32_t index = Argument_GetNumberRound(args, 0);
  const char* name = Text(args[1]);
  if (!ReplaceChecks(Sound_Exists(index), name)) return;
  char path[1024];
  // The sound is given the resolved path, while the sprite and background actions pass the name on
  // as the script wrote it. Kind and preload come from the old sound.
  LoadSave_FindFile(path, sizeof path, name);
  const CSound* s = Sound_Get(index);
  Sound_Replace(index, path, s->kind, s->preload != 0);
}
BUILTIN(A_ReplaceBackground) {
  NEED(2);
  int32_t index = Argument_GetNumberRound(args, 0);
  const char* name = Text(args[1]);
  if (!ReplaceChecks(Background_Exists(index), name)) return;
  const CBackground* b = Background_Get(index);
  Background_Replace(index, name, b->GetTransparent(), b->GetSmooth(), b->GetPreload());
}

// --- Rooms and game (the transition arguments are not used)

BUILTIN(A_AnotherRoom) {
  NEED(1);
  Command_RoomGoto(Argument_GetNumberRound(args, 0));
}
BUILTIN(A_CurrentRoom) { NEED(0); Command_RoomRestart(); }
BUILTIN(A_PreviousRoom) { NEED(0); Command_RoomGotoPrevious(); }
BUILTIN(A_NextRoom) { NEED(0); Command_RoomGotoNext(); }
BUILTIN(A_IfPreviousRoom) {
  NEED(0);
  Result(result, Run_CurrentRoomIndex != Room_First());
}
BUILTIN(A_IfNextRoom) {
  NEED(0);
  Result(result, Run_CurrentRoomIndex != Room_Last());
}
BUILTIN(A_Sleep) {
  NEED(2);
  // Presents a full frame before the wait, so what is on screen during the sleep is current. The
  // order matters: draw, end the frame to show it, then start a new one for the drawing that
  // follows. A hook that is not set is skipped.
  if (Argument_GetNumberFlag(args, 1)) {
    SRunServices& s = Run_Services();
    if (s.DrawRoom) s.DrawRoom();
    if (s.EndFrame) s.EndFrame(true);
    if (s.StartFrame) s.StartFrame();
  }
  // Milliseconds to microseconds, held to three seconds: 5000 becomes 5000000 and then 3000000.
  // The limit is tested in double, so a huge argument never reaches the integer conversion, and
  // zero, negative or NaN does not sleep.
  double us = std::nearbyint(Argument_GetNumber(args, 0) * 1000.0);
  if (us > 0) Timing_Sleep(us < 3000000.0 ? int64_t(us) : int64_t(3000000));
}
BUILTIN(A_SaveGame) {
  NEED(1);
  // An argument that is not a string is ignored without an error, here and in A_LoadGame.
  if (const char* name = Text(args[0])) Game_Save(name);
}
BUILTIN(A_LoadGame) {
  NEED(1);
  if (const char* name = Text(args[0])) Game_Load(name);
}

// --- Information

BUILTIN(A_Message) {
  NEED(1);
  if (args[0].Kind() == VALUE_STRING) {
    InteractionBuiltin::F_ShowMessage(result, self, other, 1, args);
  } else {
    // The action shows a number in exponent form (3 as 3.000000e+00), where
    // show_message writes whole numbers plainly.
    char text[64];
    std::snprintf(text, sizeof text, "%e", Argument_GetNumber(args, 0));
    // A temporary value that owns its string, so it must be freed once the message has returned.
    ScriptValue shown = {};
    Value_SetString(&shown, text);
    InteractionBuiltin::F_ShowMessage(result, self, other, 1, &shown);
    Value_Free(&shown);
  }
  // Replaces whatever F_ShowMessage stored, so the action answers 1 for text and numbers alike.
  Result_SetReal(result, 1);
}
BUILTIN(A_ShowInfo) {
  NEED(0);
  IO_Clear();
}
// Videos cannot be shown here; the input is cleared as after one.
BUILTIN(A_ShowVideo) {
  NEED(3);
  IO_Clear();
}
BUILTIN(A_Webpage) {
  NEED(1);
  const char* address = Text(args[0]);
  if (!address) return;
  if (!Platform_ShellOpen(address, "action_webpage")) Error_Report("Failed to open the webpage.", false);
}
BUILTIN(A_Snapshot) {
  NEED(1);
  GraphicsBuiltin::F_ScreenSave(result, self, other, 1, args);
  // F_ScreenSave shares the result slot; the action itself answers 0.
  Result_SetReal(result, 0);
}
BUILTIN(A_Effect) {
  NEED(6);
  // Argument 5 is tested against 0.5 and the sense is inverted: 0 passes true and 1 passes false.
  Effect_Create(Argument_GetNumber(args, 5) < 0.5, Argument_GetNumberRound(args, 0), RelX(args, 1, self),
                RelY(args, 2, self), Argument_GetNumberRound(args, 3), Argument_GetNumberColour(args, 4));
}

// --- Questions and scripts

BUILTIN(A_IfEmpty) {
  NEED(3);
  if (!self) return;
  float x = RelX(args, 0, self), y = RelY(args, 1, self);
  // Mode 0 asks Command_PlaceFree and other modes ask Command_PlaceEmpty. The place is only
  // tested; self is not moved by this code.
  Result(result,
         Argument_GetNumberRound(args, 2) == 0 ? Command_PlaceFree(self, x, y) : Command_PlaceEmpty(self, x, y));
}
BUILTIN(A_IfCollision) {
  NEED(3);
  if (!self) return;
  float x = RelX(args, 0, self), y = RelY(args, 1, self);
  // The negation of A_IfEmpty for the same arguments. Without a self the two are not opposites,
  // since both then leave 0.
  Result(result,
         !(Argument_GetNumberRound(args, 2) == 0 ? Command_PlaceFree(self, x, y) : Command_PlaceEmpty(self, x, y)));
}
BUILTIN(A_IfNumber) {
  NEED(3);
  Result(result, Compare(Command_InstanceNumber(Argument_GetNumberRound(args, 0)), Argument_GetNumber(args, 1),
                         Argument_GetNumberRound(args, 2)));
}
BUILTIN(A_IfObject) {
  NEED(3);
  if (!self) return;
  Result(result,
         Command_PlaceMeeting(self, Argument_GetNumberRound(args, 0), RelX(args, 1, self), RelY(args, 2, self)));
}
BUILTIN(A_IfQuestion) {
  NEED(1);
  InteractionBuiltin::F_ShowQuestion(result, self, other, 1, args);
}
BUILTIN(A_ExecuteScript) {
  NEED(6);
  // The script gets its own copies of arguments 1 to 5, so args stays untouched whatever the
  // script does with its parameters. They are freed only after the script has returned.
  ScriptValue copies[5];
  for (int i = 0; i < 5; ++i) {
    // Gives the stack slot a valid value first, so Value_Copy does not meet uninitialised memory
    // as its destination.
    Value_SetReal(&copies[i], 0);
    Value_Copy(&copies[i], &args[1 + i]);
  }
  Script_Execute(Argument_GetNumberRound(args, 0), self, other, 5, result, copies);
  for (ScriptValue& v : copies) Value_Free(&v);
}
// Operation 1: a < b, 2: a > b, 3: a <= b, 4: a >= b, anything else: equal.
BUILTIN(A_IfVariable) {
  NEED(3);
  const ScriptValue &a = args[0], &b = args[1];
  bool aText = a.Kind() == VALUE_STRING, bText = b.Kind() == VALUE_STRING;
  // A string against a number is an error whatever the operation, and the answer stays 0.
  if (aText != bText) {
    Error_Report("Cannot compare arguments.", false);
    return;
  }
  double d;
  if (aText) {
    // Null text counts as empty. The order is by byte, so "Z" comes before "a" and "10" before
    // "9".
    int c = std::strcmp(a.str ? a.str : "", b.str ? b.str : "");  // bytewise, as unsigned characters
    d = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    // A handle is read as its address, as every comparison reads it.
    auto number = [](const ScriptValue& v, double n) { return v.Kind() == VALUE_PTR ? double(Value_PointerNumber(&v)) : n; };
    // Both kinds are reduced to the sign of d, which lets one switch serve text and numbers: 3
    // against 5 gives -2, so operations 1 and 3 answer yes.
    d = number(a, Argument_GetNumber(args, 0)) - number(b, Argument_GetNumber(args, 1));
  }
  switch (Argument_GetNumberRound(args, 2)) {
    case 1: Result(result, d < 0); break;
    case 2: Result(result, d > 0); break;
    case 3: Result(result, d <= 0); break;
    case 4: Result(result, d >= 0); break;
    default: Result(result, d == 0); break;
  }
}

// --- Drawing

void DrawText(float x, float y, const ScriptValue& v) {
  // A string is drawn straight from the value. Other kinds need a converted copy, which this
  // function owns and frees after drawing.
  if (v.Kind() == VALUE_STRING) {
    GR_Text_Draw(x, y, v.str ? v.str : "", -1, -1);
    return;
  }
  char* text = Value_ToString(&v);
  GR_Text_Draw(x, y, text ? text : "", -1, -1);
  MEM_FREE(text);
}
BUILTIN(A_DrawVariable) {
  NEED(3);
  DrawText(RelX(args, 1, self), RelY(args, 2, self), args[0]);
}
void DrawCounter(ScriptValue* args, CInstance* self, int32_t value) {
  // Caption and number are joined in a fixed buffer, so "Score: " and 50 become "Score: 50". An
  // overlong caption is cut and can push the number out. A caption that is not a string leaves the
  // number alone.
  char text[1024];
  const char* caption = Text(args[2]);
  snprintf(text, sizeof text, "%s%d", caption ? caption : "", int(value));
  GR_Text_Draw(RelX(args, 0, self), RelY(args, 1, self), text, -1, -1);
}
BUILTIN(A_DrawScore) {
  NEED(3);
  DrawCounter(args, self, Run_Score);
}
BUILTIN(A_DrawLife) {
  NEED(3);
  DrawCounter(args, self, Run_Lives);
}
BUILTIN(A_HighscoreShow) {
  NEED(0);
  // The registered arguments are not read. The table goes in a 200 by 200 box at the room's
  // centre, so a 640 by 480 room gives 220, 140 to 420, 340. Without a room there is no centre and
  // nothing is drawn.
  if (Run_CurrentRoom == nullptr) return;
  int32_t cx = Run_CurrentRoom->width / 2, cy = Run_CurrentRoom->height / 2;
  ScriptValue box[4];
  Value_SetReal(&box[0], cx - 100);
  Value_SetReal(&box[1], cy - 100);
  Value_SetReal(&box[2], cx + 100);
  Value_SetReal(&box[3], cy + 100);
  InteractionBuiltin::F_DrawHighscore(result, self, other, 4, box);
  Result_SetReal(result, 0);
}
BUILTIN(A_DrawLifeImages) {
  NEED(3);
  int32_t index = Argument_GetNumberRound(args, 2);
  CSprite* sp = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
  // A missing sprite is passed over quietly, whereas A_DrawSprite reports an error.
  if (!sp) return;
  float x = RelX(args, 0, self), y = RelY(args, 1, self);
  // A life count far beyond any screen draws no more than fits a few screens.
  int32_t n = Run_Lives < 10000 ? Run_Lives : 10000;
  // Images are set side by side at the sprite's width: three lives at x 10 with a width of 16 land
  // at 10, 26 and 42. Zero or negative lives draw nothing.
  for (int32_t i = 0; i < n; ++i) sp->Draw(0, x + float(i) * float(sp->width), y, 1, 1, 0, 0xFFFFFF, 1);
}
BUILTIN(A_DrawSprite) {
  NEED(4);
  int32_t index = Argument_GetNumberRound(args, 0);
  CSprite* sp = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
  if (!sp) {
    Error_Report("Trying to draw a non-existing sprite.", false);
    return;
  }
  double subimage = Argument_GetNumber(args, 3);
  // A negative subimage means the frame self is showing, or 0 without a self.
  if (subimage < 0) subimage = self ? self->image_index : 0;
  // Floored before the frame lookup, so 2.9 shows frame 2. Scale, angle, blend and alpha are fixed
  // values; self's own are not applied.
  sp->Draw(sp->FrameNumber(std::floor(subimage)), RelX(args, 1, self), RelY(args, 2, self), 1, 1, 0, 0xFFFFFF, 1);
}
BUILTIN(A_DrawBackground) {
  NEED(4);
  int32_t index = Argument_GetNumberRound(args, 0);
  CBackground* bg = Background_Exists(index) ? Background_Get(index) : nullptr;
  if (!bg) {
    Error_Report("Trying to draw a non-existing background.", false);
    return;
  }
  // Without a room the area is 0 by 0.
  float w = Run_CurrentRoom ? float(Run_CurrentRoom->width) : 0,
        h = Run_CurrentRoom ? float(Run_CurrentRoom->height) : 0;
  bool tiled = Argument_GetNumberFlag(args, 3);
  bg->DrawTiled(RelX(args, 1, self), RelY(args, 2, self), 1, 1, tiled, tiled, 0, 0, w, h, 0xFFFFFF, 1);
}
BUILTIN(A_DrawText) {
  NEED(3);
  DrawText(RelX(args, 1, self), RelY(args, 2, self), args[0]);
}
BUILTIN(A_DrawTextTransformed) {
  NEED(6);
  // Set only for text converted here. A string argument is borrowed from args and must not be
  // freed, which is why owned and text are kept apart.
  char* owned = args[0].Kind() == VALUE_STRING ? nullptr : Value_ToString(&args[0]);
  const char* text = owned ? owned : args[0].Kind() == VALUE_STRING && args[0].str ? args[0].str : "";
  GR_Text_DrawTransformed(RelX(args, 1, self), RelY(args, 2, self), text, -1, -1, float(Argument_GetNumber(args, 3)),
                          float(Argument_GetNumber(args, 4)), float(Argument_GetNumber(args, 5)));
  MEM_FREE(owned);
}
BUILTIN(A_Font) {
  NEED(2);
  // Changes the text state that later drawing uses, so the font and alignment outlast this action.
  GR_Text_SetFont(Argument_GetNumberRound(args, 0));
  GR_Text_SetHAlign(Argument_GetNumberRound(args, 1));
}

// --- The private particle system of the actions

int32_t ActionSystem() {
  // Also replaces a system that has been destroyed elsewhere. Emitter slots filled under the old
  // system are not cleared here; their users find out through ParticleEmitter_Exists.
  if (!ParticleSystem_Exists(Action_ParticleSystem)) Action_ParticleSystem = ParticleSystem_Create();
  return Action_ParticleSystem;
}
// The engine type of slot t, made when the slot is empty; -1 outside 0 .. 15.
int32_t TypeSlot(int32_t t) {
  if (t < 0 || t >= ACTION_PARTICLE_SLOTS) return -1;
  ActionSystem();
  // The second test covers a slot whose type has been destroyed since: the slot is given a fresh
  // type instead of a dead index.
  if (Action_ParticleTypes[t] < 0 || !ParticleType_Exists(Action_ParticleTypes[t]))
    Action_ParticleTypes[t] = ParticleType_Create();
  return Action_ParticleTypes[t];
}
// The engine type a slot names without making one; -1 for an empty slot.
int32_t TypeOfSlot(int32_t t) { return t >= 0 && t < ACTION_PARTICLE_SLOTS ? Action_ParticleTypes[t] : -1; }

BUILTIN(A_PartSystCreate) {
  NEED(1);
  int32_t sys = ActionSystem();
  // An existing system is reused, so it is emptied first to start like a new one.
  ParticleSystem_Clear(sys);
  ParticleSystem_Depth(sys, float(Argument_GetNumberRound(args, 0)));
  // The slots are forgotten along with the contents, so emitters have to be created again before
  // use, and a type slot gets a new engine type at its next use.
  for (int32_t i = 0; i < ACTION_PARTICLE_SLOTS; ++i) Action_ParticleTypes[i] = Action_Emitters[i] = -1;
}
BUILTIN(A_PartSystDestroy) {
  NEED(0);
  if (Action_ParticleSystem < 0) return;
  ParticleSystem_Destroy(Action_ParticleSystem);
  // Lets the next ActionSystem call make a new system. The type slots are kept, so types set
  // earlier still apply there.
  Action_ParticleSystem = -1;
}
BUILTIN(A_PartSystClear) {
  NEED(0);
  // Removes particles only. The slots stay filled, unlike after A_PartSystCreate.
  if (Action_ParticleSystem >= 0) ParticleSystem_ClearParticles(Action_ParticleSystem);
}
BUILTIN(A_PartTypeCreateOld) {
  NEED(6);
  // Setting up a type creates it when needed, so a script can call the type actions in any order.
  // A slot outside the table gives -1 and the action does nothing.
  int32_t t = TypeSlot(Argument_GetNumberRound(args, 0));
  if (t < 0) return;
  ParticleType_Shape(t, Argument_GetNumberRound(args, 1));
  ParticleType_Size(t, float(Argument_GetNumber(args, 2)), float(Argument_GetNumber(args, 3)), 0, 0);
  ParticleType_Colour2(t, Argument_GetNumberRound(args, 4), Argument_GetNumberRound(args, 5));
}
BUILTIN(A_PartTypeCreate) {
  NEED(6);
  int32_t t = TypeSlot(Argument_GetNumberRound(args, 0));
  if (t < 0) return;
  ParticleType_Shape(t, Argument_GetNumberRound(args, 1));
  ParticleType_Sprite(t, Argument_GetNumberRound(args, 2), true, false, false);
  // Argument 5 goes where A_PartTypeCreateOld passes a fixed 0; otherwise the size is set in the
  // same way.
  ParticleType_Size(t, float(Argument_GetNumber(args, 3)), float(Argument_GetNumber(args, 4)),
                    float(Argument_GetNumber(args, 5)), 0);
}
BUILTIN(A_PartTypeColour) {
  NEED(6);
  int32_t t = TypeSlot(Argument_GetNumberRound(args, 0));
  if (t < 0) return;
  // Zero selects ColourMix and other values select Colour2, with the same two colours either way.
  if (Argument_GetNumberRound(args, 1) != 0)
    ParticleType_Colour2(t, Argument_GetNumberRound(args, 2), Argument_GetNumberRound(args, 3));
  else
    ParticleType_ColourMix(t, Argument_GetNumberRound(args, 2), Argument_GetNumberRound(args, 3));
  ParticleType_Alpha2(t, float(Argument_GetNumber(args, 4)), float(Argument_GetNumber(args, 5)));
}
BUILTIN(A_PartTypeLife) {
  NEED(3);
  int32_t t = TypeSlot(Argument_GetNumberRound(args, 0));
  if (t >= 0) ParticleType_Life(t, Argument_GetNumberRound(args, 1), Argument_GetNumberRound(args, 2));
}
BUILTIN(A_PartTypeSpeed) {
  NEED(6);
  int32_t t = TypeSlot(Argument_GetNumberRound(args, 0));
  if (t < 0) return;
  // Argument 5 is given as a slowing amount, while the engine takes a change of speed, hence the
  // sign: 0.1 is passed as -0.1.
  ParticleType_Speed(t, float(Argument_GetNumber(args, 1)), float(Argument_GetNumber(args, 2)),
                     float(-Argument_GetNumber(args, 5)), 0);
  ParticleType_Direction(t, float(Argument_GetNumber(args, 3)), float(Argument_GetNumber(args, 4)), 0, 0);
}
BUILTIN(A_PartTypeGravity) {
  NEED(3);
  int32_t t = TypeSlot(Argument_GetNumberRound(args, 0));
  if (t >= 0) ParticleType_Gravity(t, float(Argument_GetNumber(args, 1)), float(Argument_GetNumber(args, 2)));
}
BUILTIN(A_PartTypeSecondary) {
  NEED(5);
  int32_t t = TypeSlot(Argument_GetNumberRound(args, 0));
  if (t < 0) return;
  // Uses TypeOfSlot, not TypeSlot, so naming an empty slot passes -1 instead of creating a type. A
  // secondary type must therefore be set up before this action refers to it. The script gives type
  // and then count; the engine call takes them the other way round.
  ParticleType_Step(t, Argument_GetNumberRound(args, 2), TypeOfSlot(Argument_GetNumberRound(args, 1)));
  ParticleType_Death(t, Argument_GetNumberRound(args, 4), TypeOfSlot(Argument_GetNumberRound(args, 3)));
}
BUILTIN(A_PartEmitCreate) {
  NEED(6);
  int32_t e = Argument_GetNumberRound(args, 0);
  if (e < 0 || e >= ACTION_PARTICLE_SLOTS) return;
  int32_t sys = ActionSystem();
  // A live emitter in the slot is kept and merely given a new region, so repeating the action
  // moves or reshapes it instead of adding another.
  if (Action_Emitters[e] < 0 || !ParticleEmitter_Exists(sys, Action_Emitters[e]))
    Action_Emitters[e] = ParticleEmitter_Create(sys);
  ParticleEmitter_Region(sys, Action_Emitters[e], float(Argument_GetNumber(args, 2)),
                         float(Argument_GetNumber(args, 3)), float(Argument_GetNumber(args, 4)),
                         float(Argument_GetNumber(args, 5)), Argument_GetNumberRound(args, 1), 0);
}
BUILTIN(A_PartEmitDestroy) {
  NEED(1);
  int32_t e = Argument_GetNumberRound(args, 0);
  if (e < 0 || e >= ACTION_PARTICLE_SLOTS || Action_Emitters[e] < 0) return;
  // The system may already be gone, and its emitter with it; the slot is cleared in either case.
  if (ParticleSystem_Exists(Action_ParticleSystem)) ParticleEmitter_Destroy(Action_ParticleSystem, Action_Emitters[e]);
  Action_Emitters[e] = -1;
}
template <bool kStream>
void EmitAction(ScriptValue* args) {
  // Shared body of the burst and stream actions; kStream picks the engine call at the end, and the
  // checks are the same for both.
  int32_t e = Argument_GetNumberRound(args, 0), type = Argument_GetNumberRound(args, 1);
  if (e < 0 || e >= ACTION_PARTICLE_SLOTS || type < 0 || type >= ACTION_PARTICLE_SLOTS) return;
  // Fetched before the emitter test on purpose: if a new system has to be made, an emitter index
  // from the old one is checked against the new one.
  int32_t sys = ActionSystem();
  // An emitter of a system destroyed since is gone too.
  if (Action_Emitters[e] < 0 || !ParticleEmitter_Exists(sys, Action_Emitters[e])) {
    Error_Report("The particle emitter must first be created.", false);
    return;
  }
  // A type slot never set gets its type now, as for every type action.
  int32_t t = TypeSlot(type);
  if (kStream)
    ParticleEmitter_Stream(sys, Action_Emitters[e], t, Argument_GetNumberRound(args, 2));
  else
    ParticleEmitter_Burst(sys, Action_Emitters[e], t, Argument_GetNumberRound(args, 2));
}
BUILTIN(A_PartEmitBurst) {
  NEED(3);
  EmitAction<false>(args);
}
BUILTIN(A_PartEmitStream) {
  NEED(3);
  EmitAction<true>(args);
}

// The fixed order of the action ids.
const SBuiltinEntry kEntries[] = {
    {"action_path_old", A_Obsolete, 3},
    {"action_set_sprite", A_SetSprite, 2},
    {"action_draw_font", A_Obsolete, 1},
    {"action_draw_font_old", A_Obsolete, 6},
    {"action_fill_color", A_Obsolete, 1},
    {"action_fill_colour", A_Obsolete, 1},
    {"action_line_color", A_Obsolete, 1},
    {"action_line_colour", A_Obsolete, 1},
    {"action_highscore", A_Obsolete, 0},
    {"action_set_relative", A_SetRelative, 1},
    {"action_move", A_Move, 2},
    {"action_set_motion", A_SetMotion, 2},
    {"action_set_hspeed", A_SetHSpeed, 1},
    {"action_set_vspeed", A_SetVSpeed, 1},
    {"action_set_gravity", A_SetGravity, 2},
    {"action_set_friction", A_SetFriction, 1},
    {"action_move_point", A_MovePoint, 3},
    {"action_move_to", A_MoveTo, 2},
    {"action_move_start", A_MoveStart, 0},
    {"action_move_random", A_MoveRandom, 2},
    {"action_snap", A_Snap, 2},
    {"action_wrap", A_Wrap, 1},
    {"action_reverse_xdir", A_ReverseX, 0},
    {"action_reverse_ydir", A_ReverseY, 0},
    {"action_move_contact", A_MoveContact, 3},
    {"action_bounce", A_Bounce, 2},
    {"action_path", A_Path, 4},
    {"action_path_end", A_PathEnd, 0},
    {"action_path_position", A_PathPosition, 1},
    {"action_path_speed", A_PathSpeed, 1},
    {"action_linear_step", A_LinearStep, 4},
    {"action_potential_step", A_PotentialStep, 4},
    {"action_kill_object", A_KillObject, 0},
    {"action_create_object", A_CreateObject, 3},
    {"action_create_object_motion", A_CreateObjectMotion, 5},
    {"action_create_object_random", A_CreateObjectRandom, 6},
    {"action_change_object", A_ChangeObject, 2},
    {"action_kill_position", A_KillPosition, 2},
    {"action_sprite_set", A_SpriteSet, 3},
    {"action_sprite_transform", A_SpriteTransform, 4},
    {"action_sprite_color", A_SpriteColour, 2},
    {"action_sprite_colour", A_SpriteColour, 2},
    {"action_sound", A_Sound, 2},
    {"action_end_sound", A_EndSound, 1},
    {"action_if_sound", A_IfSound, 1},
    {"action_another_room", A_AnotherRoom, 2},
    {"action_current_room", A_CurrentRoom, 1},
    {"action_previous_room", A_PreviousRoom, 1},
    {"action_next_room", A_NextRoom, 1},
    {"action_if_previous_room", A_IfPreviousRoom, 0},
    {"action_if_next_room", A_IfNextRoom, 0},
    {"action_set_alarm", A_SetAlarm, 2},
    {"action_sleep", A_Sleep, 2},
    {"action_set_timeline", A_SetTimeline, 2},
    {"action_set_timeline_position", A_SetTimelinePosition, 1},
    {"action_set_timeline_speed", A_SetTimelineSpeed, 1},
    {"action_timeline_set", A_TimelineSet, 4},
    {"action_timeline_start", A_TimelineStart, 0},
    {"action_timeline_pause", A_TimelinePause, 0},
    {"action_timeline_stop", A_TimelineStop, 0},
    {"action_message", A_Message, 1},
    {"action_show_info", A_ShowInfo, 0},
    {"action_show_video", A_ShowVideo, 3},
    {"action_end_game", A_EndGame, 0},
    {"action_restart_game", A_RestartGame, 0},
    {"action_save_game", A_SaveGame, 1},
    {"action_load_game", A_LoadGame, 1},
    {"action_replace_sprite", A_ReplaceSprite, 3},
    {"action_replace_sound", A_ReplaceSound, 2},
    {"action_replace_background", A_ReplaceBackground, 2},
    {"action_if_empty", A_IfEmpty, 3},
    {"action_if_collision", A_IfCollision, 3},
    {"action_if", A_If, 1},
    {"action_if_number", A_IfNumber, 3},
    {"action_if_object", A_IfObject, 3},
    {"action_if_question", A_IfQuestion, 1},
    {"action_if_dice", A_IfDice, 1},
    {"action_if_mouse", A_IfMouse, 1},
    {"action_if_aligned", A_IfAligned, 2},
    {"action_execute_script", A_ExecuteScript, 6},
    {"action_inherited", A_Inherited, 0},
    {"action_if_variable", A_IfVariable, 3},
    {"action_draw_variable", A_DrawVariable, 3},
    {"action_set_score", A_SetScore, 1},
    {"action_if_score", A_IfScore, 2},
    {"action_draw_score", A_DrawScore, 3},
    {"action_highscore_show", A_HighscoreShow, 11},
    {"action_highscore_clear", A_HighscoreClear, 0},
    {"action_set_life", A_SetLife, 1},
    {"action_if_life", A_IfLife, 2},
    {"action_draw_life", A_DrawLife, 3},
    {"action_draw_life_images", A_DrawLifeImages, 3},
    {"action_set_health", A_SetHealth, 1},
    {"action_if_health", A_IfHealth, 2},
    {"action_draw_health", A_DrawHealth, 6},
    {"action_set_caption", A_SetCaption, 6},
    {"action_partsyst_create", A_PartSystCreate, 1},
    {"action_partsyst_destroy", A_PartSystDestroy, 0},
    {"action_partsyst_clear", A_PartSystClear, 0},
    {"action_parttype_create_old", A_PartTypeCreateOld, 6},
    {"action_parttype_create", A_PartTypeCreate, 6},
    {"action_parttype_color", A_PartTypeColour, 6},
    {"action_parttype_colour", A_PartTypeColour, 6},
    {"action_parttype_life", A_PartTypeLife, 3},
    {"action_parttype_speed", A_PartTypeSpeed, 6},
    {"action_parttype_gravity", A_PartTypeGravity, 3},
    {"action_parttype_secondary", A_PartTypeSecondary, 5},
    {"action_partemit_create", A_PartEmitCreate, 6},
    {"action_partemit_destroy", A_PartEmitDestroy, 1},
    {"action_partemit_burst", A_PartEmitBurst, 3},
    {"action_partemit_stream", A_PartEmitStream, 3},
    {"action_cd_play", A_CdPlay, 2},
    {"action_cd_stop", A_CdStop, 0},
    {"action_cd_pause", A_CdPause, 0},
    {"action_cd_resume", A_CdResume, 0},
    {"action_cd_present", A_CdPresent, 0},
    {"action_cd_playing", A_CdPlaying, 0},
    {"action_set_cursor", A_SetCursor, 2},
    {"action_webpage", A_Webpage, 1},
    {"action_draw_sprite", A_DrawSprite, 4},
    {"action_draw_background", A_DrawBackground, 4},
    {"action_draw_text", A_DrawText, 3},
    {"action_draw_text_transformed", A_DrawTextTransformed, 6},
    {"action_draw_rectangle", A_DrawRectangle, 5},
    {"action_draw_gradient_hor", A_DrawGradientHor, 6},
    {"action_draw_gradient_vert", A_DrawGradientVert, 6},
    {"action_draw_ellipse", A_DrawEllipse, 5},
    {"action_draw_ellipse_gradient", A_DrawEllipseGradient, 6},
    {"action_draw_line", A_DrawLine, 4},
    {"action_draw_arrow", A_DrawArrow, 5},
    {"action_color", A_Colour, 1},
    {"action_colour", A_Colour, 1},
    {"action_font", A_Font, 2},
    {"action_fullscreen", A_Fullscreen, 1},
    {"action_snapshot", A_Snapshot, 1},
    {"action_effect", A_Effect, 6},
};
}  // namespace

// Must run before the first action. The tables start out as zeros, which the slot tests would take
// for existing engine indices, so they are filled with -1 here. Running it again drops the old
// indices without destroying what they name.
STARTUP_CODE void InitActionFunctions() {
  Action_ParticleSystem = -1;
  for (int32_t i = 0; i < ACTION_PARTICLE_SLOTS; ++i) Action_ParticleTypes[i] = Action_Emitters[i] = -1;
  Builtin_AddAll(kEntries);
}

// Derived from the table, so it stays right when an entry is added. Alternative spellings such as
// action_color and action_colour count separately.
int32_t Action_FunctionCount() { return int32_t(sizeof kEntries / sizeof kEntries[0]); }
