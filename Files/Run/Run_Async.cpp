#include "Files/Run/Run_Async.h"

int32_t Run_AsyncLoad = -1;
