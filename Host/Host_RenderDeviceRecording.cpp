/*
 * Carries out render-device calls in plain memory and keeps a log of them, so a caller can check
 * afterwards what was asked for and in what order. Logged calls go through Add, and bulk bytes
 * such as matrices, shader constants and drawn vertices go through AddData into one shared buffer,
 * which the log entry points into by offset. Draws produce no pixels; Clear, StretchRect,
 * UpdateTexture and writes through locks are what change surface memory. Surfaces are reference
 * counted and shared between the engine, the device's bindings and the owning texture, while live_
 * tracks the objects still held. Objects must be released while the device exists, because
 * releasing also clears its bindings.
 */
#include "Host/Host_RenderDeviceRecording.h"

#include <cstring>

#include "Platform/MemoryManager.h"

// Only level 0 has lasting storage. The block is freed when refs reaches 0, which may come after
// ReleaseTexture if the level surface is still held.
struct HostTexture {
  int32_t width, height, levels;
  uint32_t usage;
  HostFormat format;
  HostPool pool;
  int32_t bytesPerPixel;
  int32_t refs;       // the creator's, plus one while its level surface lives
  uint8_t* pixels;    // level 0
  uint8_t* scratch;   // lower levels share one block: nothing reads them back
  HostSurface* level0;
};

// Comes in three kinds: a view of a texture's level 0 (owner set, pixels null), a colour surface
// with its own 4-byte pixels, and a depth surface with no memory at all.
struct HostSurface {
  int32_t width, height;
  int32_t refs;
  HostTexture* owner;  // a texture level; null for a surface of its own
  uint32_t* pixels;    // own pixels, or null for depth surfaces
  bool depth;
};

// Not reference counted: one ReleaseVertexBuffer frees it. While locked is set, further locks and
// draws from it are refused.
struct HostVertexBuffer {
  uint32_t bytes, usage, fvf;
  HostPool pool;
  uint8_t* data;
  bool locked;
};

namespace {
// Objects are logged by address, so an id tells them apart only while they live; a later
// allocation may reuse the address of a released one.
int64_t Id(const void* p) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)); }
// Finds the 32-bit pixels behind a surface. A texture's surface yields the texture's own level 0
// memory, so a Clear on it shows up in TexturePixels. Null means there is nothing to read as
// 32-bit colour: a null surface, a depth surface or a texture with 2 bytes per pixel.
uint32_t* SurfaceBits(HostSurface* s) {
  if (!s) return nullptr;
  if (s->owner) return s->owner->bytesPerPixel == 4 ? reinterpret_cast<uint32_t*>(s->owner->pixels) : nullptr;
  return s->pixels;
}
void FreeTexture(HostTexture* t) {
  MEM_FREE(t->pixels);
  MEM_FREE(t->scratch);
  MEM_FREE(t);
}
}  // namespace

CRecordingRenderDevice::CRecordingRenderDevice() {
  // -1 marks a state that has not been set yet, which 0 could not do because 0 is an ordinary
  // value.
  for (auto& s : states_) s = -1;
  caps = HostRender_Capabilities();
  backBuffer_ = NewSurface(640, 480, nullptr);
  autoDepth_ = CreateDepthStencilSurface(640, 480, HFMT_D24S8, 0);
  targets_[0] = backBuffer_;
  // The back buffer now has two references, one for backBuffer_ and one for the binding in
  // targets_[0]. Unbinding it therefore cannot free it. The depth surface below is held the same
  // way.
  AddRefSurface(backBuffer_);
  depth_ = autoDepth_;
  AddRefSurface(autoDepth_);
  live_ = 0;  // counts what the engine makes, not the device's own surfaces
}

CRecordingRenderDevice::~CRecordingRenderDevice() {
  // Bindings give up their references first, then the device gives up its own. A surface the
  // engine still holds survives both steps.
  for (auto& t : targets_) {
    if (t) ReleaseSurface(t);
    t = nullptr;
  }
  if (depth_) ReleaseSurface(depth_);
  ReleaseSurface(backBuffer_);
  ReleaseSurface(autoDepth_);
  MEM_FREE(calls_);
  MEM_FREE(data_);
}

