// The misc area: event, external-call, window, debug-message, variable,
// clipboard and date built-ins.
#pragma once

void InitMiscFunctions();
