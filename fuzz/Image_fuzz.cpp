// libFuzzer target: the image decoders (PNG, JPEG, GIF, BMP, DDS, TGA) as
// sprite_add and background_add reach them, and the texture-page maker that
// takes the asset file's pages (the same images, or a RAW block). A decoded
// image must be no larger than the decoders promise.
#include <cstring>
#include <vector>

#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Host/Host_RenderDeviceRecording.h"
#include "fuzz/FuzzSupport.h"

namespace {

CRecordingRenderDevice* g_device;

void Setup() {
  fuzz::Quiet();
  g_device = new CRecordingRenderDevice();
  if (!GR_D3D_Init(g_device, 64, 64, 0)) std::abort();
  g_device->ClearLog();
}

void Input(const uint8_t* data, size_t size) {
  if (size > 4 << 20) return;
  int32_t live = g_device->LiveObjects();
  int32_t w = 0, h = 0;
  uint32_t* pixels = Image_DecodeToBlock(data, uint32_t(size), &w, &h);
  if (pixels) {
    if (!Image_SizeAllowed(w, h, "fuzz") || MemoryManager::GetSize(pixels) < int64_t(w) * h * 4) std::abort();
    uint32_t sum = 0;
    for (int64_t i = 0; i < int64_t(w) * h; ++i) sum += pixels[i];  // every pixel is there to read
    (void)sum;
  }
  MEM_FREE(pixels);
  // The page maker changes the bytes in place, as it may in the file image.
  std::vector<uint8_t> page(data, data + size);
  STextureInfo info;
  STexture* texture = GR_D3D_CreateTextureFromPage(page.data(), uint32_t(size), &info, 0);
  if (texture) GR_D3D_FreeTexture(texture);
  g_device->ClearLog();
  if (g_device->LiveObjects() != live) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  return fuzz::Checked(data, size, Input);
}