// Appends one entry and returns it so the caller can fill in more. The reference holds only until
// the next Add, since growing the log (256 entries, then 512, and so on) may move it.
HostRecordedCall& CRecordingRenderDevice::Add(HostRecordedOp op, int64_t a0, int64_t a1, int64_t a2, int64_t a3,
                                              int64_t a4, int64_t a5) {
  if (count_ == capacity_) {
    capacity_ = capacity_ ? capacity_ * 2 : 256;
    calls_ = static_cast<HostRecordedCall*>(MEM_REALLOC(calls_, sizeof(HostRecordedCall) * capacity_));
  }
  HostRecordedCall& c = calls_[count_++];
  c = HostRecordedCall{op, {a0, a1, a2, a3, a4, a5}, 0, 0};
  return c;
}

// Returns an offset rather than a pointer because growing may move the buffer. Capacity doubles
// until the block fits: 5000 bytes into an empty buffer takes it from 0 to 4096 to 8192. Blocks
// are packed with no padding, so floats may start at an unaligned offset.
uint32_t CRecordingRenderDevice::AddData(const void* bytes, uint32_t size) {
  if (dataSize_ + size > dataCapacity_) {
    while (dataSize_ + size > dataCapacity_) dataCapacity_ = dataCapacity_ ? dataCapacity_ * 2 : 4096;
    data_ = static_cast<uint8_t*>(MEM_REALLOC(data_, dataCapacity_));
  }
  uint32_t at = dataSize_;
  if (size) memcpy(data_ + at, bytes, size);
  dataSize_ += size;
  return at;
}

int32_t CRecordingRenderDevice::Count(HostRecordedOp op) const {
  int32_t n = 0;
  for (int32_t i = 0; i < count_; ++i) n += calls_[i].op == op;
  return n;
}

// Searches from the newest entry back. The pointer is good only until the next logged call or
// ClearLog.
const HostRecordedCall* CRecordingRenderDevice::Last(HostRecordedOp op) const {
  for (int32_t i = count_ - 1; i >= 0; --i)
    if (calls_[i].op == op) return &calls_[i];
  return nullptr;
}

// Keeps both buffers for reuse, so offsets and entries obtained earlier will be overwritten.
// Bindings, render states and the live count stay as they are.
void CRecordingRenderDevice::ClearLog() {
  count_ = 0;
  dataSize_ = 0;
}

// Gives the last value set, or -1 for a state not yet set or outside the table.
int64_t CRecordingRenderDevice::RenderState(int32_t state) const {
  return state >= 0 && state < HOST_RENDER_STATE_COUNT ? states_[state] : -1;
}

const uint8_t* CRecordingRenderDevice::TexturePixels(const HostTexture* t) { return t ? t->pixels : nullptr; }
int32_t CRecordingRenderDevice::TextureWidth(const HostTexture* t) { return t ? t->width : 0; }
int32_t CRecordingRenderDevice::TextureHeight(const HostTexture* t) { return t ? t->height : 0; }
HostPool CRecordingRenderDevice::TexturePool(const HostTexture* t) { return t ? t->pool : HPOOL_DEFAULT; }
const uint32_t* CRecordingRenderDevice::SurfacePixels(const HostSurface* s) {
  return SurfaceBits(const_cast<HostSurface*>(s));
}

void CRecordingRenderDevice::GetCaps(HostCaps* out) { *out = caps; }
bool CRecordingRenderDevice::CheckMultiSample(int32_t samples) { return samples == 0 || samples == 2 || samples == 4; }
int32_t CRecordingRenderDevice::TestCooperativeLevel() { return cooperativeLevel; }

