// The instance side of variable access: an instance's own variables and
// slots, and the instances a script target names.
#pragma once

// Gives variable access its instance routines (start-up registers the variables).
void Instance_BindVariableAccess();
