#include "Files/Option/Option_Main.h"

bool g_Option_AbortOnAllErrors = false;
bool g_Option_UninitialisedVariableError = false;

void Option_SetDefaults() {
  g_Option_AbortOnAllErrors = false;
  g_Option_UninitialisedVariableError = false;
}
