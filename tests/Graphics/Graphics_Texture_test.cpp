/*
 * Checks the path of texture pixels from caller memory or asset pages, through conversion and
 * upload, to the texture the device holds. Tests build input with RawBlock or PNG_EncodeToMemory,
 * then read the device's copy back through CRecordingRenderDevice::TexturePixels or look at the
 * calls it logged. The later tests cover slots, which name textures by number, and starting and
 * shutting down with or without a device. Draws are batched, so a test calls GraphicsFlush before
 * it looks for draw or bind calls in the log.
 */
#include "GraphicsTestSupport.h"
#include "Graphics/Graphics_Display.h"
#include "Graphics/Graphics_TextureSlot.h"
#include "Graphics_API/Graphics_Image.h"
#include "Runner/Runner_Form.h"
#include "Tools/AssetWriter/AssetWriter.h"

using namespace AssetWriter;

namespace {

class TextureTest : public GraphicsTest {};

// Ordinary sides go up to the next power of two and stop at 4,096: 300 gives 512, 10 gives 16,
// 5000 gives 4096, and 1 stays 1. A render target keeps its exact size, so 300 x 200 is unchanged,
// and it carries the default pool flag instead of the managed one.
TEST_F(TextureTest, SidesRoundUpToPowersOfTwo) {
  struct Case {
    int32_t w, h, ew, eh;
    bool target;
  } cases[] = {{300, 200, 512, 256, false}, {5000, 10, 4096, 16, false}, {300, 200, 300, 200, true}, {1, 1, 1, 1, false}};
  for (const Case& c : cases) {
    STexture* t = GR_D3D_CreateTexture(c.w, c.h, 1, c.target ? 1 : 0, 6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), c.ew) << c.w;
    EXPECT_EQ(t->Height(), c.eh) << c.h;
    EXPECT_EQ(t->flags, c.target ? TEXFLAG_DEFAULT_POOL : TEXFLAG_MANAGED);
    GR_D3D_FreeTexture(t);
  }
}

// Builds a 16-byte header, the tag and three 32-bit values with the low byte first (300 becomes 2C
// 01 00 00), followed by the pixels. The pixel count is not checked against w and h, which lets a
// test build a block that is too short.
std::vector<uint8_t> RawBlock(uint32_t w, uint32_t h, uint32_t format, std::vector<uint8_t> pixels) {
  std::vector<uint8_t> b = {'R', 'A', 'W', ' '};
  for (uint32_t v : {w, h, format})
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST_F(TextureTest, RawBlocksAreConvertedToDeviceOrder) {
  // Format 0 holds four bytes a pixel. The first and third swap places on the way to the device,
  // so 10 20 30 40 arrives as 30 20 10 40.
  auto raw32 = RawBlock(1, 1, 0, {0x10, 0x20, 0x30, 0x40});
  STextureInfo info;
  STexture* t = GR_D3D_CreateTextureFromPage(raw32.data(), uint32_t(raw32.size()), &info, 0);
  ASSERT_NE(t, nullptr);
  const uint8_t* up = CRecordingRenderDevice::TexturePixels(t->texture);
  EXPECT_EQ(up[0], 0x30);
  EXPECT_EQ(up[1], 0x20);
  EXPECT_EQ(up[2], 0x10);
  EXPECT_EQ(up[3], 0x40);
  GR_D3D_FreeTexture(t);

  // Format 1 holds two bytes a pixel, low byte first, so 34 12 is 0x1234. Its four 4-bit fields
  // come out in reverse order, as 0x4321.
  auto raw16 = RawBlock(1, 1, 1, {0x34, 0x12});
  t = GR_D3D_CreateTextureFromPage(raw16.data(), uint32_t(raw16.size()), &info, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.format, 11);
  up = CRecordingRenderDevice::TexturePixels(t->texture);
  EXPECT_EQ(up[0] | up[1] << 8, 0x4321);
  GR_D3D_FreeTexture(t);

  auto other = RawBlock(1, 1, 2, {0, 0, 0, 0});
  EXPECT_EQ(GR_D3D_CreateTextureFromPage(other.data(), uint32_t(other.size()), &info, 0), nullptr);
  // A block that claims more pixels than it holds is refused.
  auto shortBlock = RawBlock(64, 64, 0, {1, 2, 3, 4});
  // 64 x 64 pixels of four bytes need 16,384 bytes after the header, and this block has 4.
  EXPECT_EQ(GR_D3D_CreateTextureFromPage(shortBlock.data(), uint32_t(shortBlock.size()), &info, 0), nullptr);
}

// Pixels whose width differs from the texture's keep their rows: a 5000-wide
// image is cut at 4,096 and a 3-wide 16-bit page lands in a 4-wide texture,
// each texture row taking the start of its own source row.
TEST_F(TextureTest, UploadsKeepEachSourceRowOnItsOwnRow) {
  std::vector<uint32_t> wide(5000 * 2);
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = i < 5000 ? 0xFFFF0000u : 0xFF00FF00u;
  STextureInfo info;
  STexture* t = GR_D3D_CreateTextureFromPixels(wide.data(), 5000, 2, &info);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Width(), 4096);
  const uint32_t* up = reinterpret_cast<const uint32_t*>(CRecordingRenderDevice::TexturePixels(t->texture));
  // Index 4095 ends the first texture row and 4096 starts the second. A copy that ran straight on
  // through the source would still be inside the 5000-wide first row at 4096 and show its colour
  // there.
  EXPECT_EQ(up[4095], 0xFFFF0000u);
  EXPECT_EQ(up[4096], 0xFF00FF00u);
  EXPECT_EQ(up[4096 + 4095], 0xFF00FF00u);
  GR_D3D_FreeTexture(t);

  // A source row is 6 bytes and a texture row 8. Each pixel's 4-bit fields are equal, so the
  // conversion leaves these values as they are.
  auto raw16 = RawBlock(3, 2, 1, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22});
  t = GR_D3D_CreateTextureFromPage(raw16.data(), uint32_t(raw16.size()), &info, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Width(), 4);
  const uint8_t* up16 = CRecordingRenderDevice::TexturePixels(t->texture);
  EXPECT_EQ(up16[2 * 2], 0x11);
  EXPECT_EQ(up16[4 * 2], 0x22) << "the second row starts one texture row on";
  // Byte 12 is the check that tells rows apart from a straight copy: 12 source bytes copied
  // without a gap would end at byte 11, yet still put 0x22 at byte 8.
  EXPECT_EQ(up16[6 * 2], 0x22);
  GR_D3D_FreeTexture(t);
}

