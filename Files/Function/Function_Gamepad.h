// The gamepad area's built-ins, registered in their fixed order; the
// registration starts the gamepad back end.
#pragma once

void InitGamepadFunctions();