// Replaces the back buffer and binds it as target 0, leaving the other targets empty. A size below
// 1 is logged but refused before anything changes. The live count stays level if the old back
// buffer is freed here; if the engine still holds it, the count rises by one until the engine lets
// go.
bool CRecordingRenderDevice::Reset(const HostPresentParams& p) {
  Add(HREC_RESET, p.backBufferWidth, p.backBufferHeight, p.multiSampleType, p.swapEffect, p.windowed, p.vsync);
  if (p.backBufferWidth < 1 || p.backBufferHeight < 1) return false;
  for (auto& t : targets_) {
    if (t) ReleaseSurface(t);
    t = nullptr;
  }
  ReleaseSurface(backBuffer_);
  backBuffer_ = NewSurface(p.backBufferWidth, p.backBufferHeight, nullptr);
  targets_[0] = backBuffer_;
  AddRefSurface(backBuffer_);
  // A successful reset is what ends a lost state that was put in cooperativeLevel.
  cooperativeLevel = HOST_DEVICE_OK;
  return true;
}

bool CRecordingRenderDevice::BeginScene() { Add(HREC_BEGINSCENE); return true; }
bool CRecordingRenderDevice::EndScene() { Add(HREC_ENDSCENE); return true; }
bool CRecordingRenderDevice::Present() { Add(HREC_PRESENT); return true; }

bool CRecordingRenderDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  HostRecordedCall& c = Add(HREC_CLEAR, flags, argb, 0, stencil);
  // Stores the bit pattern of z rather than its rounded value. The slot was logged as 0, so on a
  // little-endian machine 1.0f reads back as 0x3F800000.
  memcpy(&c.a[2], &z, sizeof z);
  uint32_t* bits = SurfaceBits(targets_[0]);
  // The fill covers the whole surface and takes no account of the viewport. Depth and stencil
  // clears are only logged.
  if ((flags & HCLEAR_TARGET) && bits) {
    HostSurface* s = targets_[0];
    for (int32_t i = 0; i < s->width * s->height; ++i) bits[i] = argb;
  }
  return true;
}

bool CRecordingRenderDevice::SetViewport(const HostViewport& v) {
  viewport_ = v;
  Add(HREC_VIEWPORT, v.x, v.y, v.width, v.height);
  return true;
}

// The matrix is 16 floats of 4 bytes, hence 64. It is copied, so the caller may reuse its array at
// once.
bool CRecordingRenderDevice::SetTransform(int32_t which, const float m[16]) {
  uint32_t at = AddData(m, 64);
  HostRecordedCall& c = Add(HREC_TRANSFORM, which);
  c.dataOffset = at;
  c.dataSize = 64;
  return true;
}

bool CRecordingRenderDevice::SetRenderState(int32_t state, uint32_t value) {
  Add(HREC_RENDERSTATE, state, value);
  // A state outside the table is logged all the same, but has no slot to be remembered in.
  if (state >= 0 && state < HOST_RENDER_STATE_COUNT) states_[state] = value;
  return true;
}
bool CRecordingRenderDevice::SetSamplerState(int32_t stage, int32_t type, uint32_t value) {
  Add(HREC_SAMPLERSTATE, stage, type, value);
  return true;
}
bool CRecordingRenderDevice::SetTextureStageState(int32_t stage, int32_t type, uint32_t value) {
  Add(HREC_STAGESTATE, stage, type, value);
  return true;
}
bool CRecordingRenderDevice::SetTexture(int32_t stage, HostTexture* t) {
  Add(HREC_SETTEXTURE, stage, Id(t));
  // The binding takes no reference; ReleaseTexture clears the slot instead.
  if (stage >= 0 && stage < 8) bound_[stage] = t;
  return true;
}

// The request is logged before any check, so refused creations can be counted too. The 8192 limit
// also keeps the size within 32 bits: 8192 * 8192 * 4 is 268435456 bytes.
HostTexture* CRecordingRenderDevice::CreateTexture(int32_t w, int32_t h, int32_t levels, uint32_t usage, HostFormat f,
                                                   HostPool pool) {
  Add(HREC_CREATETEXTURE, w, h, levels, usage, f, pool);
  if (failTextures || w < 1 || h < 1 || w > 8192 || h > 8192 || !HostRender_FormatSupported(f)) return nullptr;
  auto* t = static_cast<HostTexture*>(MEM_ALLOC(sizeof(HostTexture)));
  // Two formats of colour and one of depth take 2 bytes per pixel here; the other supported ones
  // are stored with 4.
  int32_t bpp = (f == HFMT_A4R4G4B4 || f == HFMT_R16F || f == HFMT_D16) ? 2 : 4;
  *t = HostTexture{w, h, levels, usage, f, pool, bpp, 1, nullptr, nullptr, nullptr};
  t->pixels = static_cast<uint8_t*>(MEM_ALLOC(uint32_t(w) * h * bpp));
  ++live_;
  return t;
}

