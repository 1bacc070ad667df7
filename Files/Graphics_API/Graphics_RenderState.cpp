/*
 * Keeps render and sampler states in two layers. The cache records wanted values under the
 * program's own ids, and Flush passes the changed ones to the device layer, which translates them
 * to host states and skips values its shadow already holds. The GR_ setters also record their
 * setting in g_DrawSettings, from which GR_D3D_ApplyDrawState rebuilds the device state. Some
 * calls go straight to the device layer or the device, past the cache; code that resets the device
 * this way must follow with ApplyAll, or the cache believes its old values still apply.
 */
#include "Graphics_API/Graphics_RenderState.h"

#include <cstring>
#include <initializer_list>

#include "Buffer/IBuffer.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_Texture.h"

CRenderStateCache g_RenderStateCache;
SRenderSideFlags g_RenderSideFlags;
SDrawSettings g_DrawSettings;

namespace {
// Float bit patterns for 0.0 and 1.0, since fog distances are stored as raw bits in integer
// states.
constexpr uint32_t kFloatZero = 0x00000000u, kFloatOne = 0x3F800000u;

// The last value sent for each host state, indexed by host number and not by cache id; -1 marks an
// unknown value.
int32_t g_shadow[HOST_RENDER_STATE_COUNT];
int32_t g_savedShadow[HOST_RENDER_STATE_COUNT];
int32_t g_samplerShadow[8][16];

// Indexed by cache id. Entries 17 and 18 are the fog start and end as float bits, and 24 is the
// colour write mask with all four channels on.
const int32_t kDefaults[33] = {0, 0, 3, 1, 1, 0, 5, 6, 0, 4, 1, 5, 1, 0, 0, 0, 1,
                               int32_t(kFloatZero), int32_t(kFloatOne), 0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, -1, -1};

// These four helpers turn a value outside the accepted range into a fixed fallback, so that the
// device gets a valid one: CompareFn(4) stays 4, while CompareFn(0) becomes 8.
int32_t CompareFn(int32_t v) { return v >= 1 && v <= 7 ? v : 8; }
int32_t StencilOp(int32_t v) { return v >= 2 && v <= 8 ? v : 1; }
int32_t BlendFactor(int32_t v) { return v >= 2 && v <= 17 ? v : 1; }
int32_t FogMode(int32_t v) { return v >= 0 && v <= 2 ? v : 3; }

// Host state numbers that GR_D3D_SnapshotRenderStates skips.
bool Undefined(int32_t n) {
  if ((n >= 1 && n <= 6) || (n >= 10 && n <= 13) || n == 17 || n == 18 || n == 21 || (n >= 30 && n <= 33)) return true;
  if (n == 39 || n == 41 || (n >= 43 && n <= 46) || n == 49 || n == 51 || (n >= 64 && n <= 95)) return true;
  return n == 114 || n == 153 || n == 164 || n == 196 || n == 197;
}
}  // namespace

// --- cache

CRenderStateCache::CRenderStateCache() { Reinit(); }

// Makes the wanted, applied and saved copies equal, so nothing is dirty. No device call is made.
void CRenderStateCache::Reinit() {
  renderDirty = samplerDirty = 0;
  memcpy(applied, kDefaults, sizeof applied);
  memcpy(wanted, kDefaults, sizeof wanted);
  memcpy(saved, kDefaults, sizeof saved);
  memset(appliedSampler, 0, sizeof appliedSampler);
  memset(wantedSampler, 0, sizeof wantedSampler);
  memset(savedSampler, 0, sizeof savedSampler);
}

// A dirty bit tells that the wanted value differs from the applied one. With 0 applied, setting 1
// marks the state and setting 0 again clears the mark, so the device sees neither change. Ids
// outside 0 to 32 are ignored.
void CRenderStateCache::SetRenderState(int32_t id, int32_t value) {
  if (id < 0 || id > 32 || value == wanted[id]) return;
  // The masks need 64 bits because id 32 does not fit in a 32-bit one.
  if (value == applied[id])
    renderDirty &= ~(uint64_t(1) << id);
  else
    renderDirty |= uint64_t(1) << id;
  wanted[id] = value;
}

