// The phy_ built-in variables: an instance's body and the contact being dispatched.
#pragma once
#include <cstdint>

#include "Files/Variable/Variable_BuiltInInstance.h"

const SInstanceVariableRoutines* Variable_PhysicsRoutines(int32_t* count);