void CRecordingRenderDevice::ReleaseTexture(HostTexture* t) {
  if (!t) return;
  Add(HREC_RELEASETEXTURE, Id(t));
  // Bindings hold no reference, so each stage using this texture must be emptied or a later draw
  // would log a stale id.
  for (auto& b : bound_)
    if (b == t) b = nullptr;
  --live_;
  // A live level surface holds one more reference and keeps the pixels; ReleaseSurface then frees
  // the texture. The live count drops now regardless, as the surface is counted separately.
  if (--t->refs == 0) FreeTexture(t);
}

// Hands out level 0 directly, or a fresh scratch block for a lower level. Locking any lower level
// frees the previous block, so an earlier lower-level pointer dies even if it was for another
// level.
bool CRecordingRenderDevice::LockRect(HostTexture* t, int32_t level, const HostRect* r, HostLockedRect* out,
                                      uint32_t flags) {
  Add(HREC_LOCKRECT, Id(t), level, r ? r->left : -1, r ? r->top : -1, flags);
  if (!t || !out || level < 0) return false;
  // Each level halves the size, with 1 as the floor: a 256 by 64 texture at level 7 gives 2 by 0,
  // raised to 2 by 1.
  int32_t w = t->width >> level, h = t->height >> level;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  uint8_t* base = t->pixels;
  if (level > 0) {
    MEM_FREE(t->scratch);
    t->scratch = static_cast<uint8_t*>(MEM_ALLOC(uint32_t(w) * h * t->bytesPerPixel));
    base = t->scratch;
  }
  out->pitch = w * t->bytesPerPixel;
  int32_t x = r ? r->left : 0, y = r ? r->top : 0;
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  // With 4 bytes per pixel, a 64-wide texture at level 2 is 16 wide and has a pitch of 64. A
  // rectangle starting at left 3, top 2 then begins at byte 2 * 64 + 3 * 4 = 140.
  out->bits = base + y * out->pitch + x * t->bytesPerPixel;
  return true;
}

bool CRecordingRenderDevice::UnlockRect(HostTexture* t, int32_t) { return t != nullptr; }
bool CRecordingRenderDevice::AddDirtyRect(HostTexture* t, const HostRect*) { return t != nullptr; }

// Copies level 0 only. Size and bytes per pixel must match, but the formats themselves are not
// compared.
bool CRecordingRenderDevice::UpdateTexture(HostTexture* s, HostTexture* d) {
  Add(HREC_UPDATETEXTURE, Id(s), Id(d));
  if (!s || !d || s->width != d->width || s->height != d->height || s->bytesPerPixel != d->bytesPerPixel) return false;
  memcpy(d->pixels, s->pixels, size_t(s->width) * s->height * s->bytesPerPixel);
  return true;
}

bool CRecordingRenderDevice::PreLoad(HostTexture* t) { return t != nullptr; }
bool CRecordingRenderDevice::SetPriority(HostTexture* t, uint32_t) { return t != nullptr; }

// Starts with one reference, which belongs to the caller. With an owner it allocates no pixels,
// and the caller must take the texture reference itself, as GetSurfaceLevel does.
HostSurface* CRecordingRenderDevice::NewSurface(int32_t w, int32_t h, HostTexture* owner) {
  auto* s = static_cast<HostSurface*>(MEM_ALLOC(sizeof(HostSurface)));
  *s = HostSurface{w, h, 1, owner, nullptr, false};
  if (!owner) s->pixels = static_cast<uint32_t*>(MEM_ALLOC(uint32_t(w) * h * 4));
  ++live_;
  return s;
}

