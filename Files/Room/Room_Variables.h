// The built-in variables of the current room: its size, caption, speed and
// persistence, its instances, colour, backgrounds and views.
#pragma once

// Binds their routines in the built-in variable table (after Variable_BuiltIn_Init).
void Room_RegisterVariables();
