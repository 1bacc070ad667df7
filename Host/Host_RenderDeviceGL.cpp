#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <new>

#include "Host/Host_RenderDeviceGL.h"
#include "Host/Linux/Host_LibraryGL.h"
#include "Platform/MemoryManager.h"

// Every level keeps the bytes the engine last wrote (locks read and write
// them; unlocking uploads that level).
constexpr int32_t kMaxLevels = 14;
struct HostTexture {
  GLuint name;
  int32_t width, height, levels;
  HostFormat format;
  HostPool pool;
  uint32_t usage;
  uint8_t* shadow[kMaxLevels];
  int32_t refs;
  HostSurface* level0;
  GLint sampled[5];  // mag, min, wrap s, wrap t, max level: what the texture object was last given
};

struct HostSurface {
  int32_t width, height;
  int32_t refs;
  HostTexture* owner;  // a texture level, or null
  GLuint colour;       // colour texture (own, or the owner's)
  GLuint fbo;
  GLuint depth;        // renderbuffer of a depth surface
  GLuint attachedDepth;
  uint8_t* lockBuffer;
  bool window;          // the window's own framebuffer: rows bottom-first
  int32_t samples;      // multisampled colour or depth renderbuffer
  GLuint colourBuffer;  // the multisampled colour renderbuffer
  GLuint resolveFbo, resolveColour;  // its single-sampled copy for reading
  // Depth and stencil still hold the values of the last whole clear: clearing
  // them again to the same values would write nothing new.
  bool depthClean;
  float cleanZ;
  uint32_t cleanStencil;
  // A whole clear of the colour not yet given to the driver: until something
  // draws into the surface or reads it, every texel is owedArgb. A software
  // driver then fills it once, when it is needed, or never.
  bool colourOwed;
  uint32_t owedArgb;
  bool eightBit;  // A8R8G8B8: a copy of a uniform surface writes the bytes a clear of its colour writes
};

struct HostVertexBuffer {
  uint32_t bytes, fvf;
  uint8_t* data;
  bool locked;
};

struct HostVertexDeclaration {
  int32_t count;
  HostVertexElement elements[33];
};

// A linked program. Its uniforms are laid out over a register file the way
// the device's constant tables lay constants out: each uniform takes
// consecutive registers from its register index (one per vector or matrix
// row), samplers take texture units.
struct HostGLUniform {
  HostShaderConstant constant;
  GLint location;
  GLenum glType;
  int32_t size;
};
struct HostShader {
  GLuint program;
  int32_t count;
  HostGLUniform* uniforms;
  int32_t attributes;  // inputs bound to generic locations 1..attributes, element i at i + 1
  GLint fog;           // the device's fog settings, when the fragment program takes them
  GLint orientation;   // the target's y direction, when the vertex program takes it
};

