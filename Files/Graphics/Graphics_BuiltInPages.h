// The engine's own texture-page table (not the game's): a page count, then a
// size and an offset per page, then the pages. Pages 1 to 14 are the 64 x 64
// particle shapes, drawn here once as white images with their shape in alpha.
// Pages 0, 15 (the overlay font) and 16 are empty in this build.
#pragma once
#include <cstdint>

constexpr int32_t BUILTIN_PAGE_COUNT = 17;
constexpr int32_t BUILTIN_SHAPE_SIDE = 64;

// The table, made on first use; it lives as long as the process.
const uint8_t* GR_BuiltInPages(uint32_t* size);
