// The asynchronous event stage's binding: the ds_map that async_load names
// while an asynchronous event runs.
#pragma once
#include <cstdint>

extern int32_t Run_AsyncLoad;  // -1 outside the asynchronous event stage