namespace {
// How each texture format is stored and uploaded: bytes a texel, or bytes a
// 4x4 block for the compressed ones.
struct SGLFormat {
  HostFormat format;
  int32_t texelBytes, blockBytes;
  GLint internal;
  GLenum layout, type;
  bool singleChannel;  // red only: green and blue read 1, as the device's float formats do
};
const SGLFormat kFormats[] = {
    {HFMT_A8R8G8B8, 4, 0, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false},
    {HFMT_X8R8G8B8, 4, 0, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, false},
    {HFMT_A4R4G4B4, 2, 0, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false},
    {HFMT_R16F, 2, 0, GL_R16F, GL_RED, GL_HALF_FLOAT, true},
    {HFMT_R32F, 4, 0, GL_R32F, GL_RED, GL_FLOAT, true},
    {HFMT_D16, 2, 0, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false},
    {HFMT_D32, 4, 0, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false},
    {HFMT_D24S8, 4, 0, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false},
    {HFMT_DXT1, 0, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, false},
    {HFMT_DXT2, 0, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, false},
    {HFMT_DXT3, 0, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, false},
    {HFMT_DXT4, 0, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, false},
    {HFMT_DXT5, 0, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, false},
};
const SGLFormat* FindFormat(HostFormat f) {
  for (const SGLFormat& e : kFormats)
    if (e.format == f) return &e;
  return nullptr;
}
int32_t LevelSide(int32_t side, int32_t level) { return side >> level > 0 ? side >> level : 1; }
// Bytes of one row (of texels, or of blocks) and the number of such rows.
int32_t RowBytes(const SGLFormat& f, int32_t width) {
  return f.blockBytes ? ((width + 3) / 4) * f.blockBytes : width * f.texelBytes;
}
int32_t RowCount(const SGLFormat& f, int32_t height) { return f.blockBytes ? (height + 3) / 4 : height; }

GLenum StencilOp(uint32_t v) {
  switch (v) {
    case HSTENCILOP_ZERO: return GL_ZERO;
    case HSTENCILOP_REPLACE: return GL_REPLACE;
    case HSTENCILOP_INCRSAT: return GL_INCR;
    case HSTENCILOP_DECRSAT: return GL_DECR;
    case HSTENCILOP_INVERT: return GL_INVERT;
    case HSTENCILOP_INCR: return GL_INCR_WRAP;
    case HSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}
GLenum BlendOp(uint32_t v) {
  switch (v) {
    case 2: return GL_FUNC_SUBTRACT;
    case 3: return GL_FUNC_REVERSE_SUBTRACT;
    case 4: return GL_MIN;
    case 5: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}
void ArgbToFloats(uint32_t v, float out[4]) {
  out[0] = float(v >> 16 & 0xFF) / 255.0f;
  out[1] = float(v >> 8 & 0xFF) / 255.0f;
  out[2] = float(v & 0xFF) / 255.0f;
  out[3] = float(v >> 24) / 255.0f;
}
float FloatBits(uint32_t v) {
  float f;
  memcpy(&f, &v, 4);
  return f;
}

GLenum Compare(uint32_t v) {
  static const GLenum k[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                             GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return v <= 8 ? k[v] : GL_ALWAYS;
}
GLenum Blend(uint32_t v) {
  switch (v) {
    case 1: return GL_ZERO;
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}
GLenum Primitive(int32_t kind) {
  switch (kind) {
    case HPT_LINELIST: return GL_LINES;
    case HPT_LINESTRIP: return GL_LINE_STRIP;
    case HPT_TRIANGLELIST: return GL_TRIANGLES;
    case HPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case HPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_POINTS;
  }
}
void Multiply(float out[16], const float a[16], const float b[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
  memcpy(out, r, sizeof r);
}
void Identity(float m[16]) {
  memset(m, 0, 64);
  m[0] = m[5] = m[10] = m[15] = 1;
}

class CGLRenderDevice : public IHostRenderDevice {
 public:
  explicit CGLRenderDevice(IHostGLContext* context) : context_(context) {
    for (auto& s : states_) s = 0xFFFFFFFFu;
    ReadLimits();
    for (int32_t i = 0; i < 8; ++i) {
      stageStates_[i][HTSS_COLOROP] = i == 0 ? HTOP_MODULATE : HTOP_DISABLE;
      stageStates_[i][HTSS_COLORARG1] = HTA_TEXTURE;
      stageStates_[i][HTSS_COLORARG2] = HTA_CURRENT;
      stageStates_[i][HTSS_ALPHAOP] = i == 0 ? HTOP_SELECTARG1 : HTOP_DISABLE;
      stageStates_[i][HTSS_ALPHAARG1] = HTA_TEXTURE;
      stageStates_[i][HTSS_ALPHAARG2] = HTA_CURRENT;
    }
    Identity(world_);
    Identity(view_);
    Identity(projection_);
  }
  ~CGLRenderDevice() override {
    context_->MakeCurrent();
    for (auto& t : targets_) {
      ReleaseSurface(t);
      t = nullptr;
    }
    ReleaseSurface(depth_);
    ReleaseSurface(backBuffer_);
    ReleaseSurface(autoDepth_);
    if (mrtFbo_) GL.glDeleteFramebuffers(1, &mrtFbo_);
    MEM_FREE(scratch_);
  }

  void GetCaps(HostCaps* caps) override {
    *caps = HostRender_Capabilities();
    caps->numSimultaneousRTs = targetCount_;
    if (maxTextureSide_ < caps->maxTextureSize) caps->maxTextureSize = maxTextureSide_;
  }
  bool CheckMultiSample(int32_t samples) override {
    if (samples <= 1) return true;
    GLint most = 0;
    GL.glGetIntegerv(GL_MAX_SAMPLES, &most);
    return samples <= most;
  }
  int32_t TestCooperativeLevel() override { return HOST_DEVICE_OK; }

  bool Reset(const HostPresentParams& p) override {
    if (p.backBufferWidth < 1 || p.backBufferHeight < 1 || !context_->MakeCurrent()) return false;
    int32_t samples = p.multiSampleType > 1 && CheckMultiSample(p.multiSampleType) ? p.multiSampleType : 0;
    int32_t dw = 0, dh = 0;
    context_->GetDrawableSize(&dw, &dh);
    const bool direct = samples == 0 && dw == p.backBufferWidth && dh == p.backBufferHeight;
    // A back buffer no texture can hold is refused before the old one goes: the device stays as it was.
    if (!direct && (p.backBufferWidth > maxTextureSide_ || p.backBufferHeight > maxTextureSide_)) return false;
    for (auto& t : targets_) {
      ReleaseSurface(t);
      t = nullptr;
    }
    // Forgotten as they go: a reset that fails below leaves none to be released again by the next.
    ReleaseSurface(depth_);
    depth_ = nullptr;
    ReleaseSurface(backBuffer_);
    backBuffer_ = nullptr;
    ReleaseSurface(autoDepth_);
    autoDepth_ = nullptr;
    if (direct) {
      // The frame is drawn straight into the window: nothing to copy at present.
      backBuffer_ = NewWindowSurface(dw, dh);
      autoDepth_ = NewWindowSurface(dw, dh);
    } else {
      backBuffer_ = CreateRenderTarget(p.backBufferWidth, p.backBufferHeight, HFMT_A8R8G8B8, samples, true);
      autoDepth_ = CreateDepthStencilSurface(p.backBufferWidth, p.backBufferHeight, HFMT_D24S8, samples);
    }
    if (!backBuffer_ || !autoDepth_) return false;
    context_->SetSwapInterval(p.vsync ? 1 : 0);
    targets_[0] = backBuffer_;
    AddRefSurface(backBuffer_);
    depth_ = autoDepth_;
    AddRefSurface(autoDepth_);
    viewport_ = HostViewport{0, 0, p.backBufferWidth, p.backBufferHeight, 0, 1};
    GL.glEnableClientState(GL_VERTEX_ARRAY);
    GL.glDisable(GL_LIGHTING);
    GL.glDisable(GL_DITHER);
    // Flat shading takes a triangle's first vertex, as the device does.
    GL.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    return GL.glGetError() == GL_NO_ERROR;
  }

  bool BeginScene() override { return context_->MakeCurrent(); }
  bool EndScene() override { return true; }

  bool Present() override {
    if (!backBuffer_) return false;
    if (!backBuffer_->window) {
      // A back buffer the window cannot hold (another size, multisampled):
      // resolved and turned over into the window in one copy.
      int32_t w = 0, h = 0;
      context_->GetDrawableSize(&w, &h);
      GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, ReadableFbo(backBuffer_));
      GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      GL.glBlitFramebuffer(0, 0, backBuffer_->width, backBuffer_->height, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      boundFbo_ = 0xFFFFFFFFu;
    }
    context_->SwapBuffers();
    // The window system may hand back a depth buffer of its own.
    if (autoDepth_) autoDepth_->depthClean = false;
    return GL.glGetError() == GL_NO_ERROR;
  }

  bool Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
    HostSurface* t = targets_[0];
    if (!t || (!t->fbo && !t->window)) return false;
    // A clear of the whole target needs no scissor, and the driver then clears it in one pass.
    bool whole = viewport_.x <= 0 && viewport_.y <= 0 && viewport_.x + viewport_.width >= t->width &&
                 viewport_.y + viewport_.height >= t->height;
    // A surface's whole colour clear waits until the surface is drawn into or
    // read (the window's goes to the driver, which defers it itself): a frame
    // that draws nothing into it then binds and fills nothing.
    bool owe = (flags & HCLEAR_TARGET) && whole && !t->window && t->colour && !t->samples && !targets_[1] &&
               !targets_[2] && !targets_[3];
    // 2D frames clear a depth buffer nothing has written since the last clear.
    HostSurface* d = DepthRecord();
    const uint32_t depthFlags = HCLEAR_ZBUFFER | HCLEAR_STENCIL;
    // A stencil write mask leaves the masked bits as they were.
    bool fullStencil = (StateOr(HRS_STENCILWRITEMASK, 0xFFFFFFFFu) & 0xFF) == 0xFF;
    if (d && (flags & depthFlags) == depthFlags && fullStencil) {
      if (d->depthClean && d->cleanZ == z && d->cleanStencil == stencil) {
        flags &= ~depthFlags;
      } else {
        d->depthClean = whole && d->width <= t->width && d->height <= t->height;
        d->cleanZ = z;
        d->cleanStencil = stencil;
      }
    } else if (d && (flags & depthFlags)) {
      d->depthClean = false;
    }
    if (owe) {
      flags &= ~uint32_t(HCLEAR_TARGET);
      t->colourOwed = false;  // replaced, not paid, by this clear
    }
    if (flags & (HCLEAR_TARGET | depthFlags)) {
      if (!BindTarget()) {
        if (d) d->depthClean = false;
        return false;
      }
      GLbitfield mask = 0;
      if (!whole) {
        GL.glEnable(GL_SCISSOR_TEST);
        GL.glScissor(viewport_.x, WindowY(viewport_.y, viewport_.height), viewport_.width, viewport_.height);
      }
      if (flags & HCLEAR_TARGET) {
        GL.glColorMask(1, 1, 1, 1);
        ClearColour(argb);
        mask |= GL_COLOR_BUFFER_BIT;
      }
      if (flags & HCLEAR_ZBUFFER) {
        GL.glDepthMask(1);
        GL.glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
      }
      if (flags & HCLEAR_STENCIL) {
        GL.glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
      }
      GL.glClear(mask);
      GL.glDisable(GL_SCISSOR_TEST);
      ApplyMasks();
    }
    if (owe) {
      t->colourOwed = true;
      t->owedArgb = argb;
    }
    return true;
  }

  bool SetViewport(const HostViewport& v) override {
    viewport_ = v;
    return true;
  }

  bool SetTransform(int32_t which, const float m[16]) override {
    if (which == HTS_WORLD) memcpy(world_, m, 64);
    else if (which == HTS_VIEW) memcpy(view_, m, 64);
    else if (which == HTS_PROJECTION) memcpy(projection_, m, 64);
    else return false;
    return true;
  }

  bool SetRenderState(int32_t state, uint32_t value) override {
    if (state < 0 || state >= HOST_RENDER_STATE_COUNT) return false;
    states_[state] = value;
    switch (state) {
      case HRS_ZENABLE: value ? GL.glEnable(GL_DEPTH_TEST) : GL.glDisable(GL_DEPTH_TEST); break;
      case HRS_ZFUNC: GL.glDepthFunc(Compare(value)); break;
      case HRS_ZWRITEENABLE:
      case HRS_COLORWRITEENABLE: ApplyMasks(); break;
      case HRS_ALPHABLENDENABLE: value ? GL.glEnable(GL_BLEND) : GL.glDisable(GL_BLEND); break;
      case HRS_SRCBLEND:
      case HRS_DESTBLEND: GL.glBlendFunc(Blend(states_[HRS_SRCBLEND]), Blend(states_[HRS_DESTBLEND])); break;
      case HRS_ALPHATESTENABLE: value ? GL.glEnable(GL_ALPHA_TEST) : GL.glDisable(GL_ALPHA_TEST); break;
      case HRS_ALPHAREF:
      case HRS_ALPHAFUNC:
        GL.glAlphaFunc(Compare(states_[HRS_ALPHAFUNC]), float(states_[HRS_ALPHAREF] & 0xFF) / 255.0f);
        break;
      case HRS_CULLMODE:
        // Rows are drawn top-first, which turns the winding over: the device's clockwise is GL's front.
        if (value == 2 || value == 3) {
          GL.glEnable(GL_CULL_FACE);
          GL.glCullFace(value == 2 ? GL_FRONT : GL_BACK);
        } else {
          GL.glDisable(GL_CULL_FACE);
        }
        break;
      case HRS_SHADEMODE: GL.glShadeModel(value == 1 ? GL_FLAT : GL_SMOOTH); break;
      case HRS_FILLMODE:
        GL.glPolygonMode(GL_FRONT_AND_BACK, value == 1 ? GL_POINT : value == 2 ? GL_LINE : GL_FILL);
        break;
      default: ApplyMoreState(state, value); break;
    }
    return true;
  }

  bool SetSamplerState(int32_t stage, int32_t type, uint32_t value) override {
    if (stage < 0 || stage > 7) return false;
    if (type == HSAMP_MAGFILTER) sampler_[stage][0] = value;
    else if (type == HSAMP_MINFILTER) sampler_[stage][1] = value;
    else if (type == HSAMP_MIPFILTER) sampler_[stage][2] = value;
    else if (type == HSAMP_ADDRESSU) sampler_[stage][3] = value;
    else if (type == HSAMP_ADDRESSV) sampler_[stage][4] = value;
    return true;
  }

  bool SetTextureStageState(int32_t stage, int32_t type, uint32_t value) override {
    if (stage < 0 || stage > 7) return false;
    if (type >= HTSS_COLOROP && type <= HTSS_ALPHAARG2) stageStates_[stage][type] = value;
    return true;
  }

  bool SetTexture(int32_t stage, HostTexture* texture) override {
    if (stage < 0 || stage > 7) return stage == 8 && !texture;
    stages_[stage] = texture;
    return true;
  }

  HostTexture* CreateTexture(int32_t w, int32_t h, int32_t levels, uint32_t usage, HostFormat format,
                             HostPool pool) override {
    const SGLFormat* f = FindFormat(format);
    if (w < 1 || h < 1 || w > maxTextureSide_ || h > maxTextureSide_ || !f) return nullptr;
    int32_t full = 1;
    while ((w >> full) > 0 || (h >> full) > 0) ++full;
    if (levels < 1 || levels > full) levels = full;
    if (levels > kMaxLevels) levels = kMaxLevels;
    auto* t = static_cast<HostTexture*>(MEM_ALLOC(sizeof(HostTexture)));
    t->width = w;
    t->height = h;
    t->levels = levels;
    t->format = format;
    t->pool = pool;
    t->usage = usage;
    t->refs = 1;
    for (int32_t l = 0; l < levels; ++l)
      t->shadow[l] = static_cast<uint8_t*>(
          MEM_ALLOC(size_t(RowBytes(*f, LevelSide(w, l))) * RowCount(*f, LevelSide(h, l))));
    if (pool != HPOOL_SYSTEMMEM) {
      // Only this texture's errors count below.
      while (GL.glGetError() != GL_NO_ERROR) continue;
      GL.glGenTextures(1, &t->name);
      GL.glBindTexture(GL_TEXTURE_2D, t->name);
      GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
      if (f->singleChannel) {
        GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
        GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
      }
      for (int32_t l = 0; l < levels; ++l) Upload(t, l);
      if (GL.glGetError() != GL_NO_ERROR) {
        FreeTexture(t);
        return nullptr;
      }
    }
    return t;
  }

  void ReleaseTexture(HostTexture* t) override {
    if (!t) return;
    if (--t->refs == 0) {
      for (auto& st : stages_)
        if (st == t) st = nullptr;
      FreeTexture(t);
    }
  }

  bool LockRect(HostTexture* t, int32_t level, const HostRect* r, HostLockedRect* out, uint32_t) override {
    if (!t || !out || level < 0 || level >= t->levels) return false;
    const SGLFormat& f = *FindFormat(t->format);
    int32_t w = LevelSide(t->width, level), h = LevelSide(t->height, level);
    int32_t x = r ? r->left : 0, y = r ? r->top : 0;
    if (x < 0 || y < 0 || x >= w || y >= h) return false;
    out->pitch = RowBytes(f, w);
    // Compressed levels are addressed by whole blocks.
    int64_t at = f.blockBytes ? int64_t(y / 4) * out->pitch + int64_t(x / 4) * f.blockBytes
                              : int64_t(y) * out->pitch + int64_t(x) * f.texelBytes;
    out->bits = t->shadow[level] + at;
    return true;
  }

  bool UnlockRect(HostTexture* t, int32_t level) override {
    if (!t || level < 0 || level >= t->levels) return false;
    if (t->name) Upload(t, level);
    return true;
  }

  bool AddDirtyRect(HostTexture* t, const HostRect*) override { return t != nullptr; }

  bool UpdateTexture(HostTexture* s, HostTexture* d) override {
    if (!s || !d || s->width != d->width || s->height != d->height || s->format != d->format) return false;
    const SGLFormat& f = *FindFormat(s->format);
    for (int32_t l = 0; l < s->levels && l < d->levels; ++l) {
      memcpy(d->shadow[l], s->shadow[l],
             size_t(RowBytes(f, LevelSide(s->width, l))) * RowCount(f, LevelSide(s->height, l)));
      if (d->name) Upload(d, l);
    }
    return true;
  }

  bool PreLoad(HostTexture* t) override { return t != nullptr; }
  bool SetPriority(HostTexture* t, uint32_t) override { return t != nullptr; }

  HostSurface* GetSurfaceLevel(HostTexture* t, int32_t level) override {
    if (!t || level != 0 || !t->name) return nullptr;
    if (t->level0) {
      AddRefSurface(t->level0);
      return t->level0;
    }
    HostSurface* s = NewColourSurface(t->width, t->height, t->name);
    if (!s) return nullptr;
    s->eightBit = t->format == HFMT_A8R8G8B8;
    s->owner = t;
    t->level0 = s;
    ++t->refs;
    return s;
  }

  HostSurface* CreateRenderTarget(int32_t w, int32_t h, HostFormat format, int32_t samples, bool) override {
    const SGLFormat* f = FindFormat(format == HFMT_UNKNOWN ? HFMT_A8R8G8B8 : format);
    if (w < 1 || h < 1 || w > 8192 || h > 8192 || !f || f->blockBytes || f->layout == GL_DEPTH_COMPONENT ||
        f->layout == GL_DEPTH_STENCIL)
      return nullptr;
    if (samples > 1 && CheckMultiSample(samples)) return NewMultisampleSurface(w, h, samples);
    GLuint name;
    GL.glGenTextures(1, &name);
    GL.glBindTexture(GL_TEXTURE_2D, name);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    GL.glTexImage2D(GL_TEXTURE_2D, 0, f->internal, w, h, 0, f->layout, f->type, nullptr);
    HostSurface* s = NewColourSurface(w, h, name);
    if (!s) GL.glDeleteTextures(1, &name);
    else s->eightBit = f->format == HFMT_A8R8G8B8;
    return s;
  }

  HostSurface* CreateDepthStencilSurface(int32_t w, int32_t h, HostFormat, int32_t samples) override {
    if (w < 1 || h < 1) return nullptr;
    HostSurface* s = AllocSurface(w, h);
    s->samples = samples > 1 && CheckMultiSample(samples) ? samples : 0;
    GL.glGenRenderbuffers(1, &s->depth);
    GL.glBindRenderbuffer(GL_RENDERBUFFER, s->depth);
    if (s->samples)
      GL.glRenderbufferStorageMultisample(GL_RENDERBUFFER, s->samples, GL_DEPTH24_STENCIL8, w, h);
    else
      GL.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    return s;
  }

  void AddRefSurface(HostSurface* s) override {
    if (s) ++s->refs;
  }

  void ReleaseSurface(HostSurface* s) override {
    if (!s || --s->refs > 0) return;
    // The texture keeps the texels the surface owed it.
    if (s->owner && s->owner->refs > 1) PayOwedClear(s);
    if (s->fbo) GL.glDeleteFramebuffers(1, &s->fbo);
    if (boundFbo_ == s->fbo) boundFbo_ = 0xFFFFFFFFu;
    ForgetAttachments(s->colour, s->depth);
    if (s->depth) GL.glDeleteRenderbuffers(1, &s->depth);
    if (s->colourBuffer) GL.glDeleteRenderbuffers(1, &s->colourBuffer);
    if (s->resolveFbo) GL.glDeleteFramebuffers(1, &s->resolveFbo);
    if (s->resolveColour) GL.glDeleteTextures(1, &s->resolveColour);
    if (s->owner) {
      s->owner->level0 = nullptr;
      if (--s->owner->refs == 0) FreeTexture(s->owner);
    } else if (s->colour) {
      GL.glDeleteTextures(1, &s->colour);
    }
    MEM_FREE(s->lockBuffer);
    MEM_FREE(s);
  }

  HostSurface* GetRenderTarget(int32_t index) override {
    if (index < 0 || index >= targetCount_ || !targets_[index]) return nullptr;
    AddRefSurface(targets_[index]);
    return targets_[index];
  }

  bool SetRenderTarget(int32_t index, HostSurface* s) override {
    if (index < 0 || index >= targetCount_) return false;
    if (index == 0 && !s) return false;
    // Only the first target may be the window's own framebuffer.
    if (s && !s->fbo && !(index == 0 && s->window)) return false;
    // Further targets are drawn through the device's own framebuffer and need a colour texture.
    if (index > 0 && s && !s->colour) return false;
    AddRefSurface(s);
    ReleaseSurface(targets_[index]);
    targets_[index] = s;
    if (index == 0) viewport_ = HostViewport{0, 0, s->width, s->height, 0, 1};
    return true;
  }

  HostSurface* GetDepthStencilSurface() override {
    AddRefSurface(depth_);
    return depth_;
  }

  bool SetDepthStencilSurface(HostSurface* s) override {
    AddRefSurface(s);
    ReleaseSurface(depth_);
    depth_ = s;
    return true;
  }

  HostSurface* GetBackBuffer() override {
    AddRefSurface(backBuffer_);
    return backBuffer_;
  }

  bool StretchRect(HostSurface* s, const HostRect* sr, HostSurface* d, const HostRect* dr, uint32_t filter) override {
    if (!s || !d || (!s->fbo && !s->window) || (!d->fbo && !d->window) || d->samples) return false;
    HostRect a = sr ? *sr : HostRect{0, 0, s->width, s->height};
    HostRect b = dr ? *dr : HostRect{0, 0, d->width, d->height};
    // A surface that holds one colour copies as a clear of that colour (any
    // filter gives the colour back): no full-target pass through the driver.
    if (s->colourOwed && s->eightBit && (d->window || d->eightBit) && InsideSurface(a, s)) {
      FillRect(d, b, s->owedArgb);
      return true;
    }
    PayOwedClear(d);
    // The window's rows run bottom-first: its rectangles are turned over.
    if (s->window) a = HostRect{a.left, s->height - a.top, a.right, s->height - a.bottom};
    if (d->window) b = HostRect{b.left, d->height - b.top, b.right, d->height - b.bottom};
    GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, ReadableFbo(s));
    GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->fbo);
    GL.glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom, GL_COLOR_BUFFER_BIT,
                      filter == HTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    boundFbo_ = 0xFFFFFFFFu;
    return GL.glGetError() == GL_NO_ERROR;
  }

  bool LockSurface(HostSurface* s, HostLockedRect* out, uint32_t) override {
    if (!s || (!s->fbo && !s->window) || !out) return false;
    if (!s->lockBuffer) s->lockBuffer = static_cast<uint8_t*>(MEM_ALLOC(uint32_t(s->width) * s->height * 4));
    GLuint from = ReadableFbo(s);
    GL.glBindFramebuffer(GL_FRAMEBUFFER, from);
    boundFbo_ = from;
    GL.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    GL.glReadPixels(0, 0, s->width, s->height, GL_BGRA, GL_UNSIGNED_BYTE, s->lockBuffer);
    if (s->window) FlipRows(s->lockBuffer, s->width * 4, s->height);
    out->bits = s->lockBuffer;
    out->pitch = s->width * 4;
    return GL.glGetError() == GL_NO_ERROR;
  }

  bool UnlockSurface(HostSurface* s) override { return s != nullptr; }

  HostVertexBuffer* CreateVertexBuffer(uint32_t bytes, uint32_t, uint32_t fvf, HostPool) override {
    // Storage the heap refuses is a failed creation the caller reports with its size.
    auto* data = static_cast<uint8_t*>(MEM_TRY_ALLOC(bytes));
    if (!data) return nullptr;
    auto* b = static_cast<HostVertexBuffer*>(MEM_ALLOC(sizeof(HostVertexBuffer)));
    b->bytes = bytes;
    b->fvf = fvf;
    b->data = data;
    return b;
  }

  void ReleaseVertexBuffer(HostVertexBuffer* b) override {
    if (!b) return;
    if (stream_ == b) stream_ = nullptr;
    MEM_FREE(b->data);
    MEM_FREE(b);
  }

  void* LockVertexBuffer(HostVertexBuffer* b, uint32_t offset, uint32_t size, uint32_t) override {
    if (!b || b->locked || offset > b->bytes || (size && offset + size > b->bytes)) return nullptr;
    b->locked = true;
    return b->data + offset;
  }

  bool UnlockVertexBuffer(HostVertexBuffer* b) override {
    if (!b || !b->locked) return false;
    b->locked = false;
    return true;
  }

  bool SetFVF(uint32_t fvf) override {
    fvf_ = fvf;
    return true;
  }

  bool SetStreamSource(HostVertexBuffer* b, uint32_t offset, uint32_t stride) override {
    stream_ = b;
    streamOffset_ = offset;
    stride_ = stride;
    return true;
  }

  bool DrawPrimitive(int32_t kind, uint32_t start, uint32_t count) override {
    bool declared = fvf_ == 0 && declaration_;
    for (HostTexture* t : stages_)
      if (t) PayOwedClear(t->level0);
    if (!stream_ || stream_->locked || (!declared && !(fvf_ & (HFVF_XYZ | HFVF_XYZRHW))) || !BindTarget()) return false;
    uint32_t vertices = HostRender_VertexCount(kind, count);
    if (streamOffset_ + uint64_t(start + vertices) * stride_ > stream_->bytes) return false;
    const uint8_t* base = stream_->data + streamOffset_ + uint64_t(start) * stride_;
    HostVertexElement elements[33];
    int32_t n = declared ? declaration_->count : FvfElements(fvf_, elements);
    if (declared) memcpy(elements, declaration_->elements, sizeof(HostVertexElement) * size_t(n));
    if (!BindVertices(base, vertices, elements, n)) return false;
    if (shader_) {
      // Programs read every stage's texture through their samplers.
      for (int32_t i = 7; i >= 0; --i) {
        GL.glActiveTexture(GLenum(GL_TEXTURE0 + i));
        if (stages_[i] && stages_[i]->name) {
          GL.glBindTexture(GL_TEXTURE_2D, stages_[i]->name);
          ApplySampler(i, stages_[i]);
        } else {
          GL.glBindTexture(GL_TEXTURE_2D, 0);
        }
      }
      UploadUniforms();
      UploadFog();
      if (shader_->orientation >= 0) {
        const float direction = TopFirstTarget() ? -1.0f : 1.0f;
        GL.glUniform1fv(shader_->orientation, 1, &direction);
      }
      GL.glDisable(GL_FOG);
    } else {
      ApplyStages();
      ApplyFog();
    }
    ApplyTransforms(kind == HPT_POINTLIST);
    if (HostSurface* d = DepthRecord(); d && DrawWritesDepth()) d->depthClean = false;
    GL.glDrawArrays(Primitive(kind), 0, GLsizei(vertices));
    // A software rasteriser starts on a surface's large batches at once, while
    // the rest of the frame is prepared, instead of when the frame samples it.
    if (!targets_[0]->window) {
      unflushedVertices_ += vertices;
      if (unflushedVertices_ >= kFlushVertices) {
        GL.glFlush();
        unflushedVertices_ = 0;
      }
    }
    return GL.glGetError() == GL_NO_ERROR;
  }

  // --- vertex declarations
  HostVertexDeclaration* CreateVertexDeclaration(const HostVertexElement* elements) override {
    if (!elements) return nullptr;
    auto* d = static_cast<HostVertexDeclaration*>(MEM_ALLOC(sizeof(HostVertexDeclaration)));
    d->count = 0;
    while (elements[d->count].stream != 0xFF) {
      if (d->count >= 32) {
        MEM_FREE(d);
        return nullptr;
      }
      d->elements[d->count] = elements[d->count];
      ++d->count;
    }
    return d;
  }
  void ReleaseVertexDeclaration(HostVertexDeclaration* d) override {
    if (declaration_ == d) declaration_ = nullptr;
    MEM_FREE(d);
  }
  bool SetVertexDeclaration(HostVertexDeclaration* d) override {
    declaration_ = d;
    return true;
  }

  // --- shaders
  HostShader* CreateShader(const char* vs, const char* fs, const char* const* attributes, int32_t attributeCount,
                           char* message, int32_t messageSize, int32_t* failedStage) override {
    if (message && messageSize > 0) message[0] = 0;
    if (failedStage) *failedStage = 0;
    if (!vs || !fs) return nullptr;
    GLuint v = CompileVertex(vs, message, messageSize);
    if (!v) return nullptr;
    GLuint f = CompileFragment(fs, message, messageSize);
    if (failedStage) *failedStage = 1;
    if (!f) {
      GL.glDeleteShader(v);
      return nullptr;
    }
    GLuint program = GL.glCreateProgram();
    GL.glAttachShader(program, v);
    GL.glAttachShader(program, f);
    // Input i takes generic location i + 1: location 0 stays the fixed position array.
    int32_t bound = 0;
    for (int32_t i = 0; attributes && i < attributeCount && i + 1 < maxAttributes_; ++i, ++bound)
      if (attributes[i] && attributes[i][0] && strncmp(attributes[i], "gl_", 3) != 0)
        GL.glBindAttribLocation(program, GLuint(i + 1), attributes[i]);
    GL.glLinkProgram(program);
    GL.glDeleteShader(v);
    GL.glDeleteShader(f);
    GLint linked = 0;
    GL.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      if (message && messageSize > 0) GL.glGetProgramInfoLog(program, messageSize, nullptr, message);
      if (message && messageSize > 0 && !message[0]) snprintf(message, size_t(messageSize), "link failed");
      GL.glDeleteProgram(program);
      return nullptr;
    }
    auto* s = static_cast<HostShader*>(MEM_ALLOC(sizeof(HostShader)));
    s->program = program;
    s->attributes = bound;
    s->fog = GL.glGetUniformLocation(program, "tolva_Fog");
    s->orientation = GL.glGetUniformLocation(program, "tolva_Orientation");
    BuildUniforms(s);
    return s;
  }
  void ReleaseShader(HostShader* s) override {
    if (!s) return;
    if (shader_ == s) {
      GL.glUseProgram(0);
      shader_ = nullptr;
    }
    GL.glDeleteProgram(s->program);
    MEM_FREE(s->uniforms);
    MEM_FREE(s);
  }
  // A GL program has one table; it is answered as the vertex table.
  int32_t GetShaderConstantCount(HostShader* s, bool vertex) override { return s && vertex ? s->count : 0; }
  bool GetShaderConstant(HostShader* s, bool vertex, int32_t index, HostShaderConstant* out) override {
    if (!s || !vertex || !out || index < 0 || index >= s->count) return false;
    *out = s->uniforms[index].constant;
    return true;
  }
  bool SetShader(HostShader* s) override {
    shader_ = s;
    GL.glUseProgram(s ? s->program : 0);
    return true;
  }
  bool SetShaderConstantF(bool, uint32_t start, const float* values, uint32_t registers) override {
    if (!values || start >= kRegisters) return false;
    if (registers > kRegisters - start) registers = kRegisters - start;
    memcpy(floatRegs_[start], values, size_t(registers) * 16);
    return true;
  }
  bool SetShaderConstantI(bool, uint32_t start, const int32_t* values, uint32_t registers) override {
    if (!values || start >= kRegisters) return false;
    if (registers > kRegisters - start) registers = kRegisters - start;
    memcpy(intRegs_[start], values, size_t(registers) * 16);
    return true;
  }
  bool SetShaderConstantB(bool, uint32_t start, const int32_t* values, uint32_t count) override {
    if (!values || start >= kRegisters) return false;
    if (count > kRegisters - start) count = kRegisters - start;
    for (uint32_t i = 0; i < count; ++i) boolRegs_[start + i] = values[i] != 0;
    return true;
  }

  // --- lights
  bool SetLight(int32_t index, const HostLight& light) override {
    if (index < 0 || index > 7) return false;
    lights_[index] = light;
    return true;
  }
  bool LightEnable(int32_t index, bool on) override {
    if (index < 0 || index > 7) return false;
    lightOn_[index] = on;
    return true;
  }
  bool SetMaterial(const HostMaterial& m) override {
    material_ = m;
    return true;
  }

 private:
  static constexpr uint32_t kRegisters = 256;

  // Any message of the compiler fails the program, a warning on a successful
  // compile too; a blank log is no message.
  GLuint Compile(GLenum kind, const char* source, char* message, int32_t messageSize) {
    GLuint sh = GL.glCreateShader(kind);
    GL.glShaderSource(sh, 1, &source, nullptr);
    GL.glCompileShader(sh);
    GLint ok = 0, length = 0;
    GL.glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    GL.glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &length);
    constexpr GLint kMaxLog = 1 << 20;
    std::string log(size_t(std::clamp(length, GLint(0), kMaxLog)), '\0');
    if (!log.empty()) GL.glGetShaderInfoLog(sh, GLsizei(log.size()), nullptr, &log[0]);
    log.resize(strlen(log.c_str()));
    bool said = log.find_first_not_of(" \t\r\n") != std::string::npos;
    if (ok && !said) return sh;
    if (message && messageSize > 0) snprintf(message, size_t(messageSize), "%s", said ? log.c_str() : "compile failed");
    GL.glDeleteShader(sh);
    return 0;
  }

  // The device fogs what a program draws as it fogs fixed-function drawing:
  // the program's main runs under another name, and a main of the device's
  // mixes the fog colour into its colour by the fragment's depth. A program
  // that writes outputs of its own (not gl_FragColor or gl_FragData) is
  // left to fog itself, and so is one that does not compile wrapped.
  GLuint CompileFragment(const char* source, char* message, int32_t messageSize) {
    const char* out = strstr(source, "gl_FragColor")  ? "gl_FragColor"
                      : strstr(source, "gl_FragData") ? "gl_FragData[0]"
                                                      : nullptr;
    if (!out) return Compile(GL_FRAGMENT_SHADER, source, message, messageSize);
    std::string text = RenamedMain(source) +
                       "uniform vec4 tolva_Fog[3];\n"
                       "void main() {\n"
                       "  tolva_main();\n"
                       "  if (tolva_Fog[0].w > 0.5) {\n"
                       "    float d = tolva_Fog[2].x > 0.5 ? 1.0 / gl_FragCoord.w : gl_FragCoord.z * tolva_Fog[2].y + "
                       "tolva_Fog[2].z;\n"
                       "    float f = tolva_Fog[1].x > 2.5 ? (tolva_Fog[1].z - d) * tolva_Fog[1].y\n"
                       "            : tolva_Fog[1].x > 1.5 ? exp(-(tolva_Fog[1].w * d) * (tolva_Fog[1].w * d))\n"
                       "            : exp(-tolva_Fog[1].w * d);\n"
                       "    " +
                       std::string(out) + ".rgb = mix(tolva_Fog[0].rgb, " + out +
                       ".rgb, clamp(f, 0.0, 1.0));\n"
                       "  }\n"
                       "}\n";
    // A program the wrapping does not suit (a word in a comment, say) compiles
    // as it stands; a faulty one (a warning is a fault) is compiled so too, for its own message.
    GLuint wrapped = Compile(GL_FRAGMENT_SHADER, text.c_str(), nullptr, 0);
    return wrapped ? wrapped : Compile(GL_FRAGMENT_SHADER, source, message, messageSize);
  }

  // A program's positions are turned over for a top-first target as the
  // fixed-function transforms are: its main runs under another name, and a
  // main of the device's scales the y it wrote by the target's direction.
  GLuint CompileVertex(const char* source, char* message, int32_t messageSize) {
    if (!strstr(source, "gl_Position")) return Compile(GL_VERTEX_SHADER, source, message, messageSize);
    std::string text = RenamedMain(source) +
                       "uniform float tolva_Orientation;\n"
                       "void main() {\n"
                       "  tolva_main();\n"
                       "  gl_Position.y *= tolva_Orientation;\n"
                       "}\n";
    GLuint wrapped = Compile(GL_VERTEX_SHADER, text.c_str(), nullptr, 0);
    return wrapped ? wrapped : Compile(GL_VERTEX_SHADER, source, message, messageSize);
  }

  // The program with its main renamed tolva_main (after a #version line), ready for a main of the device's.
  static std::string RenamedMain(const char* source) {
    const char* body = source;
    const char* at = source + strspn(source, " \t\r\n");
    if (strncmp(at, "#version", 8) == 0) {
      const char* eol = strchr(at, '\n');
      body = eol ? eol + 1 : at + strlen(at);
    }
    return std::string(source, size_t(body - source)) + "#define main tolva_main\n" + body + "\n#undef main\n";
  }

  // The fog render states as the fragment programs read them: colour and
  // on; mode, 1 / (end - start), end, density; and how the depth is
  // measured (eye depth under a perspective projection, else the device z,
  // scaled to eye depth for vertex fog).
  void UploadFog() {
    if (shader_->fog < 0) return;
    float v[12] = {};
    uint32_t table = FogMode(HRS_FOGTABLEMODE), vertex = FogMode(HRS_FOGVERTEXMODE);
    uint32_t mode = table != HFOG_NONE ? table : vertex;
    if (states_[HRS_FOGENABLE] == 1 && mode != HFOG_NONE) {
      ArgbToFloats(StateOr(HRS_FOGCOLOR, 0), v);
      v[3] = 1;
      float start = states_[HRS_FOGSTART] == 0xFFFFFFFFu ? 0 : FloatBits(states_[HRS_FOGSTART]);
      float end = states_[HRS_FOGEND] == 0xFFFFFFFFu ? 1 : FloatBits(states_[HRS_FOGEND]);
      v[4] = float(mode);
      v[5] = end != start ? 1.0f / (end - start) : 1e30f;
      v[6] = end;
      v[7] = states_[HRS_FOGDENSITY] == 0xFFFFFFFFu ? 1 : FloatBits(states_[HRS_FOGDENSITY]);
      bool perspective = projection_[11] != 0 || projection_[15] != 1;
      bool eye = table == HFOG_NONE && projection_[10] != 0;
      v[8] = perspective ? 1 : 0;
      v[9] = eye ? 1.0f / projection_[10] : 1;
      v[10] = eye ? -projection_[14] / projection_[10] : 0;
    }
    GL.glUniform4fv(shader_->fog, 3, v);
  }

  static void Shape(GLenum type, int32_t* cls, int32_t* param, int32_t* columns, int32_t* rows) {
    *cls = HPC_VECTOR;
    *param = HPARAM_FLOAT;
    *rows = 1;
    switch (type) {
      case GL_FLOAT: *cls = HPC_SCALAR; *columns = 1; break;
      case GL_FLOAT_VEC2: *columns = 2; break;
      case GL_FLOAT_VEC3: *columns = 3; break;
      case GL_FLOAT_VEC4: *columns = 4; break;
      case GL_INT: *cls = HPC_SCALAR; *param = HPARAM_INT; *columns = 1; break;
      case GL_INT_VEC2: *param = HPARAM_INT; *columns = 2; break;
      case GL_INT_VEC3: *param = HPARAM_INT; *columns = 3; break;
      case GL_INT_VEC4: *param = HPARAM_INT; *columns = 4; break;
      case GL_BOOL: *cls = HPC_SCALAR; *param = HPARAM_BOOL; *columns = 1; break;
      case GL_BOOL_VEC2: *param = HPARAM_BOOL; *columns = 2; break;
      case GL_BOOL_VEC3: *param = HPARAM_BOOL; *columns = 3; break;
      case GL_BOOL_VEC4: *param = HPARAM_BOOL; *columns = 4; break;
      case GL_FLOAT_MAT2: *cls = HPC_MATRIX_ROWS; *columns = 2; *rows = 2; break;
      case GL_FLOAT_MAT3: *cls = HPC_MATRIX_ROWS; *columns = 3; *rows = 3; break;
      case GL_FLOAT_MAT4: *cls = HPC_MATRIX_ROWS; *columns = 4; *rows = 4; break;
      case GL_SAMPLER_2D: *cls = HPC_OBJECT; *param = HPARAM_SAMPLER2D; *columns = 1; break;
      default: *cls = HPC_OBJECT; *param = 0; *columns = 1; break;
    }
  }

  void BuildUniforms(HostShader* s) {
    GLint n = 0;
    GL.glGetProgramiv(s->program, GL_ACTIVE_UNIFORMS, &n);
    s->count = 0;
    s->uniforms = n > 0 ? static_cast<HostGLUniform*>(MEM_ALLOC(sizeof(HostGLUniform) * size_t(n))) : nullptr;
    int32_t nextRegister = 0, nextUnit = 0;
    GL.glUseProgram(s->program);
    for (GLint i = 0; i < n; ++i) {
      HostGLUniform& u = s->uniforms[s->count];
      memset(&u, 0, sizeof u);
      GLint size = 0;
      GLenum type = 0;
      GL.glGetActiveUniform(s->program, GLuint(i), sizeof u.constant.name, nullptr, &size, &type, u.constant.name);
      // Built-in state and the device's own fog settings are not constants.
      if (strncmp(u.constant.name, "gl_", 3) == 0 || strncmp(u.constant.name, "tolva_", 6) == 0) continue;
      // An array is named by its first element ("a[0]"); an element of an
      // array of structs ("lights[0].colour") keeps its whole name.
      size_t length = strlen(u.constant.name);
      if (length > 3 && strcmp(u.constant.name + length - 3, "[0]") == 0) u.constant.name[length - 3] = 0;
      u.location = GL.glGetUniformLocation(s->program, u.constant.name);
      if (u.location < 0) continue;
      u.glType = type;
      u.size = size < 1 ? 1 : size;
      HostShaderConstant& c = u.constant;
      Shape(type, &c.constantClass, &c.type, &c.columns, &c.rows);
      c.elements = u.size;
      if (c.constantClass == HPC_OBJECT) {
        c.registerIndex = nextUnit;
        c.registerCount = u.size;
        c.bytes = 4 * u.size;
        for (int32_t k = 0; k < u.size && nextUnit < 8; ++k) GL.glUniform1i(u.location + k, nextUnit++);
      } else {
        c.registerIndex = nextRegister;
        c.registerCount = c.rows * u.size;
        c.bytes = 4 * c.rows * c.columns * u.size;
        nextRegister += c.registerCount;
        if (nextRegister > int32_t(kRegisters)) continue;
      }
      ++s->count;
    }
    GL.glUseProgram(shader_ ? shader_->program : 0);
  }

  // The register file into the bound program's uniforms before a draw.
  void UploadUniforms() {
    float f[kRegisters * 4];
    GLint iv[kRegisters * 4];
    for (int32_t i = 0; i < shader_->count; ++i) {
      const HostGLUniform& u = shader_->uniforms[i];
      const HostShaderConstant& c = u.constant;
      if (c.constantClass == HPC_OBJECT) continue;
      int32_t r0 = c.registerIndex, cols = c.columns, count = u.size;
      if (c.constantClass == HPC_MATRIX_ROWS) {
        for (int32_t e = 0; e < count; ++e)
          for (int32_t r = 0; r < c.rows; ++r)
            for (int32_t k = 0; k < cols; ++k) f[(e * c.rows + r) * cols + k] = floatRegs_[r0 + e * c.rows + r][k];
        if (cols == 4) GL.glUniformMatrix4fv(u.location, count, GL_FALSE, f);
        else if (cols == 3) GL.glUniformMatrix3fv(u.location, count, GL_FALSE, f);
        else GL.glUniformMatrix2fv(u.location, count, GL_FALSE, f);
        continue;
      }
      for (int32_t e = 0; e < count; ++e)
        for (int32_t k = 0; k < cols; ++k) {
          f[e * cols + k] = floatRegs_[r0 + e][k];
          iv[e * cols + k] = c.type == HPARAM_BOOL
                                 ? (boolRegs_[r0 + e] || intRegs_[r0 + e][k] != 0 || floatRegs_[r0 + e][k] != 0)
                                 : intRegs_[r0 + e][k];
        }
      if (c.type == HPARAM_FLOAT) {
        if (cols == 1) GL.glUniform1fv(u.location, count, f);
        else if (cols == 2) GL.glUniform2fv(u.location, count, f);
        else if (cols == 3) GL.glUniform3fv(u.location, count, f);
        else GL.glUniform4fv(u.location, count, f);
      } else {
        if (cols == 1) GL.glUniform1iv(u.location, count, iv);
        else if (cols == 2) GL.glUniform2iv(u.location, count, iv);
        else if (cols == 3) GL.glUniform3iv(u.location, count, iv);
        else GL.glUniform4iv(u.location, count, iv);
      }
    }
  }

  // A fixed layout as the declaration it stands for: position, normal,
  // colour, then the texture coordinate sets (two floats each).
  static int32_t FvfElements(uint32_t fvf, HostVertexElement* e) {
    int32_t n = 0;
    uint16_t at = 0;
    if (fvf & HFVF_XYZRHW) {
      e[n++] = HostVertexElement{0, at, HDECL_FLOAT4, 0, HDECLUSAGE_POSITIONT, 0};
      at += 16;
    } else {
      e[n++] = HostVertexElement{0, at, HDECL_FLOAT3, 0, HDECLUSAGE_POSITION, 0};
      at += 12;
    }
    if (fvf & HFVF_NORMAL) {
      e[n++] = HostVertexElement{0, at, HDECL_FLOAT3, 0, HDECLUSAGE_NORMAL, 0};
      at += 12;
    }
    if (fvf & HFVF_DIFFUSE) {
      e[n++] = HostVertexElement{0, at, HDECL_COLOR, 0, HDECLUSAGE_COLOR, 0};
      at += 4;
    }
    uint32_t sets = (fvf >> 8) & 0xF;
    for (uint32_t i = 0; i < sets && i < 8; ++i) {
      e[n++] = HostVertexElement{0, at, HDECL_FLOAT2, 0, HDECLUSAGE_TEXCOORD, uint8_t(i)};
      at += 8;
    }
    return n;
  }

  float* Scratch(uint32_t floats) {
    if (floats > scratchFloats_) {
      scratch_ = static_cast<float*>(MEM_REALLOC(scratch_, size_t(floats) * 4));
      scratchFloats_ = floats;
    }
    return scratch_;
  }

  // Vertex elements onto the arrays: position, normal, colours, texture
  // coordinates and fog coordinates feed fixed-function drawing (byte
  // texture coordinates are turned into floats); with a program bound every
  // element also feeds the generic input its attribute name was bound to.
  bool BindVertices(const uint8_t* base, uint32_t vertices, const HostVertexElement* e, int32_t n) {
    static const GLint kComponents[6] = {1, 2, 3, 4, 4, 4};
    const GLsizei stride = GLsizei(stride_);
    GL.glDisableClientState(GL_NORMAL_ARRAY);
    GL.glDisableClientState(GL_COLOR_ARRAY);
    GL.glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
    GL.glDisableClientState(GL_FOG_COORD_ARRAY);
    for (int32_t i = 1; i < maxAttributes_; ++i) GL.glDisableVertexAttribArray(GLuint(i));
    GL.glNormal3f(0, 0, -1);
    GL.glColor4f(1, 1, 1, 1);
    const HostVertexElement* position = nullptr;
    const HostVertexElement* normal = nullptr;
    const HostVertexElement* colour = nullptr;
    const HostVertexElement* sets[8] = {};
    fogElement_ = nullptr;
    uint32_t byteSets = 0;
    for (int32_t i = 0; i < n; ++i) {
      const HostVertexElement& el = e[i];
      if (el.type > HDECL_UBYTE4 || el.stream != 0) continue;
      const uint8_t* at = base + el.offset;
      bool floats = el.type <= HDECL_FLOAT4;
      GLint c = kComponents[el.type];
      if ((el.usage == HDECLUSAGE_POSITION || el.usage == HDECLUSAGE_POSITIONT) && el.usageIndex == 0 && floats &&
          c >= 2 && !position) {
        position = &el;
      } else if (el.usage == HDECLUSAGE_NORMAL && el.usageIndex == 0 && el.type == HDECL_FLOAT3) {
        normal = &el;
        GL.glEnableClientState(GL_NORMAL_ARRAY);
        GL.glNormalPointer(GL_FLOAT, stride, at);
      } else if (el.usage == HDECLUSAGE_COLOR && el.usageIndex == 0 && el.type != HDECL_FLOAT1 &&
                 el.type != HDECL_FLOAT2) {
        colour = &el;
        GL.glEnableClientState(GL_COLOR_ARRAY);
        if (el.type == HDECL_COLOR) GL.glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at);
        else if (el.type == HDECL_UBYTE4) GL.glColorPointer(4, GL_UNSIGNED_BYTE, stride, at);
        else GL.glColorPointer(c, GL_FLOAT, stride, at);
      } else if (el.usage == HDECLUSAGE_COLOR && el.usageIndex == 1 &&
                 (el.type == HDECL_COLOR || el.type == HDECL_FLOAT3)) {
        GL.glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
        if (el.type == HDECL_COLOR) GL.glSecondaryColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, at);
        else GL.glSecondaryColorPointer(3, GL_FLOAT, stride, at);
      } else if (el.usage == HDECLUSAGE_TEXCOORD && el.usageIndex < 8 && !sets[el.usageIndex]) {
        sets[el.usageIndex] = &el;
        if (!floats) ++byteSets;
      } else if (el.usage == HDECLUSAGE_FOG && el.type == HDECL_FLOAT1 && !fogElement_) {
        fogElement_ = &el;
      }
    }
    pretransformed_ = position && position->usage == HDECLUSAGE_POSITIONT;
    bool lit = !shader_ && states_[HRS_LIGHTING] == 1 && position && !pretransformed_;
    // Converted data: four floats a vertex for each byte set, one fog
    // coordinate a vertex, then four floats a vertex of lit colour.
    float* scratch = Scratch(vertices * (byteSets * 4 + 1 + (lit ? 4 : 0)));
    float* fog = scratch + size_t(vertices) * byteSets * 4;
    if (lit) {
      float* colours = fog + vertices;
      LightVertices(base, vertices, position, normal, colour, colours);
      GL.glEnableClientState(GL_COLOR_ARRAY);
      GL.glColorPointer(4, GL_FLOAT, 0, colours);
    }
    if (position) {
      // Transformed positions keep x, y and z; the reciprocal w is not a clip coordinate.
      GLint c = pretransformed_ ? 3 : kComponents[position->type];
      GL.glVertexPointer(c, GL_FLOAT, stride, base + position->offset);
    } else {
      GL.glVertexPointer(2, GL_FLOAT, stride, base);
    }
    const void* setData[8] = {};
    GLsizei setStride[8] = {};
    GLint setSize[8] = {};
    float* next = scratch;
    for (int32_t s = 0; s < 8; ++s) {
      const HostVertexElement* el = sets[s];
      if (!el) continue;
      const uint8_t* at = base + el->offset;
      if (el->type <= HDECL_FLOAT4) {
        setData[s] = at;
        setStride[s] = stride;
        setSize[s] = kComponents[el->type];
        continue;
      }
      // Colour words read as red, green, blue, alpha in 0..1; unsigned bytes as whole numbers.
      for (uint32_t v = 0; v < vertices; ++v) {
        const uint8_t* b = at + size_t(v) * stride_;
        float* o = next + size_t(v) * 4;
        if (el->type == HDECL_COLOR) {
          o[0] = b[2] / 255.0f;
          o[1] = b[1] / 255.0f;
          o[2] = b[0] / 255.0f;
          o[3] = b[3] / 255.0f;
        } else {
          for (int32_t k = 0; k < 4; ++k) o[k] = b[k];
        }
      }
      setData[s] = next;
      setStride[s] = 16;
      setSize[s] = 4;
      next += size_t(vertices) * 4;
    }
    texturedSets_ = 0;
    for (int32_t s = 0; s < 8; ++s) {
      GL.glClientActiveTexture(GLenum(GL_TEXTURE0 + s));
      // A stage without its own set reads the first one.
      int32_t from = setData[s] ? s : 0;
      if (setData[from]) {
        GL.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Without a projected texture transform the fourth coordinate does not divide.
        GL.glTexCoordPointer(setSize[from] > 3 ? 3 : setSize[from], GL_FLOAT, setStride[from], setData[from]);
        if (setData[s]) texturedSets_ |= 1u << s;
      } else {
        GL.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
    }
    GL.glClientActiveTexture(GL_TEXTURE0);
    fogArray_ = !shader_ && FogCoordinates(base, vertices, position, fog);
    if (fogArray_) {
      GL.glEnableClientState(GL_FOG_COORD_ARRAY);
      GL.glFogCoordPointer(GL_FLOAT, 0, fog);
    }
    if (shader_) {
      for (int32_t i = 0; i < shader_->attributes && i < n && i + 1 < maxAttributes_; ++i) {
        const HostVertexElement& el = e[i];
        if (el.type > HDECL_UBYTE4) continue;
        const uint8_t* at = base + el.offset;
        GLuint loc = GLuint(i + 1);
        GL.glEnableVertexAttribArray(loc);
        if (el.type == HDECL_COLOR) GL.glVertexAttribPointer(loc, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at);
        else if (el.type == HDECL_UBYTE4) GL.glVertexAttribPointer(loc, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, at);
        else GL.glVertexAttribPointer(loc, kComponents[el.type], GL_FLOAT, GL_FALSE, stride, at);
      }
    }
    return true;
  }

