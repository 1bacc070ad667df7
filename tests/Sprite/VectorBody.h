// A small vector sprite body for tests and the fuzz seeds.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace vector_body {

// Little-endian body builder.
struct Body {
  std::vector<uint8_t> b;
  Body& W(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Body& F(float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    return W(w);
  }
  Body& Matrix(float tx, float ty) {
    const float m[9] = {1, 0, tx, 0, 1, ty, 0, 0, 1};
    for (float v : m) F(v);
    return *this;
  }
};

// Version 6 with 16 bytes of tables; a 2 x 2 raw bitmap (id 7), then a shape
// with a solid, a gradient and a bitmap fill and one triangle mesh; two
// frames, the second placing the shape twice; `masks` run-length masks of
// maskW x maskH.
inline std::vector<uint8_t> MakeBody(int32_t masks, uint32_t triangleIndex = 2, int32_t maskW = 4, int32_t maskH = 2) {
  Body d;
  d.W(0x80000000u | 16).W(6);
  for (int i = 0; i < 4; ++i) d.W(0xDEADBEEF);
  d.W(2);
  d.W(2).W(7).W(6).W(2).W(2).W(16).W(0).W(0);
  for (int i = 0; i < 4; ++i) d.W(0xFF0000FF);  // red, opaque
  d.W(1).W(1).F(0).F(0).F(200).F(200).W(1);
  d.W(3).W(1).W(1);  // fills, lines, meshes
  d.W(1).W(0x80FF0000);  // solid blue at half alpha (bytes 0,0,FF,80)
  (void)0;
  d.W(2).W(0).Matrix(0, 0).W(2).W(0).W(0xFF000000).W(255).W(0xFFFFFFFF);
  d.W(3).W(0).W(7).Matrix(0, 0);
  d.W(0xFF00FF00);  // line colour
  // 12-word mesh header: 3 points, 1 triangle, 3 edges, 3 fringes.
  d.W(0).W(0).W(0).W(3).W(0).W(1).W(0).W(0).W(3).W(3).W(0).W(0);
  d.F(0).F(0).F(200).F(0).F(0).F(200);
  d.W(0).W(1).W(triangleIndex);
  d.W(0).W(1).W(1).W(2).W(2).W(0);
  for (int i = 0; i < 6; ++i) d.F(0.5f);
  // Frames header: unused, 2 frames, bounds (twentieths), masks.
  d.W(0).W(2).F(0).F(400).F(0).F(300).W(uint32_t(masks)).W(masks ? uint32_t(maskW) : 0).W(masks ? uint32_t(maskH) : 0);
  for (int f = 0; f < 2; ++f) {
    d.W(uint32_t(f + 1)).F(0).F(400).F(0).F(300);
    for (int p = 0; p <= f; ++p) {
      d.W(1).W(1).W(uint32_t(p + 1)).W(0);
      for (int i = 0; i < 4; ++i) d.W(256);
      for (int i = 0; i < 4; ++i) d.W(0);
      for (int i = 0; i < 4; ++i) d.F(20);
      d.Matrix(20.0f * p, 0);
    }
  }
  for (int m = 0; m < masks; ++m) d.W(3).W(0x00820083u);  // 4 set, 1 clear, 3 set; padded
  return d.b;
}

}  // namespace vector_body
