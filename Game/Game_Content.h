// The game's asset file, made at build time and linked into the executable.
#pragma once
#include <cstdint>

const uint8_t* Game_ContentImage();
uint32_t Game_ContentSize();