  // One fog coordinate a vertex for fixed-function fog: the depth the device's
  // fog mode measures (device z, or eye depth under a perspective
  // projection, for table fog; eye depth or eye distance with range fog for
  // vertex fog), or the vertex's own fog value when neither mode is set.
  bool FogCoordinates(const uint8_t* base, uint32_t vertices, const HostVertexElement* position, float* out) {
    if (states_[HRS_FOGENABLE] != 1) return false;
    uint32_t table = FogMode(HRS_FOGTABLEMODE), vertex = FogMode(HRS_FOGVERTEXMODE);
    if (table == HFOG_NONE && vertex == HFOG_NONE) {
      if (!fogElement_) return false;
      for (uint32_t v = 0; v < vertices; ++v) memcpy(out + v, base + fogElement_->offset + size_t(v) * stride_, 4);
      return true;
    }
    if (!position) return false;
    float wv[16], wvp[16];
    Multiply(wv, world_, view_);
    Multiply(wvp, wv, projection_);
    bool perspective = projection_[11] != 0 || projection_[15] != 1;
    bool range = table == HFOG_NONE && states_[HRS_RANGEFOGENABLE] == 1;
    int32_t c = position->type == HDECL_FLOAT2 ? 2 : 3;
    for (uint32_t v = 0; v < vertices; ++v) {
      float p[4] = {0, 0, 0, 1};
      memcpy(p, base + position->offset + size_t(v) * stride_, size_t(c) * 4);
      if (pretransformed_) {
        out[v] = p[2];
        continue;
      }
      const float* m = table != HFOG_NONE && !perspective ? wvp : wv;
      float r[4];
      for (int32_t k = 0; k < 4; ++k) r[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
      if (table != HFOG_NONE)
        out[v] = perspective ? r[2] : (r[3] != 0 ? r[2] / r[3] : r[2]);
      else
        out[v] = range ? sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) : r[2];
    }
    return true;
  }