// A texture has at most one level surface, shared by all callers, each of whom must release it.
// The texture is referenced once, when the surface is made: after two calls the surface has 2
// references and the texture 2, counting its creator's.
HostSurface* CRecordingRenderDevice::GetSurfaceLevel(HostTexture* t, int32_t level) {
  if (!t || level != 0) return nullptr;
  if (t->level0) {
    AddRefSurface(t->level0);
    return t->level0;
  }
  t->level0 = NewSurface(t->width, t->height, t);
  ++t->refs;
  return t->level0;
}

// Format and sample count are ignored: the storage is one 32-bit value per pixel. The call is not
// logged.
HostSurface* CRecordingRenderDevice::CreateRenderTarget(int32_t w, int32_t h, HostFormat, int32_t, bool) {
  if (failTextures || w < 1 || h < 1) return nullptr;
  return NewSurface(w, h, nullptr);
}

HostSurface* CRecordingRenderDevice::CreateDepthStencilSurface(int32_t w, int32_t h, HostFormat, int32_t) {
  if (failTextures || w < 1 || h < 1) return nullptr;
  auto* s = static_cast<HostSurface*>(MEM_ALLOC(sizeof(HostSurface)));
  *s = HostSurface{w, h, 1, nullptr, nullptr, true};
  ++live_;
  return s;
}

// Accepts null so that SetRenderTarget and SetDepthStencilSurface can pass an empty binding
// straight through.
void CRecordingRenderDevice::AddRefSurface(HostSurface* s) {
  if (s) ++s->refs;
}

void CRecordingRenderDevice::ReleaseSurface(HostSurface* s) {
  if (!s || --s->refs > 0) return;
  --live_;
  if (s->owner) {
    // The texture must forget the surface before it is freed, or the next GetSurfaceLevel would
    // hand out dead memory. The owner may go in the same step if its creator has already released
    // it.
    s->owner->level0 = nullptr;
    if (--s->owner->refs == 0) FreeTexture(s->owner);
  }
  MEM_FREE(s->pixels);
  MEM_FREE(s);
}

// The caller receives its own reference and must release it; GetDepthStencilSurface and
// GetBackBuffer work the same way.
HostSurface* CRecordingRenderDevice::GetRenderTarget(int32_t index) {
  if (index < 0 || index > 3 || !targets_[index]) return nullptr;
  AddRefSurface(targets_[index]);
  return targets_[index];
}

bool CRecordingRenderDevice::SetRenderTarget(int32_t index, HostSurface* s) {
  Add(HREC_SETRENDERTARGET, index, Id(s));
  // Target 0 may be replaced but not emptied. The other targets accept null, within the number
  // that caps allows.
  if (index < 0 || index > 3 || index >= caps.numSimultaneousRTs || (index == 0 && !s)) return false;
  // The new surface is referenced before the old one is released. If both are the same and the
  // binding holds the last reference, the other order would free it.
  AddRefSurface(s);
  if (targets_[index]) ReleaseSurface(targets_[index]);
  targets_[index] = s;
  if (index == 0 && s) {
    // Binding target 0 resets the viewport to the whole surface. This change is not logged as a
    // viewport call.
    viewport_ = HostViewport{0, 0, s->width, s->height, 0.0f, 1.0f};
  }
  return true;
}

HostSurface* CRecordingRenderDevice::GetDepthStencilSurface() {
  AddRefSurface(depth_);
  return depth_;
}

bool CRecordingRenderDevice::SetDepthStencilSurface(HostSurface* s) {
  Add(HREC_SETDEPTHSTENCIL, Id(s));
  // Referenced before the release below for the same reason as in SetRenderTarget. Null leaves no
  // depth surface bound.
  AddRefSurface(s);
  if (depth_) ReleaseSurface(depth_);
  depth_ = s;
  return true;
}

HostSurface* CRecordingRenderDevice::GetBackBuffer() {
  AddRefSurface(backBuffer_);
  return backBuffer_;
}

