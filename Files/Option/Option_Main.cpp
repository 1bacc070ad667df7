#include "Files/Option/Option_Main.h"

#include "Files/Code/Code_Error.h"

bool g_Option_UninitialisedVariableError = false;

void Option_SetDefaults() {
  Error_SetAbortOnEveryError(false);
  g_Option_UninitialisedVariableError = false;
}
