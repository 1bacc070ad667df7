// The machine's identity: the input that binds secure map files to the
// machine that wrote them.
#pragma once

// A new tracked text: the machine identifier, or "NOT SUPPORTED" when it
// cannot be read.
char* Platform_GetMachineGuid();
// Where the identifier is read from (tests point it elsewhere); null restores the default.
void Platform_SetMachineIdPath(const char* path);
