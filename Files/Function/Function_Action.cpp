#include "Files/Function/Function_Action.h"

#include <cmath>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Base/Common.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/IO/IO_Main.h"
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

uint8_t Action_RelativeFlag = 0;
int32_t Action_ParticleSystem = -1;
int32_t Action_ParticleTypes[ACTION_PARTICLE_SLOTS];
int32_t Action_Emitters[ACTION_PARTICLE_SLOTS];

#define ACTION(name) void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
// Actions answer the real 0 unless they give a result; fewer arguments than
// registered do nothing.
#define NEED(n)                  \
  (void)self, (void)other;       \
  Value_Free(result);            \
  Value_SetReal(result, 0);      \
  if (argc < (n) || (n > 0 && !args)) return

namespace {
double Num(const ScriptValue* args, int i) {
  const ScriptValue& v = args[i];
  switch (v.Kind()) {
    case VALUE_REAL: return v.real;
    case VALUE_INT64: return double(v.i64);
    case VALUE_INT32: return double(v.i32);
    default: return 0.0;
  }
}
int32_t Int(const ScriptValue* args, int i) { return Value_TruncInt32(std::nearbyint(Num(args, i))); }
bool Flag(const ScriptValue* args, int i) { return Num(args, i) >= 0.5; }
bool Relative() { return Action_RelativeFlag != 0; }
// A coordinate marked relative: offset by self's position when the flag is on.
float RelX(const ScriptValue* args, int i, CInstance* self) {
  return float(Num(args, i) + (Relative() && self ? double(self->x) : 0.0));
}
float RelY(const ScriptValue* args, int i, CInstance* self) {
  return float(Num(args, i) + (Relative() && self ? double(self->y) : 0.0));
}
void Result(ScriptValue* r, bool b) { Value_SetReal(r, b ? 1 : 0); }

// Operation 1: less than, 2: greater than, anything else: equal.
bool Compare(double current, double value, int32_t op) {
  return op == 1 ? current < value : op == 2 ? current > value : current == value;
}

ACTION(A_Obsolete) { NEED(0); }
ACTION(A_SetRelative) {
  NEED(1);
  Action_RelativeFlag = Flag(args, 0) ? 1 : 0;
}

ACTION(A_SetScore) {
  NEED(1);
  int32_t v = Int(args, 0);
  Run_Score = Relative() ? int32_t(uint32_t(Run_Score) + uint32_t(v)) : v;
}
ACTION(A_IfScore) {
  NEED(2);
  Result(result, Compare(Run_Score, Num(args, 0), Int(args, 1)));
}
ACTION(A_SetLife) {
  NEED(1);
  int32_t old = Run_Lives, v = Int(args, 0);
  Run_Lives = Relative() ? int32_t(uint32_t(old) + uint32_t(v)) : v;
  if (old > 0 && Run_Lives <= 0 && Run_Services().PerformEventAll) Run_Services().PerformEventAll(7, 6);
}
ACTION(A_IfLife) {
  NEED(2);
  Result(result, Compare(Run_Lives, Num(args, 0), Int(args, 1)));
}
ACTION(A_SetHealth) {
  NEED(1);
  double old = Run_Health, v = Num(args, 0);
  Run_Health = Relative() ? old + v : v;
  if (old > 0 && Run_Health <= 0 && Run_Services().PerformEventAll) Run_Services().PerformEventAll(7, 9);
}
ACTION(A_IfHealth) {
  NEED(2);
  Result(result, Compare(Run_Health, Num(args, 0), Int(args, 1)));
}

void SetCaption(char** caption, const ScriptValue& v) {
  MEM_FREE(*caption);
  *caption = v.Kind() == VALUE_STRING && v.str ? String_Dup(v.str) : nullptr;
}
ACTION(A_SetCaption) {
  NEED(6);
  Run_ShowScore = Int(args, 0) == 1;
  SetCaption(&Run_CaptionScore, args[1]);
  Run_ShowLives = Int(args, 2) == 1;
  SetCaption(&Run_CaptionLives, args[3]);
  Run_ShowHealth = Int(args, 4) == 1;
  SetCaption(&Run_CaptionHealth, args[5]);
  Run_ScoreShownSet = true;
}

// Back colours by code (1 .. 16); the bar codes 3 .. 17 use codes 2 .. 16.
const uint32_t kCodeColours[17] = {0x000000, 0x000000, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000080, 0x008000, 0x008080,
                                   0x800000, 0x800080, 0x808000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF,
                                   0xFFFF00};
uint32_t BackColour(int32_t code) { return code >= 1 && code <= 16 ? kCodeColours[code] : 0; }
void BarColours(int32_t code, uint32_t* minimum, uint32_t* middle, uint32_t* maximum) {
  if (code == 0) {
    *minimum = 0x0000FF, *middle = 0x00FFFF, *maximum = 0x00FF00;
  } else if (code == 1) {
    *minimum = 0x000000, *middle = 0x808080, *maximum = 0xFFFFFF;
  } else {
    uint32_t c = code >= 3 && code <= 17 ? kCodeColours[code - 1] : 0;
    *minimum = *middle = *maximum = c;
  }
}
ACTION(A_DrawHealth) {
  NEED(6);
  uint32_t minimum, middle, maximum;
  BarColours(Int(args, 5), &minimum, &middle, &maximum);
  GR_DrawHealthbar(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self),
                   float(Run_Health), BackColour(Int(args, 4)), minimum, middle, maximum, 0, Flag(args, 4), true);
}
ACTION(A_HighscoreClear) {
  NEED(0);
  Score_Clear();
}

