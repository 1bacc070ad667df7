// Colour words: scripts hold 0x00BBGGRR (red low); the device takes
// 0xAARRGGBB. Conversions, merging and the HSV rules.
#pragma once
#include <cstdint>

// Clamp to 0..1, times 255, truncated.
int32_t Colour_UnitToByte(double x);
uint32_t Colour_BGRToARGB(uint32_t colour, uint32_t alphaByte);
uint32_t Colour_WithAlpha(uint32_t word, uint32_t alphaByte);
// The engine colour with an alpha of 0 to 1.
uint32_t Colour_ToARGB(uint32_t colour, double alpha);
uint32_t GR_MergeColour(uint32_t c1, uint32_t c2, double t);
uint32_t GR_MergeColourF(uint32_t c1, uint32_t c2, double t);
uint32_t Colour_Lerp(uint32_t c1, uint32_t c2, double t);
// {hue, saturation, value} bytes.
void Colour_ToHSV(uint32_t colour, uint8_t out[3]);
uint32_t Colour_FromHSV(const uint8_t hsv[3]);
