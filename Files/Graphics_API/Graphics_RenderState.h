// The render-state cache: drawing code sets wanted values here; the batcher
// refuses to extend a batch while anything is dirty and applies the dirty
// states when it flushes. Below the cache a shadow of every device state
// keeps the device from hearing a value it already holds. On top sit the
// back ends of the script-visible drawing settings, which also keep their
// own copy so the whole state can be applied again after a reset.
#pragma once
#include <cstdint>

class IBuffer;

class CRenderStateCache {
 public:
  CRenderStateCache();
  void SetRenderState(int32_t id, int32_t value);
  void SetSamplerState(int32_t stage, int32_t kind, int32_t value);
  int32_t GetRenderState(int32_t id) const;
  int32_t GetSamplerState(int32_t stage, int32_t kind) const;
  void Save();
  void Restore();
  void Flush();
  void ApplyAll();
  int32_t WriteToBuffer(IBuffer* buffer) const;
  // Back to the defaults (tests, and a restarted game).
  void Reinit();

  uint64_t renderDirty;
  int32_t applied[33];
  int32_t wanted[33];
  uint64_t samplerDirty;
  int32_t appliedSampler[32];
  int32_t wantedSampler[32];
  int32_t saved[33];
  int32_t savedSampler[32];
};
extern CRenderStateCache g_RenderStateCache;

// Cache ids.
enum : int32_t {
  RS_ZENABLE = 1, RS_FILLMODE, RS_SHADEMODE, RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_SRCBLEND, RS_DESTBLEND,
  RS_CULLMODE, RS_ZFUNC, RS_ALPHAREF, RS_ALPHAFUNC, RS_ALPHABLENDENABLE, RS_FOGENABLE, RS_FOGCOLOR = 15,
  RS_FOGTABLEMODE, RS_FOGSTART, RS_FOGEND, RS_RANGEFOGENABLE = 20, RS_LIGHTING, RS_FOGVERTEXMODE = 23,
  RS_COLORWRITEENABLE, RS_STENCILENABLE, RS_STENCILFAIL, RS_STENCILZFAIL, RS_STENCILPASS, RS_STENCILFUNC,
  RS_STENCILREF, RS_STENCILMASK, RS_STENCILWRITEMASK
};

// --- device layer
void GR_D3D_SetRenderState(int32_t id, int32_t value);
void GR_D3D_SetRenderStateDirect(int32_t state, uint32_t value);
void GR_D3D_SetSamplerState(int32_t stage, int32_t kind, int32_t value);
void GR_D3D_ResetRenderStates();
void GR_D3D_ResetSamplerShadow();
void GR_D3D_SnapshotRenderStates();
int32_t GR_D3D_GetFogCaps();
void GR_D3D_SetTextureBlendingStage(bool on);
// The device value of a cache id and engine value (-1 for ids without a device state).
int32_t GR_D3D_TranslateRenderState(int32_t id, int32_t value, int32_t* state);

struct SRenderSideFlags {
  bool zEnabled, fogEnabled, lightingEnabled;
  int32_t rawCull;
};
extern SRenderSideFlags g_RenderSideFlags;

// --- stored drawing settings and their back ends
struct SDrawSettings {
  bool culling;
  int32_t blendSource, blendDest;
  bool lighting, smoothShading, hidden;
  bool fogEnabled;
  int32_t fogColour;
  float fogStart, fogEnd;
  bool textureBlending;
  uint8_t textureRepeat[8];
  uint8_t textureInterpolation[8];
  int32_t colourWriteMask;
  bool alphaTest;
  int32_t alphaTestRef;
  int32_t alphaTestFunc;
  bool perspective;
  bool mode3D;
};
extern SDrawSettings g_DrawSettings;
void GR_ResetDrawSettings();

void GR_SetBlendModeExt(int32_t source, int32_t dest);
void GR_SetBlendMode(int32_t mode);
void GR_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_3D_SetCulling(bool on);
void GR_3D_SetHidden(bool on);
void GR_3D_SetLighting(bool on);
void GR_3D_SetShading(bool smooth);
void GR_3D_SetZWriteEnable(bool on);
void GR_3D_SetPerspective(bool on);
void GR_3D_SetFog(bool enable, int32_t colour, int32_t start, int32_t end);
void GR_SetAlphaTest(bool on);
bool GR_GetAlphaTest();
void GR_SetAlphaTestRef(int32_t value);
int32_t GR_GetAlphaTestRef();
void GR_SetAlphaTestFunc(int32_t function);
void GR_SetTextureInterpolation(bool on);
void GR_SetTextureInterpolationExt(int32_t stage, bool on);
void GR_SetTextureRepeat(bool on);
void GR_SetTextureRepeatExt(int32_t stage, bool on);
void GR_SetTextureBlending(bool on);
bool GR_GetTextureRepeat();
bool GR_GetTextureInterpolation();
// After device creation and every reset.
void GR_D3D_ApplyDrawState();
// The fog range follows the projection (called when the projection changes).
void GR_UpdateFogRange();
