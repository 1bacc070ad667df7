#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "Host/Host_RenderDeviceGL.h"
#include "Platform/MemoryManager.h"

struct HostTexture {
  GLuint name;
  int32_t width, height;
  HostFormat format;
  HostPool pool;
  uint32_t usage;
  int32_t bytesPerPixel;
  uint8_t* shadow;  // level 0 as the engine wrote it (lock and update)
  int32_t refs;
  HostSurface* level0;
  uint32_t filter[2], address[2];  // what the texture object was last given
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
};

namespace {
GLenum Compare(uint32_t v) {
  static const GLenum k[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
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
  }

  void GetCaps(HostCaps* caps) override { *caps = HostCaps{1, 0xFFFE0200u, 0xFFFF0200u, true, false, 4096}; }
  bool CheckMultiSample(int32_t samples) override {
    if (samples <= 1) return true;
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    return samples <= most;
  }
  int32_t TestCooperativeLevel() override { return HOST_DEVICE_OK; }

  bool Reset(const HostPresentParams& p) override {
    if (p.backBufferWidth < 1 || p.backBufferHeight < 1 || !context_->MakeCurrent()) return false;
    for (auto& t : targets_) {
      ReleaseSurface(t);
      t = nullptr;
    }
    ReleaseSurface(depth_);
    ReleaseSurface(backBuffer_);
    ReleaseSurface(autoDepth_);
    int32_t samples = p.multiSampleType > 1 && CheckMultiSample(p.multiSampleType) ? p.multiSampleType : 0;
    int32_t dw = 0, dh = 0;
    context_->GetDrawableSize(&dw, &dh);
    if (samples == 0 && dw == p.backBufferWidth && dh == p.backBufferHeight) {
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
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    return glGetError() == GL_NO_ERROR;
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
      glBindFramebuffer(GL_READ_FRAMEBUFFER, ReadableFbo(backBuffer_));
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, backBuffer_->width, backBuffer_->height, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      boundFbo_ = 0xFFFFFFFFu;
    }
    context_->SwapBuffers();
    return glGetError() == GL_NO_ERROR;
  }

  bool Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
    if (!BindTarget()) return false;
    GLbitfield mask = 0;
    // A clear of the whole target needs no scissor, and the driver then clears it in one pass.
    HostSurface* t = targets_[0];
    bool whole = viewport_.x <= 0 && viewport_.y <= 0 && viewport_.x + viewport_.width >= t->width &&
                 viewport_.y + viewport_.height >= t->height;
    if (!whole) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(viewport_.x, WindowY(viewport_.y, viewport_.height), viewport_.width, viewport_.height);
    }
    if (flags & HCLEAR_TARGET) {
      glColorMask(1, 1, 1, 1);
      glClearColor(float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255, float(argb & 0xFF) / 255,
                   float(argb >> 24) / 255);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & HCLEAR_ZBUFFER) {
      glDepthMask(1);
      glClearDepth(z);
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & HCLEAR_STENCIL) {
      glClearStencil(GLint(stencil));
      mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    ApplyMasks();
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
      case HRS_ZENABLE: value ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST); break;
      case HRS_ZFUNC: glDepthFunc(Compare(value)); break;
      case HRS_ZWRITEENABLE:
      case HRS_COLORWRITEENABLE: ApplyMasks(); break;
      case HRS_ALPHABLENDENABLE: value ? glEnable(GL_BLEND) : glDisable(GL_BLEND); break;
      case HRS_SRCBLEND:
      case HRS_DESTBLEND: glBlendFunc(Blend(states_[HRS_SRCBLEND]), Blend(states_[HRS_DESTBLEND])); break;
      case HRS_ALPHATESTENABLE: value ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST); break;
      case HRS_ALPHAREF:
      case HRS_ALPHAFUNC:
        glAlphaFunc(Compare(states_[HRS_ALPHAFUNC]), float(states_[HRS_ALPHAREF] & 0xFF) / 255.0f);
        break;
      case HRS_CULLMODE:
        // Rows are drawn top-first, which turns the winding over: the device's clockwise is GL's front.
        if (value == 2 || value == 3) {
          glEnable(GL_CULL_FACE);
          glCullFace(value == 2 ? GL_FRONT : GL_BACK);
        } else {
          glDisable(GL_CULL_FACE);
        }
        break;
      case HRS_LIGHTING:
        if (value) {
          glEnable(GL_LIGHTING);
          glEnable(GL_COLOR_MATERIAL);
          glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        } else {
          glDisable(GL_LIGHTING);
          glDisable(GL_COLOR_MATERIAL);
        }
        break;
      case HRS_AMBIENT: {
        const float a[4] = {float(value >> 16 & 0xFF) / 255.0f, float(value >> 8 & 0xFF) / 255.0f,
                            float(value & 0xFF) / 255.0f, float(value >> 24) / 255.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, a);
        break;
      }
      case HRS_SHADEMODE: glShadeModel(value == 1 ? GL_FLAT : GL_SMOOTH); break;
      case HRS_FILLMODE:
        glPolygonMode(GL_FRONT_AND_BACK, value == 1 ? GL_POINT : value == 2 ? GL_LINE : GL_FILL);
        break;
      default: break;
    }
    return true;
  }

  bool SetSamplerState(int32_t stage, int32_t type, uint32_t value) override {
    if (stage != 0) return true;
    if (type == HSAMP_MAGFILTER) sampler_[0] = value;
    if (type == HSAMP_MINFILTER) sampler_[1] = value;
    if (type == HSAMP_ADDRESSU) sampler_[2] = value;
    if (type == HSAMP_ADDRESSV) sampler_[3] = value;
    return true;
  }

  bool SetTextureStageState(int32_t stage, int32_t type, uint32_t value) override {
    if (stage == 0 && type == HTSS_COLOROP) modulate_ = value == HTOP_MODULATE;
    return true;
  }

  bool SetTexture(int32_t stage, HostTexture* texture) override {
    if (stage == 0) texture_ = texture;
    if (stage >= 0 && stage < 8) stages_[stage] = texture;
    return true;
  }

  HostTexture* CreateTexture(int32_t w, int32_t h, int32_t, uint32_t usage, HostFormat format, HostPool pool) override {
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return nullptr;
    if (format != HFMT_A8R8G8B8 && format != HFMT_A4R4G4B4) return nullptr;
    auto* t = static_cast<HostTexture*>(MEM_ALLOC(sizeof(HostTexture)));
    t->width = w;
    t->height = h;
    t->format = format;
    t->pool = pool;
    t->usage = usage;
    t->bytesPerPixel = format == HFMT_A4R4G4B4 ? 2 : 4;
    t->refs = 1;
    t->shadow = static_cast<uint8_t*>(MEM_ALLOC(uint32_t(w) * h * t->bytesPerPixel));
    if (pool != HPOOL_SYSTEMMEM) {
      glGenTextures(1, &t->name);
      glBindTexture(GL_TEXTURE_2D, t->name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      Upload(t);
    }
    return t;
  }

  void ReleaseTexture(HostTexture* t) override {
    if (!t) return;
    if (texture_ == t) texture_ = nullptr;
    if (--t->refs == 0) {
      for (auto& st : stages_)
        if (st == t) st = nullptr;
      FreeTexture(t);
    }
  }

  bool LockRect(HostTexture* t, int32_t level, const HostRect* r, HostLockedRect* out, uint32_t) override {
    if (!t || !out || level != 0) return false;
    int32_t x = r ? r->left : 0, y = r ? r->top : 0;
    if (x < 0 || y < 0 || x >= t->width || y >= t->height) return false;
    out->pitch = t->width * t->bytesPerPixel;
    out->bits = t->shadow + int64_t(y) * out->pitch + int64_t(x) * t->bytesPerPixel;
    return true;
  }

  bool UnlockRect(HostTexture* t, int32_t level) override {
    if (!t || level != 0) return false;
    if (t->name) Upload(t);
    return true;
  }

  bool AddDirtyRect(HostTexture* t, const HostRect*) override { return t != nullptr; }

  bool UpdateTexture(HostTexture* s, HostTexture* d) override {
    if (!s || !d || s->width != d->width || s->height != d->height || s->bytesPerPixel != d->bytesPerPixel) return false;
    memcpy(d->shadow, s->shadow, size_t(s->width) * s->height * s->bytesPerPixel);
    Upload(d);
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
    s->owner = t;
    t->level0 = s;
    ++t->refs;
    return s;
  }

  HostSurface* CreateRenderTarget(int32_t w, int32_t h, HostFormat, int32_t samples, bool) override {
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return nullptr;
    if (samples > 1 && CheckMultiSample(samples)) return NewMultisampleSurface(w, h, samples);
    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    HostSurface* s = NewColourSurface(w, h, name);
    if (!s) glDeleteTextures(1, &name);
    return s;
  }

  HostSurface* CreateDepthStencilSurface(int32_t w, int32_t h, HostFormat, int32_t samples) override {
    if (w < 1 || h < 1) return nullptr;
    auto* s = static_cast<HostSurface*>(MEM_ALLOC(sizeof(HostSurface)));
    s->width = w;
    s->height = h;
    s->refs = 1;
    s->samples = samples > 1 && CheckMultiSample(samples) ? samples : 0;
    glGenRenderbuffers(1, &s->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, s->depth);
    if (s->samples)
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, s->samples, GL_DEPTH24_STENCIL8, w, h);
    else
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    return s;
  }

  void AddRefSurface(HostSurface* s) override {
    if (s) ++s->refs;
  }

  void ReleaseSurface(HostSurface* s) override {
    if (!s || --s->refs > 0) return;
    if (s->fbo) glDeleteFramebuffers(1, &s->fbo);
    if (boundFbo_ == s->fbo) boundFbo_ = 0xFFFFFFFFu;
    if (s->depth) glDeleteRenderbuffers(1, &s->depth);
    if (s->colourBuffer) glDeleteRenderbuffers(1, &s->colourBuffer);
    if (s->resolveFbo) glDeleteFramebuffers(1, &s->resolveFbo);
    if (s->resolveColour) glDeleteTextures(1, &s->resolveColour);
    if (s->owner) {
      s->owner->level0 = nullptr;
      if (--s->owner->refs == 0) FreeTexture(s->owner);
    } else if (s->colour) {
      glDeleteTextures(1, &s->colour);
    }
    MEM_FREE(s->lockBuffer);
    MEM_FREE(s);
  }

  HostSurface* GetRenderTarget(int32_t index) override {
    if (index < 0 || index > 3 || !targets_[index]) return nullptr;
    AddRefSurface(targets_[index]);
    return targets_[index];
  }

  bool SetRenderTarget(int32_t index, HostSurface* s) override {
    if (index != 0) return s == nullptr;
    if (!s || (!s->fbo && !s->window)) return false;
    AddRefSurface(s);
    ReleaseSurface(targets_[0]);
    targets_[0] = s;
    viewport_ = HostViewport{0, 0, s->width, s->height, 0, 1};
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
    // The window's rows run bottom-first: its rectangles are turned over.
    if (s->window) a = HostRect{a.left, s->height - a.top, a.right, s->height - a.bottom};
    if (d->window) b = HostRect{b.left, d->height - b.top, b.right, d->height - b.bottom};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, ReadableFbo(s));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->fbo);
    glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom, GL_COLOR_BUFFER_BIT,
                      filter == HTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    boundFbo_ = 0xFFFFFFFFu;
    return glGetError() == GL_NO_ERROR;
  }

  bool LockSurface(HostSurface* s, HostLockedRect* out, uint32_t) override {
    if (!s || (!s->fbo && !s->window) || !out) return false;
    if (!s->lockBuffer) s->lockBuffer = static_cast<uint8_t*>(MEM_ALLOC(uint32_t(s->width) * s->height * 4));
    GLuint from = ReadableFbo(s);
    glBindFramebuffer(GL_FRAMEBUFFER, from);
    boundFbo_ = from;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, s->width, s->height, GL_BGRA, GL_UNSIGNED_BYTE, s->lockBuffer);
    if (s->window) FlipRows(s->lockBuffer, s->width * 4, s->height);
    out->bits = s->lockBuffer;
    out->pitch = s->width * 4;
    return glGetError() == GL_NO_ERROR;
  }

  bool UnlockSurface(HostSurface* s) override { return s != nullptr; }

  HostVertexBuffer* CreateVertexBuffer(uint32_t bytes, uint32_t, uint32_t fvf, HostPool) override {
    if (bytes == 0) return nullptr;
    auto* b = static_cast<HostVertexBuffer*>(MEM_ALLOC(sizeof(HostVertexBuffer)));
    b->bytes = bytes;
    b->fvf = fvf;
    b->data = static_cast<uint8_t*>(MEM_ALLOC(bytes));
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
    if (!stream_ || stream_->locked || (!declared && !(fvf_ & HFVF_XYZ)) || !BindTarget()) return false;
    uint32_t vertices = HostRender_VertexCount(kind, count);
    if (streamOffset_ + uint64_t(start + vertices) * stride_ > stream_->bytes) return false;
    const uint8_t* base = stream_->data + streamOffset_ + uint64_t(start) * stride_;
    bool textured = false;
    if (declared) {
      textured = BindDeclaration(base);
    } else {
      uint32_t at = 12;
      glVertexPointer(3, GL_FLOAT, GLsizei(stride_), base);
      if (fvf_ & HFVF_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, GLsizei(stride_), base + at);
        at += 12;
      } else {
        glDisableClientState(GL_NORMAL_ARRAY);
        glNormal3f(0, 0, -1);
      }
      if (fvf_ & HFVF_DIFFUSE) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride_), base + at);
        at += 4;
      } else {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1, 1, 1, 1);
      }
      for (int32_t t = 7; t >= 0; --t) {
        glClientActiveTexture(GLenum(GL_TEXTURE0 + t));
        if (t > 0) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      if (fvf_ & HFVF_TEX1) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, GLsizei(stride_), base + at);
        textured = true;
      } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
    }
    if (shader_) {
      // Programs read every stage's texture through their samplers.
      for (int32_t i = 7; i >= 0; --i) {
        glActiveTexture(GLenum(GL_TEXTURE0 + i));
        if (stages_[i] && stages_[i]->name) {
          glBindTexture(GL_TEXTURE_2D, stages_[i]->name);
          ApplySampler(stages_[i]);
        } else {
          glBindTexture(GL_TEXTURE_2D, 0);
        }
      }
      UploadUniforms();
    } else if (textured && texture_ && texture_->name) {
      glActiveTexture(GL_TEXTURE0);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture_->name);
      ApplySampler(texture_);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modulate_ ? GL_MODULATE : GL_REPLACE);
    } else {
      glActiveTexture(GL_TEXTURE0);
      glDisable(GL_TEXTURE_2D);
    }
    ApplyTransforms();
    glDrawArrays(Primitive(kind), 0, GLsizei(vertices));
    return glGetError() == GL_NO_ERROR;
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
  HostShader* CreateShader(const char* vs, const char* fs, char* message, int32_t messageSize,
                           int32_t* failedStage) override {
    if (message && messageSize > 0) message[0] = 0;
    if (failedStage) *failedStage = 0;
    if (!vs || !fs) return nullptr;
    GLuint v = Compile(GL_VERTEX_SHADER, vs, message, messageSize);
    if (!v) return nullptr;
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, message, messageSize);
    if (failedStage) *failedStage = 1;
    if (!f) {
      glDeleteShader(v);
      return nullptr;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      if (message && messageSize > 0) glGetProgramInfoLog(program, messageSize, nullptr, message);
      if (message && messageSize > 0 && !message[0]) snprintf(message, size_t(messageSize), "link failed");
      glDeleteProgram(program);
      return nullptr;
    }
    auto* s = static_cast<HostShader*>(MEM_ALLOC(sizeof(HostShader)));
    s->program = program;
    BuildUniforms(s);
    return s;
  }
  void ReleaseShader(HostShader* s) override {
    if (!s) return;
    if (shader_ == s) {
      glUseProgram(0);
      shader_ = nullptr;
    }
    glDeleteProgram(s->program);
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
    glUseProgram(s ? s->program : 0);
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
    on ? glEnable(GLenum(GL_LIGHT0 + index)) : glDisable(GLenum(GL_LIGHT0 + index));
    return true;
  }
  bool SetMaterial(const HostMaterial& m) override {
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m.emissive);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m.power < 0 ? 0 : m.power > 128 ? 128 : m.power);
    return true;
  }

 private:
  static constexpr uint32_t kRegisters = 256;

  GLuint Compile(GLenum kind, const char* source, char* message, int32_t messageSize) {
    GLuint sh = glCreateShader(kind);
    glShaderSource(sh, 1, &source, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (ok) return sh;
    if (message && messageSize > 0) {
      glGetShaderInfoLog(sh, messageSize, nullptr, message);
      if (!message[0]) snprintf(message, size_t(messageSize), "compile failed");
    }
    glDeleteShader(sh);
    return 0;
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
    glGetProgramiv(s->program, GL_ACTIVE_UNIFORMS, &n);
    s->count = 0;
    s->uniforms = n > 0 ? static_cast<HostGLUniform*>(MEM_ALLOC(sizeof(HostGLUniform) * size_t(n))) : nullptr;
    int32_t nextRegister = 0, nextUnit = 0;
    glUseProgram(s->program);
    for (GLint i = 0; i < n; ++i) {
      HostGLUniform& u = s->uniforms[s->count];
      memset(&u, 0, sizeof u);
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(s->program, GLuint(i), sizeof u.constant.name, nullptr, &size, &type, u.constant.name);
      if (strncmp(u.constant.name, "gl_", 3) == 0) continue;  // built-in state, not a constant
      char* bracket = strchr(u.constant.name, '[');
      if (bracket) *bracket = 0;
      u.location = glGetUniformLocation(s->program, u.constant.name);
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
        for (int32_t k = 0; k < u.size && nextUnit < 8; ++k) glUniform1i(u.location + k, nextUnit++);
      } else {
        c.registerIndex = nextRegister;
        c.registerCount = c.rows * u.size;
        c.bytes = 4 * c.rows * c.columns * u.size;
        nextRegister += c.registerCount;
        if (nextRegister > int32_t(kRegisters)) continue;
      }
      ++s->count;
    }
    glUseProgram(shader_ ? shader_->program : 0);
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
        if (cols == 4) glUniformMatrix4fv(u.location, count, GL_FALSE, f);
        else if (cols == 3) glUniformMatrix3fv(u.location, count, GL_FALSE, f);
        else glUniformMatrix2fv(u.location, count, GL_FALSE, f);
        continue;
      }
      for (int32_t e = 0; e < count; ++e)
        for (int32_t k = 0; k < cols; ++k) {
          f[e * cols + k] = floatRegs_[r0 + e][k];
          iv[e * cols + k] = c.type == HPARAM_BOOL ? (boolRegs_[r0 + e] || intRegs_[r0 + e][k] != 0 || floatRegs_[r0 + e][k] != 0)
                                                  : intRegs_[r0 + e][k];
        }
      if (c.type == HPARAM_FLOAT) {
        if (cols == 1) glUniform1fv(u.location, count, f);
        else if (cols == 2) glUniform2fv(u.location, count, f);
        else if (cols == 3) glUniform3fv(u.location, count, f);
        else glUniform4fv(u.location, count, f);
      } else {
        if (cols == 1) glUniform1iv(u.location, count, iv);
        else if (cols == 2) glUniform2iv(u.location, count, iv);
        else if (cols == 3) glUniform3iv(u.location, count, iv);
        else glUniform4iv(u.location, count, iv);
      }
    }
  }

  // A declaration's elements onto the fixed attribute arrays: position,
  // normal, colour and texture coordinates; other usages have no GL slot here.
  bool BindDeclaration(const uint8_t* base) {
    static const GLint kComponents[6] = {1, 2, 3, 4, 4, 4};
    bool position = false, normal = false, colour = false, textured = false;
    for (int32_t t = 0; t < 8; ++t) {
      glClientActiveTexture(GLenum(GL_TEXTURE0 + t));
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    for (int32_t i = 0; i < declaration_->count; ++i) {
      const HostVertexElement& e = declaration_->elements[i];
      if (e.type > HDECL_UBYTE4) continue;
      const uint8_t* at = base + e.offset;
      GLint n = kComponents[e.type];
      bool floats = e.type <= HDECL_FLOAT4;
      if (e.usage == HDECLUSAGE_POSITION && e.usageIndex == 0 && floats && n >= 2) {
        glVertexPointer(n, GL_FLOAT, GLsizei(stride_), at);
        position = true;
      } else if (e.usage == HDECLUSAGE_NORMAL && e.usageIndex == 0 && e.type == HDECL_FLOAT3) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, GLsizei(stride_), at);
        normal = true;
      } else if (e.usage == HDECLUSAGE_COLOR && e.usageIndex == 0 && (e.type == HDECL_COLOR || e.type == HDECL_FLOAT4)) {
        glEnableClientState(GL_COLOR_ARRAY);
        if (e.type == HDECL_COLOR) glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride_), at);
        else glColorPointer(4, GL_FLOAT, GLsizei(stride_), at);
        colour = true;
      } else if (e.usage == HDECLUSAGE_TEXCOORD && e.usageIndex < 8) {
        glClientActiveTexture(GLenum(GL_TEXTURE0 + e.usageIndex));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        if (floats) glTexCoordPointer(n, GL_FLOAT, GLsizei(stride_), at);
        else glTexCoordPointer(4, GL_UNSIGNED_BYTE, GLsizei(stride_), at);
        if (e.usageIndex == 0) textured = true;
      }
    }
    glClientActiveTexture(GL_TEXTURE0);
    if (!position) glVertexPointer(2, GL_FLOAT, GLsizei(stride_), base);
    if (!normal) {
      glDisableClientState(GL_NORMAL_ARRAY);
      glNormal3f(0, 0, -1);
    }
    if (!colour) {
      glDisableClientState(GL_COLOR_ARRAY);
      glColor4f(1, 1, 1, 1);
    }
    return textured;
  }

  HostSurface* NewColourSurface(int32_t w, int32_t h, GLuint colour) {
    auto* s = static_cast<HostSurface*>(MEM_ALLOC(sizeof(HostSurface)));
    s->width = w;
    s->height = h;
    s->refs = 1;
    s->colour = colour;
    glGenFramebuffers(1, &s->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    boundFbo_ = s->fbo;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      glDeleteFramebuffers(1, &s->fbo);
      boundFbo_ = 0xFFFFFFFFu;
      MEM_FREE(s);
      return nullptr;
    }
    return s;
  }

  HostSurface* NewWindowSurface(int32_t w, int32_t h) {
    auto* s = static_cast<HostSurface*>(MEM_ALLOC(sizeof(HostSurface)));
    s->width = w;
    s->height = h;
    s->refs = 1;
    s->window = true;
    return s;
  }

  HostSurface* NewMultisampleSurface(int32_t w, int32_t h, int32_t samples) {
    auto* s = static_cast<HostSurface*>(MEM_ALLOC(sizeof(HostSurface)));
    s->width = w;
    s->height = h;
    s->refs = 1;
    s->samples = samples;
    glGenRenderbuffers(1, &s->colourBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, s->colourBuffer);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    glGenFramebuffers(1, &s->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    boundFbo_ = s->fbo;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s->colourBuffer);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      glDeleteFramebuffers(1, &s->fbo);
      glDeleteRenderbuffers(1, &s->colourBuffer);
      boundFbo_ = 0xFFFFFFFFu;
      MEM_FREE(s);
      return nullptr;
    }
    return s;
  }

  // The framebuffer to read a surface from: a multisampled one is resolved
  // into its own single-sampled copy first (made once, kept with it).
  GLuint ReadableFbo(HostSurface* s) {
    if (!s->samples || !s->colourBuffer) return s->fbo;
    if (!s->resolveFbo) {
      glGenTextures(1, &s->resolveColour);
      glBindTexture(GL_TEXTURE_2D, s->resolveColour);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, s->width, s->height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      glGenFramebuffers(1, &s->resolveFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, s->resolveFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->resolveColour, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s->resolveFbo);
    glBlitFramebuffer(0, 0, s->width, s->height, 0, 0, s->width, s->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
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

  void FreeTexture(HostTexture* t) {
    if (t->name) glDeleteTextures(1, &t->name);
    MEM_FREE(t->shadow);
    MEM_FREE(t);
  }

  void Upload(HostTexture* t) {
    glBindTexture(GL_TEXTURE_2D, t->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (t->format == HFMT_A4R4G4B4)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA4, t->width, t->height, 0, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, t->shadow);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t->width, t->height, 0, GL_BGRA, GL_UNSIGNED_BYTE, t->shadow);
    t->filter[0] = t->filter[1] = t->address[0] = t->address[1] = 0;
  }

  void ApplySampler(HostTexture* t) {
    GLint mag = sampler_[0] == HTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    GLint min = sampler_[1] == HTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    GLint s = sampler_[2] == HTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    GLint tt = sampler_[3] == HTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, tt);
    (void)t;
  }

  void ApplyMasks() {
    uint32_t c = states_[HRS_COLORWRITEENABLE] == 0xFFFFFFFFu ? 15 : states_[HRS_COLORWRITEENABLE];
    glColorMask(c & 1, (c >> 1) & 1, (c >> 2) & 1, (c >> 3) & 1);
    glDepthMask(states_[HRS_ZWRITEENABLE] != 0);
  }

  bool BindTarget() {
    HostSurface* t = targets_[0];
    if (!t || (!t->fbo && !t->window)) return false;
    if (boundFbo_ != t->fbo) {
      glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
      boundFbo_ = t->fbo;
    }
    if (frontWindow_ != t->window) {
      // Turned-over rows reverse the winding; the window's rows are not turned.
      glFrontFace(t->window ? GL_CW : GL_CCW);
      frontWindow_ = t->window;
    }
    // The window keeps its own depth and stencil; a depth surface of another sample count cannot attach.
    GLuint depth = depth_ && !t->window && depth_->samples == t->samples ? depth_->depth : 0;
    if (!t->window && t->attachedDepth != depth) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
      t->attachedDepth = depth;
    }
    glViewport(viewport_.x, WindowY(viewport_.y, viewport_.height), viewport_.width, viewport_.height);
    glDepthRange(viewport_.minZ, viewport_.maxZ);
    return true;
  }

  // A row of the engine's (top-first) as the bound target's GL row.
  GLint WindowY(int32_t y, int32_t height) const {
    HostSurface* t = targets_[0];
    return t && t->window ? t->height - (y + height) : y;
  }

  void ApplyTransforms() {
    // Clip space of the device (z 0..1, y up, pixel centres on whole numbers) into GL's:
    // z to -w..w, y turned over for top-first rows (not in the window), and the half-pixel shift undone.
    float w = viewport_.width > 0 ? float(viewport_.width) : 1, h = viewport_.height > 0 ? float(viewport_.height) : 1;
    bool window = targets_[0] && targets_[0]->window;
    const float fix[16] = {1, 0, 0, 0, 0, window ? 1.0f : -1.0f, 0, 0, 0, 0, 2, 0, 1.0f / w, window ? -1.0f / h : 1.0f / h, -1, 1};
    float wv[16], p[16];
    Multiply(wv, world_, view_);
    Multiply(p, projection_, fix);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(p);
    glMatrixMode(GL_MODELVIEW);
    if (states_[HRS_LIGHTING] == 1) {
      // Lights are given in world space: place them under the view alone.
      glLoadMatrixf(view_);
      for (int32_t i = 0; i < 8; ++i) {
        const HostLight& l = lights_[i];
        GLenum id = GLenum(GL_LIGHT0 + i);
        const float black[4] = {0, 0, 0, 1};
        glLightfv(id, GL_DIFFUSE, l.diffuse);
        glLightfv(id, GL_AMBIENT, black);
        if (l.type == HLIGHT_DIRECTIONAL) {
          const float p[4] = {-l.direction[0], -l.direction[1], -l.direction[2], 0};
          glLightfv(id, GL_POSITION, p);
          glLightf(id, GL_CONSTANT_ATTENUATION, 1);
          glLightf(id, GL_LINEAR_ATTENUATION, 0);
        } else {
          const float p[4] = {l.position[0], l.position[1], l.position[2], 1};
          glLightfv(id, GL_POSITION, p);
          glLightf(id, GL_CONSTANT_ATTENUATION, l.attenuation0);
          glLightf(id, GL_LINEAR_ATTENUATION, l.attenuation1);
        }
        glLightf(id, GL_QUADRATIC_ATTENUATION, l.type == HLIGHT_DIRECTIONAL ? 0 : l.attenuation2);
      }
    }
    glLoadMatrixf(wv);
  }

  IHostGLContext* context_;
  uint32_t states_[HOST_RENDER_STATE_COUNT];
  uint32_t sampler_[4] = {HTEXF_POINT, HTEXF_POINT, HTADDRESS_WRAP, HTADDRESS_WRAP};
  bool modulate_ = true;
  HostTexture* texture_ = nullptr;
  HostSurface* targets_[4] = {};
  HostSurface* depth_ = nullptr;
  HostSurface* backBuffer_ = nullptr;
  HostSurface* autoDepth_ = nullptr;
  HostVertexBuffer* stream_ = nullptr;
  uint32_t streamOffset_ = 0, stride_ = 0, fvf_ = 0;
  HostViewport viewport_ = {};
  GLuint boundFbo_ = 0xFFFFFFFFu;
  bool frontWindow_ = false;
  float world_[16], view_[16], projection_[16];
  HostTexture* stages_[8] = {};
  HostVertexDeclaration* declaration_ = nullptr;
  HostShader* shader_ = nullptr;
  float floatRegs_[kRegisters][4] = {};
  int32_t intRegs_[kRegisters][4] = {};
  bool boolRegs_[kRegisters] = {};
  HostLight lights_[8] = {};
};
}  // namespace

IHostRenderDevice* HostRender_CreateGLDevice(IHostGLContext* context, const char** error) {
  if (!context || !context->MakeCurrent()) {
    if (error) *error = "the OpenGL context cannot be made current";
    return nullptr;
  }
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version || version[0] < '3') {
    if (error) *error = "OpenGL 3.0 or later is needed for framebuffer objects";
    return nullptr;
  }
  void* at = MEM_ALLOC(sizeof(CGLRenderDevice));
  return new (at) CGLRenderDevice(context);
}

void HostRender_DestroyDevice(IHostRenderDevice* device) {
  if (!device) return;
  device->~IHostRenderDevice();
  MEM_FREE(device);
}

const char* HostRender_GLAdapterName() {
  const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  static char name[512];
  snprintf(name, sizeof name, "%s %s", vendor ? vendor : "", renderer ? renderer : "");
  return name;
}