  // Fixed-function lighting vertex by vertex, as the device lights: the
  // vertex colour (white without one) is the material's diffuse colour; each
  // enabled light adds its diffuse colour by the angle to the normal, a point
  // light only at vertices within its range and weakened by its attenuation;
  // the ambient light times the material's own ambient colour and the
  // material's emissive colour come on top. Positions and normals are taken into world space, where the
  // lights are given.
  void LightVertices(const uint8_t* base, uint32_t vertices, const HostVertexElement* position,
                     const HostVertexElement* normal, const HostVertexElement* colour, float* out) {
    const float* m = world_;
    // Normals go through the inverse transpose of the world's 3x3: its cofactors over its determinant.
    float c[9];
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 3; ++j) {
        int32_t i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        c[i * 3 + j] = m[i1 * 4 + j1] * m[i2 * 4 + j2] - m[i1 * 4 + j2] * m[i2 * 4 + j1];
      }
    float det = m[0] * c[0] + m[1] * c[1] + m[2] * c[2];
    float inv = det != 0 ? 1.0f / det : 1.0f;
    bool normalize = StateOr(HRS_NORMALIZENORMALS, 0) != 0;
    float ambient[4];
    ArgbToFloats(StateOr(HRS_AMBIENT, 0), ambient);
    int32_t posFloats = position->type == HDECL_FLOAT2 ? 2 : 3;
    for (uint32_t v = 0; v < vertices; ++v) {
      const uint8_t* at = base + size_t(v) * stride_;
      float p[3] = {0, 0, 0}, n[3] = {0, 0, -1}, mat[4] = {1, 1, 1, 1};
      memcpy(p, at + position->offset, size_t(posFloats) * 4);
      if (normal) memcpy(n, at + normal->offset, 12);
      if (colour) ReadColour(*colour, at + colour->offset, mat);
      float wp[3], wn[3];
      for (int32_t k = 0; k < 3; ++k) {
        wp[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
        wn[k] = (n[0] * c[k] + n[1] * c[3 + k] + n[2] * c[6 + k]) * inv;
      }
      float length = sqrtf(wn[0] * wn[0] + wn[1] * wn[1] + wn[2] * wn[2]);
      if (normalize && length > 0)
        for (float& x : wn) x /= length;
      float sum[3] = {0, 0, 0};
      for (int32_t i = 0; i < 8; ++i) {
        const HostLight& l = lights_[i];
        if (!lightOn_[i]) continue;
        float to[3], weight = 1;
        if (l.type == HLIGHT_DIRECTIONAL) {
          for (int32_t k = 0; k < 3; ++k) to[k] = -l.direction[k];
        } else {
          for (int32_t k = 0; k < 3; ++k) to[k] = l.position[k] - wp[k];
          float d = sqrtf(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
          if (l.range > 0 && d > l.range) continue;
          float fall = l.attenuation0 + l.attenuation1 * d + l.attenuation2 * d * d;
          weight = fall > 0 ? 1.0f / fall : 1.0f;
        }
        float tl = sqrtf(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
        if (tl <= 0) continue;
        float facing = (wn[0] * to[0] + wn[1] * to[1] + wn[2] * to[2]) / tl;
        if (facing <= 0) continue;
        for (int32_t k = 0; k < 3; ++k) sum[k] += l.diffuse[k] * facing * weight;
      }
      float* o = out + size_t(v) * 4;
      for (int32_t k = 0; k < 3; ++k) {
        float x = material_.emissive[k] + ambient[k] * material_.ambient[k] + sum[k] * mat[k];
        o[k] = x < 0 ? 0 : x > 1 ? 1 : x;
      }
      o[3] = mat[3];
    }
  }

  // A colour element as red, green, blue, alpha in 0..1.
  static void ReadColour(const HostVertexElement& el, const uint8_t* at, float out[4]) {
    if (el.type == HDECL_COLOR) {
      uint32_t w;
      memcpy(&w, at, 4);
      ArgbToFloats(w, out);
    } else if (el.type == HDECL_UBYTE4) {
      for (int32_t k = 0; k < 4; ++k) out[k] = at[k] / 255.0f;
    } else {
      memcpy(out, at, el.type == HDECL_FLOAT3 ? 12 : 16);
    }
  }

  uint32_t FogMode(int32_t state) const { return states_[state] <= HFOG_LINEAR ? states_[state] : HFOG_NONE; }

  void ApplyFog() {
    if (states_[HRS_FOGENABLE] != 1 || !fogArray_) {
      GL.glDisable(GL_FOG);
      return;
    }
    uint32_t table = FogMode(HRS_FOGTABLEMODE), vertex = FogMode(HRS_FOGVERTEXMODE);
    uint32_t mode = table != HFOG_NONE ? table : vertex;
    float colour[4];
    ArgbToFloats(states_[HRS_FOGCOLOR] == 0xFFFFFFFFu ? 0 : states_[HRS_FOGCOLOR], colour);
    GL.glEnable(GL_FOG);
    GL.glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
    GL.glFogfv(GL_FOG_COLOR, colour);
    if (mode == HFOG_NONE) {
      // The vertex's fog value is the factor itself: 1 clear, 0 all fog.
      GL.glFogi(GL_FOG_MODE, GL_LINEAR);
      GL.glFogf(GL_FOG_START, 1);
      GL.glFogf(GL_FOG_END, 0);
    } else if (mode == HFOG_LINEAR) {
      GL.glFogi(GL_FOG_MODE, GL_LINEAR);
      GL.glFogf(GL_FOG_START, states_[HRS_FOGSTART] == 0xFFFFFFFFu ? 0 : FloatBits(states_[HRS_FOGSTART]));
      GL.glFogf(GL_FOG_END, states_[HRS_FOGEND] == 0xFFFFFFFFu ? 1 : FloatBits(states_[HRS_FOGEND]));
    } else {
      GL.glFogi(GL_FOG_MODE, mode == HFOG_EXP ? GL_EXP : GL_EXP2);
      GL.glFogf(GL_FOG_DENSITY, states_[HRS_FOGDENSITY] == 0xFFFFFFFFu ? 1 : FloatBits(states_[HRS_FOGDENSITY]));
    }
  }

  // Texture stages for fixed-function drawing: each enabled stage with a
  // texture combines its arguments by its operations; the first disabled or
  // empty stage ends the chain.
  void ApplyStages() {
    int32_t live = 0;
    for (; live < 8; ++live) {
      const uint32_t* st = stageStates_[live];
      HostTexture* t = stages_[live];
      if (st[HTSS_COLOROP] == HTOP_DISABLE || !t || !t->name) break;
      if (live == 0 && !(texturedSets_ & 1)) break;
      GL.glActiveTexture(GLenum(GL_TEXTURE0 + live));
      GL.glEnable(GL_TEXTURE_2D);
      GL.glBindTexture(GL_TEXTURE_2D, t->name);
      ApplySampler(live, t);
      GL.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      Combine(live, false, st[HTSS_COLOROP], st[HTSS_COLORARG1], st[HTSS_COLORARG2]);
      uint32_t alphaOp = st[HTSS_ALPHAOP] == HTOP_DISABLE ? HTOP_SELECTARG1 : st[HTSS_ALPHAOP];
      uint32_t alphaArg = st[HTSS_ALPHAOP] == HTOP_DISABLE ? HTA_CURRENT : st[HTSS_ALPHAARG1];
      Combine(live, true, alphaOp, alphaArg, st[HTSS_ALPHAARG2]);
    }
    for (int32_t i = live; i < 8; ++i) {
      GL.glActiveTexture(GLenum(GL_TEXTURE0 + i));
      GL.glDisable(GL_TEXTURE_2D);
    }
    GL.glActiveTexture(GL_TEXTURE0);
  }

  void Combine(int32_t stage, bool alpha, uint32_t op, uint32_t arg1, uint32_t arg2) {
    GLenum mode = GL_MODULATE;
    GLfloat scale = 1;
    switch (op) {
      case HTOP_SELECTARG1: mode = GL_REPLACE; break;
      case HTOP_SELECTARG2: mode = GL_REPLACE; arg1 = arg2; break;
      case HTOP_MODULATE2X: scale = 2; break;
      case HTOP_MODULATE4X: scale = 4; break;
      case HTOP_ADD: mode = GL_ADD; break;
      case HTOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
      case HTOP_SUBTRACT: mode = GL_SUBTRACT; break;
      default: break;
    }
    const uint32_t args[2] = {arg1, arg2};
    GL.glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, GLint(mode));
    GL.glTexEnvf(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
    for (int32_t k = 0; k < 2; ++k) {
      uint32_t a = args[k] & 0xF;
      bool complement = (args[k] & 0x10) != 0, replicate = (args[k] & 0x20) != 0;
      GLenum source = a == HTA_TEXTURE ? GL_TEXTURE
                      : a == HTA_TFACTOR ? GL_CONSTANT
                      : a == HTA_CURRENT && stage > 0 ? GL_PREVIOUS
                                                      : GL_PRIMARY_COLOR;
      GLenum operand = alpha || replicate ? (complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA)
                                          : (complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR);
      GL.glTexEnvi(GL_TEXTURE_ENV, GLenum((alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB) + k), GLint(source));
      GL.glTexEnvi(GL_TEXTURE_ENV, GLenum((alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB) + k), GLint(operand));
    }
  }

  // Render states beyond the blend, depth, cull and lighting ones.
  void ApplyMoreState(int32_t state, uint32_t value) {
    switch (state) {
      case HRS_STENCILENABLE: value == 1 ? GL.glEnable(GL_STENCIL_TEST) : GL.glDisable(GL_STENCIL_TEST); break;
      case HRS_STENCILFUNC:
      case HRS_STENCILREF:
      case HRS_STENCILMASK:
        GL.glStencilFunc(Compare(StateOr(HRS_STENCILFUNC, 8)), GLint(StateOr(HRS_STENCILREF, 0)),
                      StateOr(HRS_STENCILMASK, 0xFFFFFFFFu));
        break;
      case HRS_STENCILFAIL:
      case HRS_STENCILZFAIL:
      case HRS_STENCILPASS:
        GL.glStencilOp(StencilOp(states_[HRS_STENCILFAIL]), StencilOp(states_[HRS_STENCILZFAIL]),
                    StencilOp(states_[HRS_STENCILPASS]));
        break;
      case HRS_STENCILWRITEMASK: GL.glStencilMask(value); break;
      case HRS_BLENDOP: GL.glBlendEquation(BlendOp(value)); break;
      case HRS_DITHERENABLE: value ? GL.glEnable(GL_DITHER) : GL.glDisable(GL_DITHER); break;
      default: break;  // fog and lighting states are read at each draw
    }
  }

  uint32_t StateOr(int32_t state, uint32_t fallback) const {
    return states_[state] == 0xFFFFFFFFu ? fallback : states_[state];
  }

  void ReadLimits() {
    GLint v = 0;
    GL.glGetIntegerv(GL_MAX_DRAW_BUFFERS, &v);
    GLint attachments = 0;
    GL.glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    if (attachments < v) v = attachments;
    targetCount_ = v < 1                                              ? 1
                   : v > HostRender_Capabilities().numSimultaneousRTs ? HostRender_Capabilities().numSimultaneousRTs
                                                                      : v;
    GL.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    maxTextureSide_ = v < 1 ? 1 : v > 8192 ? 8192 : v;
    GL.glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &v);
    maxAttributes_ = v > 34 ? 34 : v;
    const char* extensions = nullptr;
    GLint count = 0;
    GL.glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count && !compressed_; ++i) {
      extensions = reinterpret_cast<const char*>(GL.glGetStringi(GL_EXTENSIONS, GLuint(i)));
      compressed_ = extensions && strcmp(extensions, "GL_EXT_texture_compression_s3tc") == 0;
    }
    for (auto& st : sampler_) {
      st[0] = st[1] = HTEXF_POINT;
      st[2] = HTEXF_NONE;
      st[3] = st[4] = HTADDRESS_WRAP;
    }
  }

