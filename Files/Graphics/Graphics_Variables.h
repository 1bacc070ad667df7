// The built-in variables of the display: anti-aliasing, the application
// surface and room transitions.
#pragma once

// Binds their routines in the built-in variable table (after Variable_BuiltIn_Init).
void Graphics_RegisterVariables();