TEST_F(TextureTest, RegionUpdatesOutsideTheTextureSucceedWithoutCalls) {
  STexture* t = GR_D3D_CreateTexture(16, 16, 1, 0, 6);
  device_->ClearLog();
  // The span from -20 to -10 ends left of the texture, and the next region has no width. Both
  // count as success, and neither locks the device texture.
  EXPECT_TRUE(GR_D3D_UpdateTextureRegion(t, -20, 0, 10, 4));
  EXPECT_TRUE(GR_D3D_UpdateTextureRegion(t, 2, 2, 0, 4));
  EXPECT_EQ(device_->Count(HREC_LOCKRECT), 0);
  // The update takes its data from t->pixels, so the new value is written there first. The width
  // of 100 from column 4 is cut at the 16-wide edge, and column 5 of row 3 lies inside what
  // remains.
  reinterpret_cast<uint32_t*>(t->pixels)[16 * 3 + 5] = 0xAABBCCDD;
  EXPECT_TRUE(GR_D3D_UpdateTextureRegion(t, 4, 3, 100, 1));
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(CRecordingRenderDevice::TexturePixels(t->texture))[16 * 3 + 5],
            0xAABBCCDDu);
  EXPECT_FALSE(GR_D3D_UpdateTextureRegion(nullptr, 0, 0, 1, 1));
  GR_D3D_FreeTexture(t);
}

TEST_F(TextureTest, AlphaTextureTakesCoverageAsAlpha) {
  const uint8_t coverage[4] = {0, 64, 128, 255};
  int32_t slot = GR_Texture_CreateAlphaTexture(2, 2, coverage);
  ASSERT_GE(slot, 0);
  auto* px = reinterpret_cast<const uint32_t*>(CRecordingRenderDevice::TexturePixels(GR_Texture_Get(slot)->texture));
  // Colour is white throughout and coverage fills the top byte: 64 is 0x40, giving 0x40FFFFFF.
  EXPECT_EQ(px[0], 0x00FFFFFFu);
  EXPECT_EQ(px[1], 0x40FFFFFFu);
  EXPECT_EQ(px[2 + 1], 0xFFFFFFFFu);  // row 1 at the texture's width of 2
}

TEST_F(TextureTest, SlotsAreReusedAfterFree) {
  int32_t a = GR_Texture_Create(4, 4, false), b = GR_Texture_Create(4, 4, false);
  GR_Texture_Free(a);
  EXPECT_FALSE(GR_Texture_Exists(a));
  // The freed number is handed out again before a new one, so a number kept after GR_Texture_Free
  // can come to name a different texture.
  EXPECT_EQ(GR_Texture_Create(8, 8, false), a);
  EXPECT_TRUE(GR_Texture_Exists(b));
  EXPECT_FLOAT_EQ(GR_Texture_GetUExtent(99), 1.0f);
  device_->failTextures = true;
  // When the device refuses a texture, both kinds of creation answer -1, and no surface is left
  // behind under id 0.
  EXPECT_EQ(GR_Texture_Create(4, 4, false), -1);
  EXPECT_EQ(GR_Surface_Create(4, 4, -1), -1);
  EXPECT_EQ(GR_Surface_Find(0), nullptr);
  device_->failTextures = false;
}

