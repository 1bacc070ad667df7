#include "Game/Game_Content.h"

// Bounds of the embedded file, defined by the generated assembly that includes it.
extern "C" const uint8_t tolva_content_begin[];
extern "C" const uint8_t tolva_content_end[];

const uint8_t* Game_ContentImage() { return tolva_content_begin; }
uint32_t Game_ContentSize() { return uint32_t(tolva_content_end - tolva_content_begin); }