// Copies with nearest-pixel sampling whatever the filter, which is only logged. Both surfaces need
// 32-bit pixels, and both rectangles must be non-empty and inside their surfaces; right and bottom
// are exclusive.
bool CRecordingRenderDevice::StretchRect(HostSurface* s, const HostRect* sr, HostSurface* d, const HostRect* dr,
                                         uint32_t filter) {
  Add(HREC_STRETCHRECT, Id(s), Id(d), filter, dr ? dr->left : 0, dr ? dr->top : 0);
  uint32_t* from = SurfaceBits(s);
  uint32_t* to = SurfaceBits(d);
  if (!from || !to) return false;
  HostRect a = sr ? *sr : HostRect{0, 0, s->width, s->height};
  HostRect b = dr ? *dr : HostRect{0, 0, d->width, d->height};
  if (a.left < 0 || a.top < 0 || a.right > s->width || a.bottom > s->height || a.right <= a.left ||
      a.bottom <= a.top)
    return false;
  if (b.left < 0 || b.top < 0 || b.right > d->width || b.bottom > d->height || b.right <= b.left ||
      b.bottom <= b.top)
    return false;
  int32_t sw = a.right - a.left, sh = a.bottom - a.top, dw = b.right - b.left, dh = b.bottom - b.top;
  for (int32_t y = 0; y < dh; ++y)
    for (int32_t x = 0; x < dw; ++x)
      to[(b.top + y) * d->width + b.left + x] = from[(a.top + y * sh / dh) * s->width + a.left + x * sw / dw];
  return true;
}

bool CRecordingRenderDevice::LockSurface(HostSurface* s, HostLockedRect* out, uint32_t) {
  uint32_t* bits = SurfaceBits(s);
  if (!bits || !out) return false;
  out->bits = bits;
  out->pitch = s->width * 4;
  return true;
}

bool CRecordingRenderDevice::UnlockSurface(HostSurface* s) { return s != nullptr; }

HostVertexBuffer* CRecordingRenderDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf,
                                                             HostPool pool) {
  Add(HREC_CREATEVB, bytes, usage, fvf, pool);
  if (failVertexBuffers) return nullptr;
  // As the real device: storage the heap refuses is a failed creation.
  auto* data = static_cast<uint8_t*>(MEM_TRY_ALLOC(bytes));
  if (!data) return nullptr;
  auto* b = static_cast<HostVertexBuffer*>(MEM_ALLOC(sizeof(HostVertexBuffer)));
  *b = HostVertexBuffer{bytes, usage, fvf, pool, data, false};
  ++live_;
  return b;
}

void CRecordingRenderDevice::ReleaseVertexBuffer(HostVertexBuffer* b) {
  if (!b) return;
  // Emptying the stream makes a later draw fail instead of reading freed vertices.
  if (stream_ == b) stream_ = nullptr;
  --live_;
  MEM_FREE(b->data);
  MEM_FREE(b);
}

// Only one lock may be open at a time; a second gets null until UnlockVertexBuffer. A size of 0
// asks for no particular length, so only the offset is checked.
void* CRecordingRenderDevice::LockVertexBuffer(HostVertexBuffer* b, uint32_t offset, uint32_t size, uint32_t flags) {
  Add(HREC_LOCKVB, Id(b), offset, size, flags);
  if (!b || b->locked || offset > b->bytes || (size && offset + size > b->bytes)) return nullptr;
  b->locked = true;
  return b->data + offset;
}

bool CRecordingRenderDevice::UnlockVertexBuffer(HostVertexBuffer* b) {
  if (!b || !b->locked) return false;
  b->locked = false;
  return true;
}

bool CRecordingRenderDevice::SetFVF(uint32_t fvf) {
  Add(HREC_SETFVF, fvf);
  return true;
}

bool CRecordingRenderDevice::SetStreamSource(HostVertexBuffer* b, uint32_t offset, uint32_t stride) {
  Add(HREC_STREAMSOURCE, Id(b), offset, stride);
  stream_ = b;
  streamOffset_ = offset;
  streamStride_ = stride;
  return true;
}