TEST_F(TextureTest, AssetTexturePagesBecomeSlotsAndEntriesNameThem) {
  const uint8_t rgba[4 * 4 * 4] = {255, 0, 0, 255};
  uint32_t pngSize = 0;
  uint8_t* png = PNG_EncodeToMemory(rgba, 4, 4, &pngSize);
  ASSERT_NE(png, nullptr);
  CWriter w;
  WriteGEN8(w, SGen8());
  STPageEntry e0, e1;
  // The entries name the pages crosswise: e0 uses the second page, the 4 x 4 PNG, and e1 the
  // first, the 2 x 2 raw block. The slot width of 4 checked below therefore shows that e0 was led
  // to its own page.
  e0.page = 1;
  e0.width = e0.height = e0.cropWidth = e0.cropHeight = e0.originalWidth = e0.originalHeight = 4;
  e1.page = 0;
  e1.width = e1.height = e1.cropWidth = e1.cropHeight = 2;
  WriteTPAG(w, {e0, e1});
  STexturePage p0, p1;
  p0.image = RawBlock(2, 2, 0, std::vector<uint8_t>(16, 0x80));
  p1.image.assign(png, png + pngSize);
  MEM_FREE(png);
  WriteTXTR(w, {p0, p1});
  std::vector<uint8_t> bytes = w.Finish();

  Form_Free();
  Chunk_ClearLoaders();
  Form_SetServices(SFormServices{});
  // The loader has to be in place before Chunk_Dispatch, which runs it; Chunk_ClearLoaders comes
  // earlier because it would remove it again.
  GR_Texture_InstallPageLoader();
  uint32_t length = 0;
  uint8_t* image = Form_ImageFromMemory(bytes.data(), bytes.size(), &length);
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(Chunk_PreScan(image, length));
  ASSERT_TRUE(Chunk_Dispatch(image, length));
  const uint8_t* tpag = Form_State().tpag;
  // The word at tpag + 4 is the first entry's offset from the start of the image, not from the
  // chunk.
  auto* entry0 = reinterpret_cast<TPAGE_ENTRY*>(image + Form_ReadU32(tpag + 4));
  // After the dispatch this field holds a slot number in place of the page index written to the
  // file.
  int32_t slot = entry0->Get(TPAGE_ENTRY::PAGE);
  ASSERT_TRUE(GR_Texture_Exists(slot));
  EXPECT_EQ(GR_Texture_GetSlot(slot)->width, 4);
  STexture* t = GR_Texture_Get(slot);
  EXPECT_EQ(CRecordingRenderDevice::TexturePixels(t->texture)[2], 255);  // red in device order
  EXPECT_TRUE(GR_PageEntry_Draw(entry0, 0, 0));
  GraphicsFlush();
  EXPECT_EQ(device_->Count(HREC_DRAW), 1);
  // The raw page in the file is as it was read: the converted pixels were a copy.
  Form_Free();
  Form_FreeImage(image);
  Form_SetServices(SFormServices{});
}

}  // namespace

namespace {

// The data starts like a PNG but cannot be decoded. The slot and its STexture still exist, only
// without a device texture, so drawing it succeeds and binds null.
TEST_F(TextureTest, UndecodablePageGivesASlotThatBindsNoTexture) {
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  int32_t slot = GR_Texture_CreateFromPage(junk, sizeof junk, 0);
  ASSERT_TRUE(GR_Texture_Exists(slot));
  ASSERT_NE(GR_Texture_Get(slot), nullptr);
  EXPECT_EQ(GR_Texture_Get(slot)->texture, nullptr);
  EXPECT_TRUE(GR_Texture_Draw(slot, 0, 0));
  GraphicsFlush();
  const HostRecordedCall* bind = device_->Last(HREC_SETTEXTURE);
  ASSERT_NE(bind, nullptr);
  EXPECT_EQ(bind->a[1], 0);
}

TEST_F(TextureTest, DeviceThatCannotStartRefusesInit) {
  // The fixture's device is already running, so it is shut down before the refusals are tried.
  GR_D3D_Shutdown();
  CRecordingRenderDevice other;
  EXPECT_FALSE(GR_D3D_Init(nullptr, 64, 64, 0));
  GR_SetDesktopSize(1920, 1080, 8);
  EXPECT_FALSE(GR_D3D_Init(&other, 64, 64, 0));
  GR_SetDesktopSize(1920, 1080, 32);
  // The requested width of 5000 gives way to the desktop's 1920, in both the screen size and the
  // view.
  ASSERT_TRUE(GR_D3D_Init(device_, 5000, 64, GR_INIT_FULLSCREEN));
  EXPECT_EQ(g_Graphics.screenWidth, 1920);  // fullscreen takes the desktop size
  EXPECT_EQ(g_View.drawWidth, 1920);
}

}  // namespace

// A run without a device (the dummy video driver) still loads its texture
// pages into slots; the display's shutdown gives the table back.
class UndrawnDisplayTest : public LeakCheckedTest {};

// The slot is never freed here, so releasing it is left to GR_Display_Shutdown.
TEST_F(UndrawnDisplayTest, ShutdownFreesTheSlotTableWithoutADevice) {
  ASSERT_EQ(GR_D3D_Device(), nullptr);
  auto raw = RawBlock(1, 1, 0, {1, 2, 3, 4});
  int32_t slot = GR_Texture_CreateFromPage(raw.data(), uint32_t(raw.size()), 0);
  EXPECT_GE(slot, 0);
  GR_Display_Shutdown();
}
