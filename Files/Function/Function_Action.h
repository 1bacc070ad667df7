// State of the drag-and-drop actions shared with the event runner.
#pragma once
#include <cstdint>

// Set while an action runs relative; argument_relative reads it.
extern uint8_t Action_RelativeFlag;