ACTION(A_CdPlay) {
  NEED(2);
  CDAudio_Play(Int(args, 0), Int(args, 1));
}
ACTION(A_CdStop) { NEED(0); CDAudio_Stop(); }
ACTION(A_CdPause) { NEED(0); CDAudio_Pause(); }
ACTION(A_CdResume) { NEED(0); CDAudio_Resume(); }
ACTION(A_CdPresent) {
  NEED(0);
  Result(result, CDAudio_IsPresent());
}
ACTION(A_CdPlaying) {
  NEED(0);
  Result(result, CDAudio_IsPlaying());
}

ACTION(A_SetCursor) {
  NEED(2);
  Run_CursorSprite = Int(args, 0);
  bool show = Flag(args, 1);
  g_Option_ShowCursor = show;
  Window_SetCursor(show ? 0 : -1);
}
ACTION(A_Fullscreen) {
  NEED(1);
  int32_t mode = Int(args, 0);
  Window_SetFullscreen(mode == 1 ? false : mode == 2 ? true : !Window_GetFullscreen());
}

ACTION(A_DrawRectangle) {
  NEED(5);
  GR_DrawRectangle(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self), Flag(args, 4));
}
ACTION(A_DrawGradientHor) {
  NEED(6);
  uint32_t c1 = uint32_t(Int(args, 4)), c2 = uint32_t(Int(args, 5));
  GR_DrawRectangleColour(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self), c1, c2,
                         c2, c1, false);
}
ACTION(A_DrawGradientVert) {
  NEED(6);
  uint32_t c1 = uint32_t(Int(args, 4)), c2 = uint32_t(Int(args, 5));
  GR_DrawRectangleColour(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self), c1, c1,
                         c2, c2, false);
}
ACTION(A_DrawEllipse) {
  NEED(5);
  GR_DrawEllipse(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self), Flag(args, 4));
}
ACTION(A_DrawEllipseGradient) {
  NEED(6);
  GR_DrawEllipseColour(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self),
                       uint32_t(Int(args, 4)), uint32_t(Int(args, 5)), false);
}
ACTION(A_DrawLine) {
  NEED(4);
  GR_DrawLine(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self));
}
ACTION(A_DrawArrow) {
  NEED(5);
  GR_DrawArrow(RelX(args, 0, self), RelY(args, 1, self), RelX(args, 2, self), RelY(args, 3, self), float(Num(args, 4)));
}
ACTION(A_Colour) {
  NEED(1);
  GR_SetColour(uint32_t(Int(args, 0)));
}


// --- Motion, sprite and timeline values of self (nothing without a self)

// A value marked (+rel): added to the current one when relative.
double Plus(double current, double v) { return Relative() ? current + v : v; }

