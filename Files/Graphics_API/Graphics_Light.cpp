/*
 * Sends fixed-function lighting to the device: an ambient colour, directional and point lights,
 * and their on/off switches. Each of these calls does nothing without a device, and calls
 * GraphicsFlush first so that queued geometry is drawn with the old lighting. Light indices wrap
 * at eight, so 8 addresses light 0.
 */
#include "Graphics_API/Graphics_Light.h"

#include <cstring>

#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_RenderState.h"

ShaderLightState g_ShaderLights = {};

namespace {
// Red is the lowest byte: 0x0000FF80 gives red 128/255, green 1 and blue 0.
void Diffuse(float out[4], uint32_t colour) {
  out[0] = float(colour & 0xFF) / 255.0f;
  out[1] = float(colour >> 8 & 0xFF) / 255.0f;
  out[2] = float(colour >> 16 & 0xFF) / 255.0f;
  out[3] = 0;
}
}  // namespace

void GR_Light_ResetModuleState() { memset(&g_ShaderLights, 0, sizeof g_ShaderLights); }

void GR_D3D_LightDefineAmbient(uint32_t colour) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return;
  GraphicsFlush();
  HostMaterial m = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 1};
  d->SetMaterial(m);
  // Swaps red and blue for the device, so 0x000000FF becomes 0x00FF0000.
  d->SetRenderState(HRS_AMBIENT, (colour & 0xFF00FF00u) | (colour & 0xFF) << 16 | (colour >> 16 & 0xFF));
}

void GR_D3D_LightDefineDirection(int32_t index, float x, float y, float z, uint32_t colour) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return;
  GraphicsFlush();
  HostLight l = {};
  l.type = HLIGHT_DIRECTIONAL;
  Diffuse(l.diffuse, colour);
  l.direction[0] = x;
  l.direction[1] = y;
  l.direction[2] = z;
  d->SetLight(index & 7, l);
}

void GR_D3D_LightDefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return;
  GraphicsFlush();
  HostLight l = {};
  l.type = HLIGHT_POINT;
  Diffuse(l.diffuse, colour);
  l.position[0] = x;
  l.position[1] = y;
  l.position[2] = z;
  l.range = range;
  l.attenuation0 = 1;
  // Brightness falls as 1 / (1 + distance / range), so it is half at the range itself; a range of
  // zero or less gives no falloff.
  l.attenuation1 = range > 0 ? 1.0f / range : 0.0f;
  d->SetLight(index & 7, l);
}

void GR_D3D_LightEnable(int32_t index, bool on) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return;
  GraphicsFlush();
  d->LightEnable(index & 7, on);
}

void GR_D3D_ViewChangedHook() {}
