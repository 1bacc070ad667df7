// A small skeleton for tests: a root bone and an arm bone; a body slot whose
// 20 x 20 region comes from the "red" or the "blue" skin, an arm slot with a
// 20 x 20 textured mesh (two triangles over the green region) and a
// diamond-shaped bounding box of radius 10 on the root. Animation "up" holds
// the arm 30 units above the root, "down" 30 units below (y points up in the
// skeleton's own space); "turn" turns the arm by 90 degrees over one second.
// The atlas page is 24 x 8: red, green and blue 8 x 8 squares side by side.
#pragma once
#include <cstdint>
#include <vector>

namespace skeleton_fixture {

constexpr const char* kJson = R"({
 "bones": [ {"name": "root"}, {"name": "arm", "parent": "root"} ],
 "slots": [ {"name": "body", "bone": "root", "attachment": "body"},
            {"name": "arm", "bone": "arm", "attachment": "patch"},
            {"name": "hit", "bone": "root", "attachment": "hit"} ],
 "skins": {
   "default": {
     "arm": { "patch": {"type": "mesh", "name": "green", "uvs": [0,0, 1,0, 1,1, 0,1],
                        "triangles": [0,1,2, 2,3,0], "vertices": [-10,10, 10,10, 10,-10, -10,-10]} },
     "hit": { "hit": {"type": "boundingbox", "vertices": [0,-10, 10,0, 0,10, -10,0]} } },
   "red": { "body": { "body": {"name": "red", "width": 20, "height": 20} } },
   "blue": { "body": { "body": {"name": "blue", "width": 20, "height": 20} } } },
 "animations": {
   "up": { "bones": { "arm": { "translate": [ {"time": 0, "y": 30}, {"time": 1, "y": 30} ] } } },
   "down": { "bones": { "arm": { "translate": [ {"time": 0, "y": -30}, {"time": 1, "y": -30} ] } } },
   "turn": { "bones": { "arm": { "rotate": [ {"time": 0, "angle": 0}, {"time": 1, "angle": 90} ] } } } }
})";

constexpr const char* kAtlas =
    "page.png\nsize: 24,8\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
    "red\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n"
    "green\n  rotate: false\n  xy: 8, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n"
    "blue\n  rotate: false\n  xy: 16, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";

// The page's pixels, RGBA bytes, row by row.
inline std::vector<uint8_t> PagePixels() {
  std::vector<uint8_t> p(24 * 8 * 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 24; ++x) {
      uint8_t* px = &p[size_t(y * 24 + x) * 4];
      px[0] = x < 8 ? 255 : 0;
      px[1] = x >= 8 && x < 16 ? 255 : 0;
      px[2] = x >= 16 ? 255 : 0;
      px[3] = 255;
    }
  return p;
}

}  // namespace skeleton_fixture