ACTION(A_SetHSpeed) {
  NEED(1);
  if (self) self->SetHSpeed(float(Plus(self->hspeed, float(Num(args, 0)))));
}
ACTION(A_SetVSpeed) {
  NEED(1);
  if (self) self->SetVSpeed(float(Plus(self->vspeed, float(Num(args, 0)))));
}
ACTION(A_ReverseX) {
  NEED(0);
  if (self) self->SetHSpeed(-self->hspeed);
}
ACTION(A_ReverseY) {
  NEED(0);
  if (self) self->SetVSpeed(-self->vspeed);
}
ACTION(A_SetGravity) {
  NEED(2);
  if (!self) return;
  self->gravity_direction = float(Plus(self->gravity_direction, Num(args, 0)));
  self->gravity = float(Plus(self->gravity, Num(args, 1)));
}
ACTION(A_SetFriction) {
  NEED(1);
  if (self) self->friction = float(Plus(self->friction, Num(args, 0)));
}
ACTION(A_SpriteTransform) {
  NEED(4);
  if (!self) return;
  self->image_xscale = float(Num(args, 0));
  self->image_yscale = float(Num(args, 1));
  self->image_angle = float(Num(args, 2));
  double mirror = Num(args, 3);
  if (mirror == 1 || mirror == 3) self->image_xscale = -self->image_xscale;
  if (mirror == 2 || mirror == 3) self->image_yscale = -self->image_yscale;
}
ACTION(A_SpriteColour) {
  NEED(2);
  if (!self) return;
  self->image_blend = uint32_t(Int(args, 0));
  self->image_alpha = float(Num(args, 1));
}
ACTION(A_SetAlarm) {
  NEED(2);
  int32_t index = Int(args, 1), steps = Int(args, 0);
  if (!self || index < 0 || index >= INSTANCE_ALARM_COUNT) return;
  int32_t& alarm = self->alarm[index];
  alarm = Relative() && alarm >= 0 ? int32_t(uint32_t(steps) + uint32_t(alarm)) : steps;
}
ACTION(A_SetTimeline) {
  NEED(2);
  if (!self) return;
  self->timeline_index = Int(args, 0);
  self->timeline_position = float(Int(args, 1));
  self->timeline_running = true;
}
ACTION(A_SetTimelinePosition) {
  NEED(1);
  if (self) self->timeline_position = float(Plus(self->timeline_position, double(Int(args, 0))));
}
ACTION(A_SetTimelineSpeed) {
  NEED(1);
  if (self) self->timeline_speed = float(Plus(self->timeline_speed, Num(args, 0)));
}
ACTION(A_TimelineSet) {
  NEED(4);
  if (!self) return;
  self->timeline_index = Int(args, 0);
  self->timeline_position = float(Int(args, 1));
  self->timeline_running = Int(args, 2) == 0;
  self->timeline_loop = Int(args, 3) == 1;
}
ACTION(A_TimelineStart) {
  NEED(0);
  if (self) self->timeline_running = true;
}
ACTION(A_TimelinePause) {
  NEED(0);
  if (self) self->timeline_running = false;
}
ACTION(A_TimelineStop) {
  NEED(0);
  if (!self) return;
  self->timeline_position = 0;
  self->timeline_running = false;
}
ACTION(A_EndGame) {
  NEED(0);
  Command_GameEnd();
}
ACTION(A_RestartGame) {
  NEED(0);
  Command_GameRestart();
}

ACTION(A_Inherited) {
  NEED(0);
  PerformEvent_Inherited(self, other);
}

// --- Questions

ACTION(A_If) {
  NEED(1);
  Value_Free(result);
  Value_Copy(result, &args[0]);
}
ACTION(A_IfDice) {
  NEED(1);
  double sides = Num(args, 0);
  if (!(sides > 1)) {
    Result(result, true);
    return;
  }
  double range = std::nearbyint(sides * 1000);
  int32_t n = range > 2147483647.0 ? 2147483647 : int32_t(range);
  Result(result, Random_Int(n) <= 1000);
}
ACTION(A_IfMouse) {
  NEED(1);
  int32_t button = Int(args, 0);
  if (button >= 1 && button <= 3)
    Result(result, IO_MouseDown(button, 0) || IO_MouseReleased(button, 0));
  else
    Result(result, IO_GetMouseButton(0) == 0);
}
ACTION(A_IfAligned) {
  NEED(2);
  if (!self) return;
  auto aligned = [](double c, double size) {
    return !(size > 0) || std::fabs(c - std::nearbyint(c / size) * size) < 0.001;
  };
  Result(result, aligned(self->x, Num(args, 0)) && aligned(self->y, Num(args, 1)));
}

