#include "Files/Graphics/Graphics_Display.h"

int32_t GR_AntiAliasCaps = 0;