  static void ClearColour(uint32_t argb) {
    GL.glClearColor(float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255, float(argb & 0xFF) / 255,
                    float(argb >> 24) / 255);
  }

  // Gives the driver a surface's owed clear, before it is drawn into or read.
  void PayOwedClear(HostSurface* s) {
    if (!s || !s->colourOwed) return;
    s->colourOwed = false;
    GL.glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    boundFbo_ = s->fbo;
    GL.glDisable(GL_SCISSOR_TEST);
    GL.glColorMask(1, 1, 1, 1);
    ClearColour(s->owedArgb);
    GL.glClear(GL_COLOR_BUFFER_BIT);
    ApplyMasks();
  }

  static bool InsideSurface(const HostRect& r, const HostSurface* s) {
    return std::min(r.left, r.right) >= 0 && std::min(r.top, r.bottom) >= 0 && std::max(r.left, r.right) <= s->width &&
           std::max(r.top, r.bottom) <= s->height;
  }

  // Fills a rectangle (top-first rows, either order) of a target with one colour,
  // as a copy from a surface of that colour would.
  void FillRect(HostSurface* d, const HostRect& r, uint32_t argb) {
    int32_t left = std::max(0, std::min(r.left, r.right)), right = std::min(d->width, std::max(r.left, r.right));
    int32_t top = std::max(0, std::min(r.top, r.bottom)), bottom = std::min(d->height, std::max(r.top, r.bottom));
    if (left >= right || top >= bottom) return;
    bool whole = left == 0 && top == 0 && right == d->width && bottom == d->height;
    if (whole && !d->window && d->colour) {
      d->colourOwed = true;
      d->owedArgb = argb;
      return;
    }
    PayOwedClear(d);
    if (boundFbo_ != d->fbo) {
      GL.glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
      boundFbo_ = d->fbo;
    }
    if (!whole) {
      GL.glEnable(GL_SCISSOR_TEST);
      GL.glScissor(left, d->window ? d->height - bottom : top, right - left, bottom - top);
    }
    GL.glColorMask(1, 1, 1, 1);
    ClearColour(argb);
    GL.glClear(GL_COLOR_BUFFER_BIT);
    GL.glDisable(GL_SCISSOR_TEST);
    ApplyMasks();
  }

