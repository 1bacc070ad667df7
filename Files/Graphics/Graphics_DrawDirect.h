// Drawing entries of compiled code: the same work as the draw_set_colour and
// draw_sprite_ext built-ins, called without building a script call. The
// built-ins are looked up once; a build without the drawing area draws nothing.
#pragma once
#include <cstdint>

class CInstance;

// draw_set_colour with a colour of red in the low byte, then green, then blue.
void DrawDirect_SetColour(uint32_t colour);
// draw_sprite_ext; a negative subimage draws the instance's current image.
void DrawDirect_SpriteExt(CInstance* inst, int32_t sprite, int32_t subimage, float x, float y, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha);
// Forgets the looked-up routines (the built-in table was rebuilt).
void DrawDirect_Reset();