// Copies the vertices out at the time of the draw, so the engine can refill the buffer without
// changing what was logged. A draw that fails is logged too, with a data size of 0.
bool CRecordingRenderDevice::DrawPrimitive(int32_t kind, uint32_t start, uint32_t count) {
  uint32_t vertices = HostRender_VertexCount(kind, count);
  // Worked out in 64 bits so that large values cannot wrap past the check. With offset 0, start 4,
  // stride 20 and 6 vertices, from is 80 and bytes is 120, so the buffer must hold at least 200
  // bytes.
  uint64_t from = streamOffset_ + uint64_t(start) * streamStride_;
  uint64_t bytes = uint64_t(vertices) * streamStride_;
  bool ok = stream_ && !stream_->locked && from + bytes <= stream_->bytes;
  uint32_t at = ok ? AddData(stream_->data + from, uint32_t(bytes)) : 0;
  // The texture at stage 0 is logged with the draw, which saves searching back for the binding in
  // force.
  HostRecordedCall& c = Add(HREC_DRAW, kind, start, count, streamStride_, Id(bound_[0]));
  c.dataOffset = at;
  c.dataSize = ok ? uint32_t(bytes) : 0;
  return ok;
}

// --- declarations, shaders and lights

struct HostVertexDeclaration {
  // Leaves out the end marker, although elements holds it as well.
  int32_t count;
  HostVertexElement* elements;
};
struct HostShader {
  HostShaderConstant* constants[2];  // pixel, vertex
  int32_t counts[2];
};

// The input must end with an element whose stream is 0xFF, as that is the only thing that stops
// the count. The marker is copied too, hence n + 1.
HostVertexDeclaration* CRecordingRenderDevice::CreateVertexDeclaration(const HostVertexElement* elements) {
  int32_t n = 0;
  while (elements && elements[n].stream != 0xFF) ++n;
  Add(HREC_CREATEDECL, n);
  if (!elements) return nullptr;
  auto* d = static_cast<HostVertexDeclaration*>(MEM_ALLOC(sizeof(HostVertexDeclaration)));
  d->count = n;
  d->elements = static_cast<HostVertexElement*>(MEM_ALLOC(sizeof(HostVertexElement) * size_t(n + 1)));
  memcpy(d->elements, elements, sizeof(HostVertexElement) * size_t(n + 1));
  ++live_;
  return d;
}

void CRecordingRenderDevice::ReleaseVertexDeclaration(HostVertexDeclaration* d) {
  if (!d) return;
  if (declaration_ == d) declaration_ = nullptr;
  --live_;
  MEM_FREE(d->elements);
  MEM_FREE(d);
}

bool CRecordingRenderDevice::SetVertexDeclaration(HostVertexDeclaration* d) {
  Add(HREC_SETDECL, Id(d));
  declaration_ = d;
  return true;
}

// Lends the declaration's own array, which is good until the declaration is released. For null it
// returns 0 and leaves out untouched.
int32_t CRecordingRenderDevice::DeclarationElements(const HostVertexDeclaration* d, const HostVertexElement** out) {
  if (!d) return 0;
  if (out) *out = d->elements;
  return d->count;
}

// Compiles nothing: the outcome comes from the next... fields, which this call does not clear, so
// an error set there fails later creations as well. Only the source lengths are logged, with -1
// for a missing source.
HostShader* CRecordingRenderDevice::CreateShader(const char* vertexSource, const char* fragmentSource,
                                                 const char* const* attributes, int32_t attributeCount, char* message,
                                                 int32_t messageSize, int32_t* failedStage) {
  // Written on success as well, so the return value is what tells whether creation failed.
  if (failedStage) *failedStage = nextShaderErrorStage;
  Add(HREC_CREATESHADER, vertexSource ? int64_t(strlen(vertexSource)) : -1,
      fragmentSource ? int64_t(strlen(fragmentSource)) : -1, attributes ? attributeCount : 0);
  if (nextShaderError || !vertexSource || !fragmentSource) {
    if (message && messageSize > 0) {
      const char* text = nextShaderError ? nextShaderError : "no source";
      size_t n = strlen(text);
      // Cuts the text to leave room for the terminator: with a messageSize of 8, "no source"
      // becomes "no sour".
      if (n > size_t(messageSize - 1)) n = size_t(messageSize - 1);
      memcpy(message, text, n);
      message[n] = 0;
    }
    return nullptr;
  }
  auto* s = static_cast<HostShader*>(MEM_ALLOC(sizeof(HostShader)));
  const HostShaderConstant* from[2] = {nextPixelConstants, nextVertexConstants};
  int32_t counts[2] = {nextPixelConstantCount, nextVertexConstantCount};
  for (int i = 0; i < 2; ++i) {
    // A missing table counts as empty, so GetShaderConstant rejects any index for it and does not
    // touch the null pointer.
    s->counts[i] = from[i] && counts[i] > 0 ? counts[i] : 0;
    s->constants[i] = nullptr;
    if (s->counts[i]) {
      s->constants[i] = static_cast<HostShaderConstant*>(MEM_ALLOC(sizeof(HostShaderConstant) * size_t(s->counts[i])));
      // The shader keeps its own copy of the table, so the next... fields can be changed for
      // another shader without altering this one.
      memcpy(s->constants[i], from[i], sizeof(HostShaderConstant) * size_t(s->counts[i]));
    }
  }
  ++live_;
  return s;
}

