#include "Files/Function/Function_Action.h"

uint8_t Action_RelativeFlag = 0;
