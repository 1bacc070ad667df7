// The engine's own texture-page table (not the game's): a page count, then a
// size and an offset per page, then the pages. Pages 1 to 14 are the 64 x 64
// particle shapes, drawn here once as white images with their shape in alpha.
// Page 15 is the overlay font: 256 x 128, white with the glyphs in alpha,
// described by the rectangle table below. Pages 0 and 16 are empty.
#pragma once
#include <cstdint>

constexpr int32_t BUILTIN_PAGE_COUNT = 17;
constexpr int32_t BUILTIN_SHAPE_SIDE = 64;

// The table, made on first use; it lives as long as the process.
const uint8_t* GR_BuiltInPages(uint32_t* size);

constexpr int32_t BUILTIN_FONT_PAGE = 15;
constexpr int32_t BUILTIN_FONT_WIDTH = 256;
constexpr int32_t BUILTIN_FONT_HEIGHT = 128;
constexpr int32_t BUILTIN_FONT_FIRST = 32;
constexpr int32_t BUILTIN_FONT_LAST = 136;

// The overlay font's glyph rectangles: 4 bytes (left, top, width, height)
// for each character from BUILTIN_FONT_FIRST to BUILTIN_FONT_LAST.
const uint8_t* GR_BuiltInFontRects();
