/*
 * Connects script variables for display and room transitions to the engine state behind them. The
 * binding table pairs each variable id with a getter and, where scripts may assign it, a setter;
 * the display and surface entries have a null setter. Both setters convert the script value to a
 * number first and return false with nothing changed if that fails.
 */
#include "Files/Graphics/Graphics_Variables.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Transition.h"
#include "Files/Run/Run_Global.h"
#include "Files/Variable/Variable_Routines.h"
#include "Platform/StartupCode.h"

namespace {
VARIABLE_GETTER(GV_DisplayAA, GR_AntiAliasCaps)
VARIABLE_GETTER(GV_ApplicationSurface, g_AppSurface.surfaceId)

VARIABLE_GETTER(GV_TransitionKind, Run_TransitionKind)
bool SV_TransitionKind(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (!Variable_Number(value, &d)) return false;
  // The number is checked but not used: assigning 5 stores 0, prints the message and still returns
  // true.
  Run_TransitionKind = 0;
  OutputConsole->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  return true;
}
VARIABLE_GETTER(GV_TransitionSteps, Transition_GetSteps())
// A count past 32 bits stays at the limit instead of wrapping to a negative one (then 1).
bool SV_TransitionSteps(CInstance*, int32_t, const ScriptValue* value) {
  double d;
  if (!Variable_Number(value, &d)) return false;
  Transition_SetSteps(Value_RoundClampInt32(d));
  return true;
}
}  // namespace

STARTUP_CODE void Graphics_RegisterVariables() {
  static const SVariableBinding kVariables[] = {
      {BV_display_aa, GV_DisplayAA, nullptr},
      {BV_application_surface, GV_ApplicationSurface, nullptr},
      {BV_transition_kind, GV_TransitionKind, SV_TransitionKind},
      {BV_transition_steps, GV_TransitionSteps, SV_TransitionSteps},
  };
  Variable_BuiltIn_BindAll(kVariables);
}
