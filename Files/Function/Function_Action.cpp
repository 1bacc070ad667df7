#include "Files/Function/Function_Action.h"

#include <cmath>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Instance/Instance_Class.h"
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
    {"action_set_hspeed", nullptr, 1},
    {"action_set_vspeed", nullptr, 1},
    {"action_set_gravity", nullptr, 2},
    {"action_set_friction", nullptr, 1},
    {"action_move_point", nullptr, 3},
    {"action_move_to", nullptr, 2},
    {"action_move_start", nullptr, 0},
    {"action_move_random", nullptr, 2},
    {"action_snap", nullptr, 2},
    {"action_wrap", nullptr, 1},
    {"action_reverse_xdir", nullptr, 0},
    {"action_reverse_ydir", nullptr, 0},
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
    {"action_sprite_transform", nullptr, 4},
    {"action_sprite_color", nullptr, 2},
    {"action_sprite_colour", nullptr, 2},
    {"action_sound", nullptr, 2},
    {"action_end_sound", nullptr, 1},
    {"action_if_sound", nullptr, 1},
    {"action_another_room", nullptr, 2},
    {"action_current_room", nullptr, 1},
    {"action_previous_room", nullptr, 1},
    {"action_next_room", nullptr, 1},
    {"action_if_previous_room", nullptr, 0},
    {"action_if_next_room", nullptr, 0},
    {"action_set_alarm", nullptr, 2},
    {"action_sleep", nullptr, 2},
    {"action_set_timeline", nullptr, 2},
    {"action_set_timeline_position", nullptr, 1},
    {"action_set_timeline_speed", nullptr, 1},
    {"action_timeline_set", nullptr, 4},
    {"action_timeline_start", nullptr, 0},
    {"action_timeline_pause", nullptr, 0},
    {"action_timeline_stop", nullptr, 0},
    {"action_message", nullptr, 1},
    {"action_show_info", nullptr, 0},
    {"action_show_video", nullptr, 3},
    {"action_end_game", nullptr, 0},
    {"action_restart_game", nullptr, 0},
    {"action_save_game", nullptr, 1},
    {"action_load_game", nullptr, 1},
    {"action_replace_sprite", nullptr, 3},
    {"action_replace_sound", nullptr, 2},
    {"action_replace_background", nullptr, 2},
    {"action_if_empty", nullptr, 3},
    {"action_if_collision", nullptr, 3},
    {"action_if", nullptr, 1},
    {"action_if_number", nullptr, 3},
    {"action_if_object", nullptr, 3},
    {"action_if_question", nullptr, 1},
    {"action_if_dice", nullptr, 1},
    {"action_if_mouse", nullptr, 1},
    {"action_if_aligned", nullptr, 2},
    {"action_execute_script", nullptr, 6},
    {"action_inherited", nullptr, 0},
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
