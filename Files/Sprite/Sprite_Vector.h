// Vector sprites: placed shapes triangulated ahead of time (fill and line
// triangles with optional anti-aliasing fringes, coloured by solid colours,
// gradients or bitmap fills), grouped into frames. Coordinates are stored in
// twentieths of a pixel.
#pragma once
#include <cstdint>

#include "Files/Graphics_API/Graphics_Matrix.h"

struct STexture;

constexpr float VECTOR_UNIT = 0.05f;

enum : int32_t { eVectorFill_None = 0, eVectorFill_Solid = 1, eVectorFill_Gradient = 2, eVectorFill_Bitmap = 3 };

struct SVectorFill {
  int32_t type;
  uint32_t colour;  // ARGB (solid)
  int32_t gradientKind;  // 0 linear, 1 radial
  SMatrix matrix;
  int32_t stopCount;
  uint8_t* ratios;
  uint32_t* stopColours;  // ARGB
  int32_t texture;  // gradient texture slot, -1 for none
  STexture* record;
  int32_t bitmapKind;
  int32_t bitmapItem;  // -1 when not found
};

struct SVectorMesh {
  int32_t fillStyle, lineStyle;
  int32_t points, fillTriangles, linePoints, lineTriangles, fillEdges, fillFringes, lineEdges, lineFringes;
  float* fillXY;
  uint16_t* fillIndices;
  float* lineXY;
  uint16_t* lineIndices;
  uint16_t* fillEdgeIndices;
  float* fillFringeXY;
  uint16_t* lineEdgeIndices;
  float* lineFringeXY;
};

struct SVectorSubshape {
  int32_t fillCount;
  SVectorFill* fills;
  int32_t lineCount;
  uint32_t* lineColours;  // ARGB
  int32_t meshCount;
  SVectorMesh* meshes;
};

enum : int32_t { eVectorItem_Shape = 1, eVectorItem_Bitmap = 2 };

struct SVectorItem {
  int32_t kind;
  int32_t id;
  float bounds[4];
  int32_t subshapeCount;
  SVectorSubshape* subshapes;
  int32_t texture;  // bitmap items: slot, -1 until made
  STexture* record;
  int32_t width, height;
};

struct SVectorPlacement {
  bool visible;
  int32_t item, depth, clipDepth;
  int32_t multiply[4];  // blue, green, red, alpha
  int32_t add[4];
  float bounds[4];
  SMatrix matrix;
};

struct SVectorFrame {
  float left, right, top, bottom;
  int32_t count;
  SVectorPlacement* placements;
};

struct SVectorData {
  int32_t version;
  int32_t itemCount;
  SVectorItem* items;
  int32_t frameCount;
  float left, right, top, bottom;
  SVectorFrame* frames;
};

// Colour of a gradient at a position 0..255 (ARGB); 0 without stops.
uint32_t VectorGradient_ColourAt(const SVectorFill& gradient, int32_t position);
// The gradient's lookup texture: 256 x 1 (linear) or 64 x 64 (radial).
void VectorGradient_CreateTexture(SVectorFill* gradient);
// Frees everything the data holds, textures included, then the data.
void VectorData_Free(SVectorData* data);
