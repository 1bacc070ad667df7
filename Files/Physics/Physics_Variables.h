// The phy_ built-in variables: an instance's body and the contact being dispatched.
#pragma once

// Binds their routines in the built-in variable table (after Variable_BuiltIn_Init).
void Physics_RegisterVariables();