  // A surface record of that size with one reference; nothing made in GL yet.
  static HostSurface* AllocSurface(int32_t w, int32_t h) {
    auto* s = static_cast<HostSurface*>(MEM_ALLOC(sizeof(HostSurface)));
    s->width = w;
    s->height = h;
    s->refs = 1;
    return s;
  }

  HostSurface* NewColourSurface(int32_t w, int32_t h, GLuint colour) {
    HostSurface* s = AllocSurface(w, h);
    s->colour = colour;
    GL.glGenFramebuffers(1, &s->fbo);
    GL.glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    boundFbo_ = s->fbo;
    GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    if (GL.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      GL.glDeleteFramebuffers(1, &s->fbo);
      boundFbo_ = 0xFFFFFFFFu;
      MEM_FREE(s);
      return nullptr;
    }
    return s;
  }

  HostSurface* NewWindowSurface(int32_t w, int32_t h) {
    HostSurface* s = AllocSurface(w, h);
    s->window = true;
    return s;
  }

  HostSurface* NewMultisampleSurface(int32_t w, int32_t h, int32_t samples) {
    HostSurface* s = AllocSurface(w, h);
    s->samples = samples;
    GL.glGenRenderbuffers(1, &s->colourBuffer);
    GL.glBindRenderbuffer(GL_RENDERBUFFER, s->colourBuffer);
    GL.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    GL.glGenFramebuffers(1, &s->fbo);
    GL.glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    boundFbo_ = s->fbo;
    GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->colourBuffer);
    if (GL.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      GL.glDeleteFramebuffers(1, &s->fbo);
      GL.glDeleteRenderbuffers(1, &s->colourBuffer);
      boundFbo_ = 0xFFFFFFFFu;
      MEM_FREE(s);
      return nullptr;
    }
    return s;
  }

  // The framebuffer to read a surface from: a multisampled one is resolved
  // into its own single-sampled copy first (made once, kept with it).
  GLuint ReadableFbo(HostSurface* s) {
    PayOwedClear(s);
    if (!s->samples || !s->colourBuffer) return s->fbo;
    if (!s->resolveFbo) {
      GL.glGenTextures(1, &s->resolveColour);
      GL.glBindTexture(GL_TEXTURE_2D, s->resolveColour);
      GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s->width, s->height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      GL.glGenFramebuffers(1, &s->resolveFbo);
      GL.glBindFramebuffer(GL_FRAMEBUFFER, s->resolveFbo);
      GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->resolveColour, 0);
    }
    GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
    GL.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s->resolveFbo);
    GL.glBlitFramebuffer(0, 0, s->width, s->height, 0, 0, s->width, s->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    boundFbo_ = 0xFFFFFFFFu;
    return s->resolveFbo;
  }

  static void FlipRows(uint8_t* rows, int32_t pitch, int32_t height) {
    uint8_t line[32768];
    if (pitch > int32_t(sizeof line)) return;
    for (int32_t a = 0, b = height - 1; a < b; ++a, --b) {
      memcpy(line, rows + int64_t(a) * pitch, size_t(pitch));
      memcpy(rows + int64_t(a) * pitch, rows + int64_t(b) * pitch, size_t(pitch));
      memcpy(rows + int64_t(b) * pitch, line, size_t(pitch));
    }
  }

  // A deleted name may come back for a new object: the shared framebuffer must attach again.
  void ForgetAttachments(GLuint colour, GLuint depth) {
    for (auto& c : mrtColour_)
      if (colour && c == colour) c = 0xFFFFFFFFu;
    if (depth && mrtDepth_ == depth) mrtDepth_ = 0xFFFFFFFFu;
  }

  void FreeTexture(HostTexture* t) {
    ForgetAttachments(t->name, 0);
    if (t->name) GL.glDeleteTextures(1, &t->name);
    for (int32_t l = 0; l < t->levels; ++l) MEM_FREE(t->shadow[l]);
    MEM_FREE(t);
  }

  void Upload(HostTexture* t, int32_t level) {
    const SGLFormat& f = *FindFormat(t->format);
    int32_t w = LevelSide(t->width, level), h = LevelSide(t->height, level);
    GL.glBindTexture(GL_TEXTURE_2D, t->name);
    GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (f.blockBytes && compressed_) {
      GL.glCompressedTexImage2D(GL_TEXTURE_2D, level, GLenum(f.internal), w, h, 0, RowBytes(f, w) * RowCount(f, h),
                             t->shadow[level]);
    } else if (f.blockBytes) {
      // A driver without the block formats gets the texels decoded; locks still see the blocks.
      auto* texels = static_cast<uint32_t*>(MEM_ALLOC_RAW(size_t(w) * size_t(h) * 4));
      HostRender_DecodeBlocks(t->format, t->shadow[level], w, h, texels);
      GL.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
      MEM_FREE(texels);
    } else {
      GL.glTexImage2D(GL_TEXTURE_2D, level, f.internal, w, h, 0, f.layout, f.type, t->shadow[level]);
    }
    // The whole level was given again: an owed clear under it is void.
    if (level == 0 && t->level0) t->level0->colourOwed = false;
    for (auto& v : t->sampled) v = -1;
  }

  // The sampler states of a stage onto the texture bound at its unit.
  void ApplySampler(int32_t stage, HostTexture* t) {
    const uint32_t* st = sampler_[stage];
    bool mips = t->levels > 1 && st[2] != HTEXF_NONE;
    GLint want[5];
    want[0] = st[0] == HTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    if (!mips) want[1] = st[1] == HTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    else if (st[1] == HTEXF_LINEAR)
      want[1] = st[2] == HTEXF_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    else want[1] = st[2] == HTEXF_LINEAR ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    for (int32_t k = 0; k < 2; ++k)
      want[2 + k] = st[3 + k] == HTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : st[3 + k] == HTADDRESS_MIRROR ? GL_MIRRORED_REPEAT
                                                                                                   : GL_REPEAT;
    want[4] = mips ? t->levels - 1 : 0;
    static const GLenum kNames[5] = {GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                                     GL_TEXTURE_MAX_LEVEL};
    for (int32_t k = 0; k < 5; ++k)
      if (t->sampled[k] != want[k]) {
        GL.glTexParameteri(GL_TEXTURE_2D, kNames[k], want[k]);
        t->sampled[k] = want[k];
      }
  }

  void ApplyMasks() {
    uint32_t c = states_[HRS_COLORWRITEENABLE] == 0xFFFFFFFFu ? 15 : states_[HRS_COLORWRITEENABLE];
    GL.glColorMask(c & 1, (c >> 1) & 1, (c >> 2) & 1, (c >> 3) & 1);
    GL.glDepthMask(states_[HRS_ZWRITEENABLE] != 0);
  }

  // The depth and stencil buffer drawing and clears reach: the window's own,
  // or the depth surface attached to the target (none when it cannot attach).
  HostSurface* DepthRecord() const {
    HostSurface* t = targets_[0];
    if (!t) return nullptr;
    if (t->window) return autoDepth_;
    return depth_ && depth_->samples == t->samples ? depth_ : nullptr;
  }
  // Unknown states (never set) count as on.
  bool DrawWritesDepth() const {
    return (states_[HRS_ZENABLE] != 0 && states_[HRS_ZWRITEENABLE] != 0) || states_[HRS_STENCILENABLE] != 0;
  }

  // The one owner of the target's orientation: surfaces keep their rows top
  // first (as images and texture reads have them), the window bottom first.
  bool TopFirstTarget() const { return !(targets_[0] && targets_[0]->window); }

  bool BindTarget() {
    HostSurface* t = targets_[0];
    if (!t || (!t->fbo && !t->window)) return false;
    for (HostSurface* each : targets_) PayOwedClear(each);
    if (frontWindow_ != t->window) {
      // Turned-over rows reverse the winding; the window's rows are not turned.
      GL.glFrontFace(TopFirstTarget() ? GL_CCW : GL_CW);
      frontWindow_ = t->window;
    }
    // The window keeps its own depth and stencil; a depth surface of another sample count cannot attach.
    GLuint depth = depth_ && !t->window && depth_->samples == t->samples ? depth_->depth : 0;
    if (!t->window && (targets_[1] || targets_[2] || targets_[3])) {
      if (!BindTargets(depth)) return false;
    } else {
      if (boundFbo_ != t->fbo) {
        GL.glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        boundFbo_ = t->fbo;
      }
      if (!t->window && t->attachedDepth != depth) {
        GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        t->attachedDepth = depth;
      }
    }
    GL.glViewport(viewport_.x, WindowY(viewport_.y, viewport_.height), viewport_.width, viewport_.height);
    GL.glDepthRange(viewport_.minZ, viewport_.maxZ);
    return true;
  }

  // A row of the engine's (top-first) as the bound target's GL row.
  GLint WindowY(int32_t y, int32_t height) const {
    HostSurface* t = targets_[0];
    return t && t->window ? t->height - (y + height) : y;
  }

  // Several targets at once: their colour textures on the attachments of the
  // device's own framebuffer, written together through the draw buffers.
  bool BindTargets(GLuint depth) {
    if (!mrtFbo_) GL.glGenFramebuffers(1, &mrtFbo_);
    if (boundFbo_ != mrtFbo_) {
      GL.glBindFramebuffer(GL_FRAMEBUFFER, mrtFbo_);
      boundFbo_ = mrtFbo_;
    }
    GLenum buffers[4];
    for (int32_t i = 0; i < 4; ++i) {
      GLuint colour = targets_[i] ? targets_[i]->colour : 0;
      if (mrtColour_[i] != colour) {
        GL.glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, colour, 0);
        mrtColour_[i] = colour;
      }
      buffers[i] = colour ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GL_NONE;
    }
    if (mrtDepth_ != depth) {
      GL.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
      mrtDepth_ = depth;
    }
    GL.glDrawBuffers(targetCount_, buffers);
    return GL.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }

  void ApplyTransforms(bool points = false) {
    // Clip space of the device (z 0..1, y up, pixel centres on whole numbers) into GL's:
    // z to -w..w, y turned over for top-first rows (not in the window), and the half-pixel shift undone.
    // A point on a pixel corner lights the pixel below and right of it in GL, the one above and left
    // of it on the device: points keep a quarter pixel of the shift, towards the top left.
    float w = viewport_.width > 0 ? float(viewport_.width) : 1, h = viewport_.height > 0 ? float(viewport_.height) : 1;
    bool window = !TopFirstTarget();
    float shift = points ? 0.5f : 1.0f;
    const float fix[16] = {1, 0, 0, 0, 0,         window ? 1.0f : -1.0f,           0,  0,
                           0, 0, 2, 0, shift / w, window ? -shift / h : shift / h, -1, 1};
    float wv[16], p[16];
    Multiply(wv, world_, view_);
    Multiply(p, projection_, fix);
    GL.glMatrixMode(GL_PROJECTION);
    GL.glLoadMatrixf(p);
    GL.glMatrixMode(GL_MODELVIEW);
    GL.glLoadMatrixf(wv);
  }

  IHostGLContext* context_;
  uint32_t states_[HOST_RENDER_STATE_COUNT];
  HostSurface* targets_[4] = {};
  HostSurface* depth_ = nullptr;
  HostSurface* backBuffer_ = nullptr;
  HostSurface* autoDepth_ = nullptr;
  HostVertexBuffer* stream_ = nullptr;
  uint32_t streamOffset_ = 0, stride_ = 0, fvf_ = 0;
  HostViewport viewport_ = {};
  GLuint boundFbo_ = 0xFFFFFFFFu;
  static constexpr uint32_t kFlushVertices = 12288;
  uint32_t unflushedVertices_ = 0;  // drawn into surfaces since the last flush
  bool frontWindow_ = false;
  GLuint mrtFbo_ = 0, mrtColour_[4] = {}, mrtDepth_ = 0;
  int32_t targetCount_ = 1, maxTextureSide_ = 4096, maxAttributes_ = 16;
  bool compressed_ = false;
  uint32_t sampler_[8][5];  // mag, min, mip filter, address u, address v
  uint32_t stageStates_[8][HTSS_ALPHAARG2 + 1] = {};
  const HostVertexElement* fogElement_ = nullptr;
  bool fogArray_ = false, pretransformed_ = false;
  bool lightOn_[8] = {};
  uint32_t texturedSets_ = 0;
  float* scratch_ = nullptr;  // converted vertex data: fog coordinates and byte texture coordinates
  uint32_t scratchFloats_ = 0;
  float world_[16], view_[16], projection_[16];
  HostTexture* stages_[8] = {};
  HostVertexDeclaration* declaration_ = nullptr;
  HostShader* shader_ = nullptr;
  float floatRegs_[kRegisters][4] = {};
  int32_t intRegs_[kRegisters][4] = {};
  bool boolRegs_[kRegisters] = {};
  HostLight lights_[8] = {};
  HostMaterial material_ = {};
};
}  // namespace