void CRecordingRenderDevice::ReleaseShader(HostShader* s) {
  if (!s) return;
  if (shader_ == s) shader_ = nullptr;
  --live_;
  MEM_FREE(s->constants[0]);
  MEM_FREE(s->constants[1]);
  MEM_FREE(s);
}

int32_t CRecordingRenderDevice::GetShaderConstantCount(HostShader* s, bool vertex) {
  return s ? s->counts[vertex ? 1 : 0] : 0;
}

// Index 0 of the tables is for pixel constants and 1 for vertex constants, matching the order used
// in CreateShader.
bool CRecordingRenderDevice::GetShaderConstant(HostShader* s, bool vertex, int32_t index, HostShaderConstant* out) {
  if (!s || !out || index < 0 || index >= s->counts[vertex ? 1 : 0]) return false;
  *out = s->constants[vertex ? 1 : 0][index];
  return true;
}

bool CRecordingRenderDevice::SetShader(HostShader* s) {
  Add(HREC_SETSHADER, Id(s));
  shader_ = s;
  return true;
}

bool CRecordingRenderDevice::SetShaderConstantF(bool vertex, uint32_t start, const float* values, uint32_t registers) {
  // A register is four 4-byte values, so 3 registers take 48 bytes. The integer version below uses
  // the same layout.
  uint32_t at = AddData(values, registers * 16);
  HostRecordedCall& c = Add(HREC_SHADERCONSTF, vertex, start, registers);
  c.dataOffset = at;
  c.dataSize = registers * 16;
  return true;
}

bool CRecordingRenderDevice::SetShaderConstantI(bool vertex, uint32_t start, const int32_t* values, uint32_t registers) {
  uint32_t at = AddData(values, registers * 16);
  HostRecordedCall& c = Add(HREC_SHADERCONSTI, vertex, start, registers);
  c.dataOffset = at;
  c.dataSize = registers * 16;
  return true;
}

bool CRecordingRenderDevice::SetShaderConstantB(bool vertex, uint32_t start, const int32_t* values, uint32_t count) {
  // Booleans are one 32-bit integer each rather than a register of four, so 3 of them take 12
  // bytes.
  uint32_t at = AddData(values, count * 4);
  HostRecordedCall& c = Add(HREC_SHADERCONSTB, vertex, start, count);
  c.dataOffset = at;
  c.dataSize = count * 4;
  return true;
}

// There are eight light slots. An index outside 0 to 7 is logged but stores nothing and returns
// false; LightEnable follows the same rule.
bool CRecordingRenderDevice::SetLight(int32_t index, const HostLight& light) {
  Add(HREC_SETLIGHT, index, light.type);
  if (index >= 0 && index < 8) lights_[index] = light;
  return index >= 0 && index < 8;
}

bool CRecordingRenderDevice::LightEnable(int32_t index, bool on) {
  Add(HREC_LIGHTENABLE, index, on);
  if (index >= 0 && index < 8) lightOn_[index] = on;
  return index >= 0 && index < 8;
}

bool CRecordingRenderDevice::SetMaterial(const HostMaterial& material) {
  // The entry shows only that a material was set; the values are kept in material_, where the next
  // call replaces them.
  Add(HREC_SETMATERIAL);
  material_ = material;
  return true;
}