void CRenderStateCache::SetSamplerState(int32_t stage, int32_t kind, int32_t value) {
  if (stage < 0 || stage > 7 || kind < 0 || kind > 3) return;
  // Eight stages of four kinds share one array: stage 2, kind 3 is entry 11.
  int32_t i = stage * 4 + kind;
  if (value == wantedSampler[i]) return;
  if (value == appliedSampler[i])
    samplerDirty &= ~(uint64_t(1) << i);
  else
    samplerDirty |= uint64_t(1) << i;
  wantedSampler[i] = value;
}

// Returns the wanted value, which may not have reached the device yet.
int32_t CRenderStateCache::GetRenderState(int32_t id) const { return id >= 0 && id <= 32 ? wanted[id] : 0; }

int32_t CRenderStateCache::GetSamplerState(int32_t stage, int32_t kind) const {
  return stage >= 0 && stage <= 7 && kind >= 0 && kind <= 3 ? wantedSampler[stage * 4 + kind] : 0;
}

// There is one saved copy, so a second Save before Restore replaces the first.
void CRenderStateCache::Save() {
  memcpy(saved, wanted, sizeof saved);
  memcpy(savedSampler, wantedSampler, sizeof savedSampler);
}

// Changes only the wanted values and their dirty bits; the device follows at the next Flush.
// States that already match are left alone.
void CRenderStateCache::Restore() {
  for (int32_t id = 0; id <= 32; ++id) {
    if (saved[id] == wanted[id]) continue;
    if (saved[id] == applied[id])
      renderDirty &= ~(uint64_t(1) << id);
    else
      renderDirty |= uint64_t(1) << id;
    wanted[id] = saved[id];
  }
  for (int32_t i = 0; i < 32; ++i) {
    if (savedSampler[i] == wantedSampler[i]) continue;
    if (savedSampler[i] == appliedSampler[i])
      samplerDirty &= ~(uint64_t(1) << i);
    else
      samplerDirty |= uint64_t(1) << i;
    wantedSampler[i] = savedSampler[i];
  }
}

// Sends the dirty states in ascending id order, render states before sampler states, and records
// each as applied.
void CRenderStateCache::Flush() {
  if (renderDirty) {
    for (int32_t id = 0; id <= 32; ++id) {
      if (!(renderDirty & (uint64_t(1) << id))) continue;
      GR_D3D_SetRenderState(id, wanted[id]);
      applied[id] = wanted[id];
    }
    renderDirty = 0;
  }
  if (samplerDirty) {
    for (int32_t i = 0; i < 32; ++i) {
      if (!(samplerDirty & (uint64_t(1) << i))) continue;
      // Undoes the packing: entry 11 is stage 2, kind 3.
      GR_D3D_SetSamplerState(i / 4, i % 4, wantedSampler[i]);
      appliedSampler[i] = wantedSampler[i];
    }
    samplerDirty = 0;
  }
}

// Passes the listed states on even when wanted and applied agree, for use after the device has
// been changed behind the cache. The shadow in the device layer can still drop a value it already
// holds.
void CRenderStateCache::ApplyAll() {
  renderDirty = 0;
  for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 20, 21, 23, 24, 32})
    renderDirty |= uint64_t(1) << id;
  // Forces entries 0 to 9, which are stages 0 and 1 in full and both filters of stage 2. Higher
  // entries go out only if they were dirty.
  samplerDirty |= 0x3FF;
  Flush();
}