struct SActionEntry {
  const char* name;
  BuiltinRoutine routine;
  int32_t argCount;
};

// The fixed order of the action ids. Null routines wait for the modules
// they drive (motion, instances, sounds, rooms, particles, sprites, text).
const SActionEntry kEntries[] = {
    {"action_path_old", A_Obsolete, 3},
    {"action_set_sprite", nullptr, 2},
    {"action_draw_font", A_Obsolete, 1},
    {"action_draw_font_old", A_Obsolete, 6},
    {"action_fill_color", A_Obsolete, 1},
    {"action_fill_colour", A_Obsolete, 1},
    {"action_line_color", A_Obsolete, 1},
    {"action_line_colour", A_Obsolete, 1},
    {"action_highscore", A_Obsolete, 0},
    {"action_set_relative", A_SetRelative, 1},
    {"action_move", nullptr, 2},
    {"action_set_motion", nullptr, 2},
    {"action_set_hspeed", A_SetHSpeed, 1},
    {"action_set_vspeed", A_SetVSpeed, 1},
    {"action_set_gravity", A_SetGravity, 2},
    {"action_set_friction", A_SetFriction, 1},
    {"action_move_point", nullptr, 3},
    {"action_move_to", nullptr, 2},
    {"action_move_start", nullptr, 0},
    {"action_move_random", nullptr, 2},
    {"action_snap", nullptr, 2},
    {"action_wrap", nullptr, 1},
    {"action_reverse_xdir", A_ReverseX, 0},
    {"action_reverse_ydir", A_ReverseY, 0},
    {"action_move_contact", nullptr, 3},
    {"action_bounce", nullptr, 2},
    {"action_path", nullptr, 4},
    {"action_path_end", nullptr, 0},
    {"action_path_position", nullptr, 1},
    {"action_path_speed", nullptr, 1},
    {"action_linear_step", nullptr, 4},
    {"action_potential_step", nullptr, 4},
    {"action_kill_object", nullptr, 0},
    {"action_create_object", nullptr, 3},
    {"action_create_object_motion", nullptr, 5},
    {"action_create_object_random", nullptr, 6},
    {"action_change_object", nullptr, 2},
    {"action_kill_position", nullptr, 2},
    {"action_sprite_set", nullptr, 3},
    {"action_sprite_transform", A_SpriteTransform, 4},
    {"action_sprite_color", A_SpriteColour, 2},
    {"action_sprite_colour", A_SpriteColour, 2},
    {"action_sound", nullptr, 2},
    {"action_end_sound", nullptr, 1},
    {"action_if_sound", nullptr, 1},
    {"action_another_room", nullptr, 2},
    {"action_current_room", nullptr, 1},
    {"action_previous_room", nullptr, 1},
    {"action_next_room", nullptr, 1},
    {"action_if_previous_room", nullptr, 0},
    {"action_if_next_room", nullptr, 0},
    {"action_set_alarm", A_SetAlarm, 2},
    {"action_sleep", nullptr, 2},
    {"action_set_timeline", A_SetTimeline, 2},
    {"action_set_timeline_position", A_SetTimelinePosition, 1},
    {"action_set_timeline_speed", A_SetTimelineSpeed, 1},
    {"action_timeline_set", A_TimelineSet, 4},
    {"action_timeline_start", A_TimelineStart, 0},
    {"action_timeline_pause", A_TimelinePause, 0},
    {"action_timeline_stop", A_TimelineStop, 0},
    {"action_message", nullptr, 1},
    {"action_show_info", nullptr, 0},
    {"action_show_video", nullptr, 3},
    {"action_end_game", A_EndGame, 0},
    {"action_restart_game", A_RestartGame, 0},
    {"action_save_game", nullptr, 1},
    {"action_load_game", nullptr, 1},
    {"action_replace_sprite", nullptr, 3},
    {"action_replace_sound", nullptr, 2},
    {"action_replace_background", nullptr, 2},
    {"action_if_empty", nullptr, 3},
    {"action_if_collision", nullptr, 3},
    {"action_if", A_If, 1},
    {"action_if_number", nullptr, 3},
    {"action_if_object", nullptr, 3},
    {"action_if_question", nullptr, 1},
    {"action_if_dice", A_IfDice, 1},
    {"action_if_mouse", A_IfMouse, 1},
    {"action_if_aligned", A_IfAligned, 2},
    {"action_execute_script", nullptr, 6},
    {"action_inherited", A_Inherited, 0},
    {"action_if_variable", nullptr, 3},
    {"action_draw_variable", nullptr, 3},
    {"action_set_score", A_SetScore, 1},
    {"action_if_score", A_IfScore, 2},
    {"action_draw_score", nullptr, 3},
    {"action_highscore_show", nullptr, 11},
    {"action_highscore_clear", A_HighscoreClear, 0},
    {"action_set_life", A_SetLife, 1},
    {"action_if_life", A_IfLife, 2},
    {"action_draw_life", nullptr, 3},
    {"action_draw_life_images", nullptr, 3},
    {"action_set_health", A_SetHealth, 1},
    {"action_if_health", A_IfHealth, 2},
    {"action_draw_health", A_DrawHealth, 6},
    {"action_set_caption", A_SetCaption, 6},
    {"action_partsyst_create", nullptr, 1},
    {"action_partsyst_destroy", nullptr, 0},
    {"action_partsyst_clear", nullptr, 0},
    {"action_parttype_create_old", nullptr, 6},
    {"action_parttype_create", nullptr, 6},
    {"action_parttype_color", nullptr, 6},
    {"action_parttype_colour", nullptr, 6},
    {"action_parttype_life", nullptr, 3},
    {"action_parttype_speed", nullptr, 6},
    {"action_parttype_gravity", nullptr, 3},
    {"action_parttype_secondary", nullptr, 5},
    {"action_partemit_create", nullptr, 6},
    {"action_partemit_destroy", nullptr, 1},
    {"action_partemit_burst", nullptr, 3},
    {"action_partemit_stream", nullptr, 3},
    {"action_cd_play", A_CdPlay, 2},
    {"action_cd_stop", A_CdStop, 0},
    {"action_cd_pause", A_CdPause, 0},
    {"action_cd_resume", A_CdResume, 0},
    {"action_cd_present", A_CdPresent, 0},
    {"action_cd_playing", A_CdPlaying, 0},
    {"action_set_cursor", A_SetCursor, 2},
    {"action_webpage", nullptr, 1},
    {"action_draw_sprite", nullptr, 4},
    {"action_draw_background", nullptr, 4},
    {"action_draw_text", nullptr, 3},
    {"action_draw_text_transformed", nullptr, 6},
    {"action_draw_rectangle", A_DrawRectangle, 5},
    {"action_draw_gradient_hor", A_DrawGradientHor, 6},
    {"action_draw_gradient_vert", A_DrawGradientVert, 6},
    {"action_draw_ellipse", A_DrawEllipse, 5},
    {"action_draw_ellipse_gradient", A_DrawEllipseGradient, 6},
    {"action_draw_line", A_DrawLine, 4},
    {"action_draw_arrow", A_DrawArrow, 5},
    {"action_color", A_Colour, 1},
    {"action_colour", A_Colour, 1},
    {"action_font", nullptr, 2},
    {"action_fullscreen", A_Fullscreen, 1},
    {"action_snapshot", nullptr, 1},
    {"action_effect", nullptr, 6},
};
}  // namespace

void InitActionFunctions() {
  Action_ParticleSystem = -1;
  for (int32_t i = 0; i < ACTION_PARTICLE_SLOTS; ++i) Action_ParticleTypes[i] = Action_Emitters[i] = -1;
  for (const SActionEntry& e : kEntries) Function_Add(e.name, e.routine, e.argCount);
}

int32_t Action_FunctionCount() { return int32_t(sizeof kEntries / sizeof kEntries[0]); }
