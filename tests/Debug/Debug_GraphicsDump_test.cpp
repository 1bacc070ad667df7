// The graphics records of the debugger's paused state: the render-state
// snapshot and the surface list, written from the device the game draws with.
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Dump.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Graphics/GraphicsTestSupport.h"
#include "support/DebugClient.h"

namespace {

using debugclient::WordAt;

class GraphicsDumpTest : public GraphicsTest {
 protected:
  void TearDown() override {
    delete buffer_;
    GraphicsTest::TearDown();
  }
  // The words written since the buffer was made.
  std::vector<uint32_t> Words() const {
    std::vector<uint32_t> w;
    // `position` marks the end of what was written, and the loop takes whole words, so a tail
    // shorter than 4 bytes is left out.
    for (int32_t at = 0; at + 4 <= buffer_->position; at += 4) w.push_back(WordAt(buffer_->data + at));
    return w;
  }
  // GoogleTest builds a new fixture object for each test, so each one starts with an empty buffer.
  IBuffer* buffer_ = new Buffer_Standard(1024, eBuffer_Grow, 1);
};

TEST_F(GraphicsDumpTest, GraphicsStateCarriesTheWantedStatesColourAlphaAnd3D) {
  Debug_WriteGraphicsState(buffer_, false);
  EXPECT_EQ(Words(), std::vector<uint32_t>{0});
  // Rewinding makes the second write replace the single 0 word, and Words() then sees that write
  // alone.
  buffer_->Seek(0, 0);
  GR_SetColour(0x123456);
  GR_SetAlpha(0.2);
  g_RenderStateCache.SetRenderState(RS_ALPHABLENDENABLE, 0);
  Debug_WriteGraphicsState(buffer_, true);
  std::vector<uint32_t> w = Words();
  // One count word and 35 values: 32 render states, the colour, the alpha and the 3D flag.
  ASSERT_EQ(w.size(), 36u);
  EXPECT_EQ(w[0], 35u);
  // The count fills slot 0, so a state's id is also its index in `w`.
  for (int32_t id = 1; id <= 32; ++id) EXPECT_EQ(w[size_t(id)], uint32_t(g_RenderStateCache.wanted[id])) << id;
  EXPECT_EQ(w[RS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(w[33], GR_GetColour());
  // Alpha is written as a byte value: 0.2 * 255 = 51.
  EXPECT_EQ(w[34], 51u);
  EXPECT_EQ(w[35], 0u);  // 2D
}

TEST_F(GraphicsDumpTest, SurfaceListNamesTheApplicationSurfaceAndEverySurface) {
  int32_t a = GR_Surface_Create(8, 8, -1), b = GR_Surface_Create(4, 4, -1);
  Debug_WriteSurfaceList(buffer_, true);
  std::vector<uint32_t> w = Words();
  // Texture count, application surface id, surface count and the two surface ids.
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(int32_t(w[0]), GR_Texture_Count());
  EXPECT_GT(int32_t(w[0]), 0);
  EXPECT_EQ(int32_t(w[1]), g_AppSurface.surfaceId);
  EXPECT_EQ(w[2], 2u);
  EXPECT_EQ((std::vector<uint32_t>{w[3], w[4]}), (std::vector<uint32_t>{uint32_t(a), uint32_t(b)}));
  GR_Surface_FreeAll();
}

}  // namespace
