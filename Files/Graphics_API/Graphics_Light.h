// The eight lights and the ambient colour: the device's fixed-function
// lights and the copy that shaders receive (ShaderLightState).
#pragma once
#include <cstdint>

struct ShaderLightState {
  float posRange[8][4];   // a directional light has all four 0
  float enabled[8];       // 1 or 0
  float colour[8][4];     // 0..1
  float direction[8][4];  // a point light has all four 0
  uint8_t lightingEnabled;
  uint32_t ambientColour;  // byte 0 red .. byte 3 alpha
};
extern ShaderLightState g_ShaderLights;

void GR_D3D_LightDefineAmbient(uint32_t colour);
void GR_D3D_LightDefineDirection(int32_t index, float x, float y, float z, uint32_t colour);
void GR_D3D_LightDefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void GR_D3D_LightEnable(int32_t index, bool on);
void GR_D3D_ViewChangedHook();
void GR_Light_ResetModuleState();