namespace {
constexpr int kKeptFreeHeapBytes = 64 << 20;
}  // namespace

STARTUP_CODE IHostRenderDevice* HostRender_CreateGLDevice(IHostGLContext* context, const char** error) {
  if (!HostGL_Open()) {
    if (error) *error = HostGL_Error();
    return nullptr;
  }
  if (!context || !context->MakeCurrent()) {
    if (error) *error = "the OpenGL context cannot be made current";
    return nullptr;
  }
  const char* version = reinterpret_cast<const char*>(GL.glGetString(GL_VERSION));
  if (!version || version[0] < '3') {
    if (error) *error = "OpenGL 3.0 or later is needed for framebuffer objects";
    return nullptr;
  }
  // The driver allocates its frame's command memory as it draws and frees it
  // once the frame is rasterised; with the default trimming the heap is given
  // back every frame and faulted in again on the drawing thread (a third of a
  // software-rendered frame at 5,000 sprites). Freed memory up to this much
  // stays with the process instead.
  mallopt(M_TRIM_THRESHOLD, kKeptFreeHeapBytes);
  void* at = MEM_ALLOC(sizeof(CGLRenderDevice));
  return new (at) CGLRenderDevice(context);
}

STARTUP_CODE void HostRender_DestroyDevice(IHostRenderDevice* device) {
  if (!device) return;
  device->~IHostRenderDevice();
  MEM_FREE(device);
}

const char* HostRender_GLLibraryError() { return HostGL_Error(); }

const char* HostRender_GLAdapterName() {
  if (!HostGL_IsOpen()) return "";
  const char* vendor = reinterpret_cast<const char*>(GL.glGetString(GL_VENDOR));
  const char* renderer = reinterpret_cast<const char*>(GL.glGetString(GL_RENDERER));
  static char name[512];
  snprintf(name, sizeof name, "%s %s", vendor ? vendor : "", renderer ? renderer : "");
  return name;
}
