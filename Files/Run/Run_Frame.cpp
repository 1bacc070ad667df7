#include "Files/Run/Run_Frame.h"

int32_t Run_Fps = 0;
int64_t Run_StepTime = 0;
int64_t Run_StepDelta = 0;