// Writes the wanted values of ids 1 to 32, lowest byte first on any machine. Id 0 is left out, so
// id 7 starts at byte 24. The result is 32 even when buffer is null.
int32_t CRenderStateCache::WriteToBuffer(IBuffer* buffer) const {
  uint8_t bytes[32 * 4];
  for (int32_t i = 0; i < 32; ++i) {
    uint32_t v = uint32_t(wanted[i + 1]);
    for (int32_t b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(v >> (8 * b));
  }
  if (buffer) buffer->WriteBlock(bytes, 4, 32);
  return 32;
}

// --- device layer

int32_t GR_D3D_TranslateRenderState(int32_t id, int32_t v, int32_t* state) {
  // An id without a host state leaves -1 here and returns the value unchanged, so callers must
  // test the state before using it as an index.
  int32_t s = -1;
  switch (id) {
    case 1: s = HRS_ZENABLE; break;
    case 2: s = HRS_FILLMODE; v = (v == 1 || v == 2) ? v : 3; break;
    case 3: s = HRS_SHADEMODE; v = v == 1 ? 1 : 2; break;
    case 4: s = HRS_ZWRITEENABLE; break;
    case 5: s = HRS_ALPHATESTENABLE; break;
    case 6: s = HRS_SRCBLEND; v = BlendFactor(v); break;
    case 7: s = HRS_DESTBLEND; v = BlendFactor(v); break;
    // The host numbers are one higher: 0, 1 and 2 become 1, 2 and 3, and other values become 1.
    case 8: s = HRS_CULLMODE; v = v == 1 ? 2 : v == 2 ? 3 : 1; break;
    case 9: s = HRS_ZFUNC; v = CompareFn(v); break;
    case 10: s = HRS_ALPHAREF; break;
    case 11: s = HRS_ALPHAFUNC; v = CompareFn(v); break;
    case 12: s = HRS_ALPHABLENDENABLE; break;
    case 13: s = HRS_FOGENABLE; break;
    case 15: s = HRS_FOGCOLOR; break;
    case 16: s = HRS_FOGTABLEMODE; v = FogMode(v); break;
    case 17: s = HRS_FOGSTART; break;
    case 18: s = HRS_FOGEND; break;
    case 20: s = HRS_RANGEFOGENABLE; break;
    case 21: s = HRS_LIGHTING; break;
    case 23: s = HRS_FOGVERTEXMODE; v = FogMode(v); break;
    case 24: s = HRS_COLORWRITEENABLE; v &= 15; break;
    case 25: s = HRS_STENCILENABLE; break;
    case 26: s = HRS_STENCILFAIL; v = StencilOp(v); break;
    case 27: s = HRS_STENCILZFAIL; v = StencilOp(v); break;
    case 28: s = HRS_STENCILPASS; v = StencilOp(v); break;
    case 29: s = HRS_STENCILFUNC; v = CompareFn(v); break;
    case 30: s = HRS_STENCILREF; break;
    case 31: s = HRS_STENCILMASK; break;
    case 32: s = HRS_STENCILWRITEMASK; break;
    default: break;
  }
  if (state) *state = s;
  return v;
}

void GR_D3D_SetRenderState(int32_t id, int32_t value) {
  int32_t state;
  int32_t v = GR_D3D_TranslateRenderState(id, value, &state);
  // The side flags take the untranslated value and are set before the early return, so they stay
  // right even when the device call is skipped.
  if (id == 1) g_RenderSideFlags.zEnabled = value != 0;
  if (id == 13) g_RenderSideFlags.fogEnabled = value != 0;
  if (id == 21) g_RenderSideFlags.lightingEnabled = value != 0;
  if (id == 8) g_RenderSideFlags.rawCull = value;
  // The negative test must come first, as it guards the array index.
  if (state < 0 || g_shadow[state] == v) return;
  // The shadow changes even without a device, so it has to be reset before a new device can be
  // relied on to receive these values.
  g_shadow[state] = v;
  if (IHostRenderDevice* d = GR_D3D_Device()) d->SetRenderState(state, uint32_t(v));
}

// Takes host state numbers and values without translation. It shares the shadow with
// GR_D3D_SetRenderState but does not update the cache.
void GR_D3D_SetRenderStateDirect(int32_t state, uint32_t value) {
  if (state < 0 || state >= HOST_RENDER_STATE_COUNT || g_shadow[state] == int32_t(value)) return;
  g_shadow[state] = int32_t(value);
  if (IHostRenderDevice* d = GR_D3D_Device()) d->SetRenderState(state, value);
}

void GR_D3D_SetSamplerState(int32_t stage, int32_t kind, int32_t value) {
  if (stage < 0 || stage > 7) return;
  int32_t type;
  uint32_t v;
  switch (kind) {
    // For the filters 0 means linear and anything else point; for the address modes below, 0 means
    // wrap and anything else clamp.
    case 0: type = HSAMP_MAGFILTER; v = value == 0 ? HTEXF_LINEAR : HTEXF_POINT; break;
    case 1: type = HSAMP_MINFILTER; v = value == 0 ? HTEXF_LINEAR : HTEXF_POINT; break;
    case 2: type = HSAMP_ADDRESSU; v = value == 0 ? HTADDRESS_WRAP : HTADDRESS_CLAMP; break;
    case 3: type = HSAMP_ADDRESSV; v = value == 0 ? HTADDRESS_WRAP : HTADDRESS_CLAMP; break;
    default: return;
  }
  if (g_samplerShadow[stage][type] == int32_t(v)) return;
  g_samplerShadow[stage][type] = int32_t(v);
  if (IHostRenderDevice* d = GR_D3D_Device()) d->SetSamplerState(stage, type, v);
}

void GR_D3D_ResetRenderStates() {
  // Forgetting the old values first keeps the shadow from suppressing the defaults sent below.
  for (auto& s : g_shadow) s = -1;
  const uint32_t defaults[][2] = {
      {HRS_LIGHTING, 1}, {HRS_ZENABLE, 1}, {HRS_FILLMODE, 3}, {HRS_SHADEMODE, 2}, {HRS_ZWRITEENABLE, 1},
      {HRS_ALPHATESTENABLE, 0}, {HRS_LASTPIXEL, 1}, {HRS_SRCBLEND, 2}, {HRS_DESTBLEND, 1}, {HRS_CULLMODE, 1},
      {HRS_ZFUNC, 4}, {HRS_ALPHAREF, 128}, {HRS_ALPHAFUNC, 8}, {HRS_DITHERENABLE, 1}, {HRS_ALPHABLENDENABLE, 0},
      {HRS_FOGENABLE, 0}, {HRS_SPECULARENABLE, 0}, {HRS_FOGCOLOR, 0}, {HRS_FOGTABLEMODE, 0}, {HRS_FOGSTART, 0},
      {HRS_FOGEND, 1}, {HRS_STENCILENABLE, 0}, {HRS_STENCILZFAIL, 1}, {HRS_COLORWRITEENABLE, 15},
      {HRS_BLENDOP, 1}, {HRS_NORMALIZENORMALS, 1}};
  for (const auto& d : defaults) GR_D3D_SetRenderStateDirect(int32_t(d[0]), d[1]);
}

// Clears the render state shadows as well as the sampler one, so that later values are sent again.
void GR_D3D_ResetSamplerShadow() {
  for (auto& s : g_shadow) s = -1;
  for (auto& s : g_savedShadow) s = -1;
  for (auto& stage : g_samplerShadow)
    for (auto& s : stage) s = -1;
}

void GR_D3D_SnapshotRenderStates() {
  for (int32_t n = 0; n < HOST_RENDER_STATE_COUNT; ++n)
    if (!Undefined(n)) g_savedShadow[n] = g_shadow[n];
}

// Returns 1 for table fog, 2 for vertex fog and 0 for neither or no device. Table fog wins when
// both exist.
int32_t GR_D3D_GetFogCaps() {
  if (!GR_D3D_Device()) return 0;
  if (g_Graphics.caps.fogTable) return 1;
  return g_Graphics.caps.fogVertex ? 2 : 0;
}

void GR_D3D_SetTextureBlendingStage(bool on) {
  IHostRenderDevice* d = GR_D3D_Device();
  if (!d) return;
  // On multiplies the texture by the vertex colour, in colour and alpha. Off takes argument 1
  // alone, which this branch sets to the texture.
  if (on) {
    d->SetTextureStageState(0, HTSS_COLOROP, HTOP_MODULATE);
    d->SetTextureStageState(0, HTSS_COLORARG1, HTA_TEXTURE);
    d->SetTextureStageState(0, HTSS_COLORARG2, HTA_DIFFUSE);
    d->SetTextureStageState(0, HTSS_ALPHAOP, HTOP_MODULATE);
    d->SetTextureStageState(0, HTSS_ALPHAARG1, HTA_TEXTURE);
    d->SetTextureStageState(0, HTSS_ALPHAARG2, HTA_DIFFUSE);
  } else {
    d->SetTextureStageState(0, HTSS_COLOROP, HTOP_SELECTARG1);
    d->SetTextureStageState(0, HTSS_ALPHAOP, HTOP_SELECTARG1);
  }
}

// --- drawing settings

void GR_ResetDrawSettings() {
  g_DrawSettings = SDrawSettings{};
  g_DrawSettings.blendSource = 5;
  g_DrawSettings.blendDest = 6;
  g_DrawSettings.smoothShading = true;
  g_DrawSettings.hidden = true;
  g_DrawSettings.fogEnd = 1.0f;
  g_DrawSettings.textureBlending = true;
  g_DrawSettings.colourWriteMask = 15;
  g_DrawSettings.alphaTestFunc = 5;
  g_RenderSideFlags = SRenderSideFlags{};
  GR_D3D_ResetSamplerShadow();
}

namespace {
// Objects in one source file are constructed in order, so this must stay below g_DrawSettings and
// g_RenderSideFlags, or their own construction would come after it.
struct SDrawSettingsInit {
  SDrawSettingsInit() { GR_ResetDrawSettings(); }
} g_drawSettingsInit;
}  // namespace

void GR_SetBlendModeExt(int32_t source, int32_t dest) {
  g_DrawSettings.blendSource = source;
  g_DrawSettings.blendDest = dest;
  g_RenderStateCache.SetRenderState(RS_SRCBLEND, source);
  g_RenderStateCache.SetRenderState(RS_DESTBLEND, dest);
}

void GR_SetBlendMode(int32_t mode) {
  switch (mode) {
    case 1: GR_SetBlendModeExt(5, 2); break;
    case 2: GR_SetBlendModeExt(5, 4); break;
    case 3: GR_SetBlendModeExt(1, 4); break;
    // Unknown modes fall back to 5 and 6, the same pair that GR_ResetDrawSettings sets.
    default: GR_SetBlendModeExt(5, 6); break;
  }
}

void GR_SetColourWriteEnable(bool r, bool g, bool b, bool a) {
  // One bit per channel: red and blue alone give 1 + 4 = 5.
  g_DrawSettings.colourWriteMask = int32_t(r) | int32_t(g) * 2 | int32_t(b) * 4 | int32_t(a) * 8;
  g_RenderStateCache.SetRenderState(RS_COLORWRITEENABLE, g_DrawSettings.colourWriteMask);
}

void GR_3D_SetCulling(bool on) {
  g_DrawSettings.culling = on;
  // The 2 reaches the device as 3 through GR_D3D_TranslateRenderState.
  g_RenderStateCache.SetRenderState(RS_CULLMODE, on ? 2 : 0);
}

void GR_3D_SetHidden(bool on) {
  g_DrawSettings.hidden = on;
  // Depth testing needs both this setting and 3D mode, so call this again after mode3D changes.
  g_RenderStateCache.SetRenderState(RS_ZENABLE, on && g_DrawSettings.mode3D ? 1 : 0);
}

void GR_3D_SetLighting(bool on) {
  g_DrawSettings.lighting = on;
  g_RenderStateCache.SetRenderState(RS_LIGHTING, on ? 1 : 0);
}

void GR_3D_SetShading(bool smooth) {
  g_DrawSettings.smoothShading = smooth;
  g_RenderStateCache.SetRenderState(RS_SHADEMODE, smooth ? 2 : 1);
}

void GR_3D_SetZWriteEnable(bool on) { g_RenderStateCache.SetRenderState(RS_ZWRITEENABLE, on ? 1 : 0); }
// Only recorded here; GR_SetView reads it when it next builds a projection.
void GR_3D_SetPerspective(bool on) { g_DrawSettings.perspective = on; }

// Called for each new projection as well as by GR_3D_SetFog, because the units of the fog
// distances depend on the projection.
void GR_UpdateFogRange() {
  float start = g_DrawSettings.fogStart, end = g_DrawSettings.fogEnd;
  if (g_View.orthographic) {
    float n = g_View.nearZ, f = g_View.farZ;
    // An orthographic projection has linear depth, so the distances become fractions of the depth
    // range. With planes at 1 and 32000, a distance of 1 gives 0 and 16000.5 gives 0.5.
    float a = (start - n) / (f - n), b = (end - n) / (f - n);
    uint32_t ua, ub;
    // The states take the bits of the float, so the value is copied bytewise and not converted to
    // an integer.
    memcpy(&ua, &a, 4);
    memcpy(&ub, &b, 4);
    // Goes to the device layer at once, while the perspective branch waits for the next Flush.
    GR_D3D_SetRenderStateDirect(HRS_FOGSTART, ua);
    GR_D3D_SetRenderStateDirect(HRS_FOGEND, ub);
  } else {
    int32_t sa, sb;
    memcpy(&sa, &start, 4);
    memcpy(&sb, &end, 4);
    g_RenderStateCache.SetRenderState(RS_FOGSTART, sa);
    g_RenderStateCache.SetRenderState(RS_FOGEND, sb);
  }
}

void GR_3D_SetFog(bool enable, int32_t colour, int32_t start, int32_t end) {
  // Runs at most twice. If the device supports neither kind of fog, the second pass records fog as
  // disabled and leaves through the branch for that.
  for (;;) {
    g_DrawSettings.fogEnabled = enable;
    g_DrawSettings.fogColour = colour;
    uint32_t c = uint32_t(colour);
    // Swaps red and blue and makes alpha opaque: 0x000000FF becomes 0xFFFF0000.
    uint32_t device = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
    // Distances are cut to 16 signed bits, so 40000 becomes -25536.
    g_DrawSettings.fogStart = float(int16_t(start));
    g_DrawSettings.fogEnd = float(int16_t(end));
    int32_t caps = GR_D3D_GetFogCaps();
    if (!enable) {
      g_RenderStateCache.SetRenderState(RS_FOGENABLE, 0);
      return;
    }
    g_RenderStateCache.SetRenderState(RS_FOGENABLE, 1);
    if (caps == 1) {
      g_RenderStateCache.SetRenderState(RS_FOGTABLEMODE, 3);
    } else if (caps == 2) {
      g_RenderStateCache.SetRenderState(RS_FOGVERTEXMODE, 3);
      // Range-based fog works with vertex fog only, so the table branch does not ask for it.
      g_RenderStateCache.SetRenderState(RS_RANGEFOGENABLE, 1);
    } else {
      enable = false;
      continue;
    }
    g_RenderStateCache.SetRenderState(RS_FOGCOLOR, int32_t(device));
    GR_UpdateFogRange();
    return;
  }
}

void GR_SetAlphaTest(bool on) {
  // Without a device the setting is not recorded either, unlike the other alpha test setters.
  if (!GR_D3D_Device()) return;
  g_DrawSettings.alphaTest = on;
  g_RenderStateCache.SetRenderState(RS_ALPHATESTENABLE, on ? 1 : 0);
}
bool GR_GetAlphaTest() { return g_DrawSettings.alphaTest; }

void GR_SetAlphaTestRef(int32_t value) {
  g_DrawSettings.alphaTestRef = value;
  g_RenderStateCache.SetRenderState(RS_ALPHAREF, value);
}
int32_t GR_GetAlphaTestRef() { return g_DrawSettings.alphaTestRef; }

void GR_SetAlphaTestFunc(int32_t function) {
  g_DrawSettings.alphaTestFunc = function;
  g_RenderStateCache.SetRenderState(RS_ALPHAFUNC, function);
}

void GR_SetTextureInterpolationExt(int32_t stage, bool on) {
  if (stage < 0 || stage > 7) return;
  g_DrawSettings.textureInterpolation[stage] = on;
  // Kinds 0 and 1 are the two filters, where 0 selects linear, hence the inverted value.
  g_RenderStateCache.SetSamplerState(stage, 0, on ? 0 : 1);
  g_RenderStateCache.SetSamplerState(stage, 1, on ? 0 : 1);
}
void GR_SetTextureInterpolation(bool on) {
  for (int32_t s = 0; s < 8; ++s) GR_SetTextureInterpolationExt(s, on);
}

void GR_SetTextureRepeatExt(int32_t stage, bool on) {
  if (stage < 0 || stage > 7) return;
  g_DrawSettings.textureRepeat[stage] = on;
  // Kinds 2 and 3 are the two address modes, where 0 selects wrap.
  g_RenderStateCache.SetSamplerState(stage, 2, on ? 0 : 1);
  g_RenderStateCache.SetSamplerState(stage, 3, on ? 0 : 1);
}
void GR_SetTextureRepeat(bool on) {
  for (int32_t s = 0; s < 8; ++s) GR_SetTextureRepeatExt(s, on);
}

void GR_SetTextureBlending(bool on) {
  g_DrawSettings.textureBlending = on;
  // The stage states bypass the cache and act at once, so queued geometry must be drawn before
  // they change.
  GraphicsFlush();
  GR_D3D_SetTextureBlendingStage(on);
}

// Stage 0 speaks for all eight stages, even if the Ext setters gave the others different values.
bool GR_GetTextureRepeat() { return g_DrawSettings.textureRepeat[0] != 0; }
bool GR_GetTextureInterpolation() { return g_DrawSettings.textureInterpolation[0] != 0; }

// Rebuilds the device state from the recorded settings: the host defaults go first, the setters
// then fill the cache, and ApplyAll sends it.
void GR_D3D_ApplyDrawState() {
  if (!GR_D3D_Device()) return;
  g_Batch.baseStage = 0;
  GR_D3D_ResetRenderStates();
  g_RenderStateCache.SetRenderState(RS_ALPHABLENDENABLE, 1);
  g_RenderStateCache.SetRenderState(RS_CULLMODE, g_DrawSettings.culling ? 2 : 0);
  GR_SetBlendModeExt(g_DrawSettings.blendSource, g_DrawSettings.blendDest);
  GR_3D_SetLighting(g_DrawSettings.lighting);
  g_RenderStateCache.SetRenderState(RS_SHADEMODE, g_DrawSettings.smoothShading ? 2 : 1);
  GR_3D_SetHidden(g_DrawSettings.hidden);
  GR_3D_SetFog(g_DrawSettings.fogEnabled, g_DrawSettings.fogColour, int32_t(g_DrawSettings.fogStart),
               int32_t(g_DrawSettings.fogEnd));
  GR_D3D_SetTexture(0, nullptr);
  // Filtering comes from the global option for all stages and replaces earlier choices made per
  // stage.
  GR_SetTextureInterpolation(g_Graphics.interpolation);
  GraphicsFlush();
  GR_D3D_SetTextureBlendingStage(g_DrawSettings.textureBlending);
  // Gives the repeat setting of stage 0 to all stages.
  GR_SetTextureRepeat(g_DrawSettings.textureRepeat[0] != 0);
  int32_t m = g_DrawSettings.colourWriteMask;
  // Each masked bit converts to a bool, so 4 and 8 count as true.
  GR_SetColourWriteEnable(m & 1, m & 2, m & 4, m & 8);
  g_RenderStateCache.SetRenderState(RS_ALPHATESTENABLE, g_DrawSettings.alphaTest ? 1 : 0);
  GR_SetAlphaTestRef(g_DrawSettings.alphaTestRef);
  GR_SetAlphaTestFunc(g_DrawSettings.alphaTestFunc);
  // Must come last. The reset above changed the device without telling the cache, so values that
  // look already applied have to be sent again.
  g_RenderStateCache.ApplyAll();
}
