#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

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
};

struct HostVertexBuffer {
  uint32_t bytes, fvf;
  uint8_t* data;
  bool locked;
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
  bool CheckMultiSample(int32_t samples) override { return samples == 0; }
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
    backBuffer_ = CreateRenderTarget(p.backBufferWidth, p.backBufferHeight, HFMT_A8R8G8B8, 0, true);
    autoDepth_ = CreateDepthStencilSurface(p.backBufferWidth, p.backBufferHeight, HFMT_D24S8, 0);
    if (!backBuffer_ || !autoDepth_) return false;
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
    int32_t w = 0, h = 0;
    context_->GetDrawableSize(&w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backBuffer_->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Rows are top-first; the window's are bottom-first.
    glBlitFramebuffer(0, 0, backBuffer_->width, backBuffer_->height, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    context_->SwapBuffers();
    boundFbo_ = 0xFFFFFFFFu;
    return glGetError() == GL_NO_ERROR;
  }

  bool Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
    if (!BindTarget()) return false;
    GLbitfield mask = 0;
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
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
    if (--t->refs == 0) FreeTexture(t);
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

  HostSurface* CreateRenderTarget(int32_t w, int32_t h, HostFormat, int32_t, bool) override {
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return nullptr;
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

  HostSurface* CreateDepthStencilSurface(int32_t w, int32_t h, HostFormat, int32_t) override {
    if (w < 1 || h < 1) return nullptr;
    auto* s = static_cast<HostSurface*>(MEM_ALLOC(sizeof(HostSurface)));
    s->width = w;
    s->height = h;
    s->refs = 1;
    glGenRenderbuffers(1, &s->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, s->depth);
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
    if (!s || !s->fbo) return false;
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
    if (!s || !d || !s->fbo || !d->fbo) return false;
    HostRect a = sr ? *sr : HostRect{0, 0, s->width, s->height};
    HostRect b = dr ? *dr : HostRect{0, 0, d->width, d->height};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->fbo);
    glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom, GL_COLOR_BUFFER_BIT,
                      filter == HTEXF_POINT ? GL_NEAREST : GL_LINEAR);
    boundFbo_ = 0xFFFFFFFFu;
    return glGetError() == GL_NO_ERROR;
  }

  bool LockSurface(HostSurface* s, HostLockedRect* out, uint32_t) override {
    if (!s || !s->fbo || !out) return false;
    if (!s->lockBuffer) s->lockBuffer = static_cast<uint8_t*>(MEM_ALLOC(uint32_t(s->width) * s->height * 4));
    glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    boundFbo_ = s->fbo;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, s->width, s->height, GL_BGRA, GL_UNSIGNED_BYTE, s->lockBuffer);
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
    if (!stream_ || stream_->locked || !(fvf_ & HFVF_XYZ) || !BindTarget()) return false;
    uint32_t vertices = HostRender_VertexCount(kind, count);
    if (streamOffset_ + uint64_t(start + vertices) * stride_ > stream_->bytes) return false;
    const uint8_t* base = stream_->data + streamOffset_ + uint64_t(start) * stride_;
    uint32_t at = 12;
    glVertexPointer(3, GL_FLOAT, GLsizei(stride_), base);
    if (fvf_ & HFVF_NORMAL) at += 12;
    if (fvf_ & HFVF_DIFFUSE) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride_), base + at);
      at += 4;
    } else {
      glDisableClientState(GL_COLOR_ARRAY);
      glColor4f(1, 1, 1, 1);
    }
    bool textured = (fvf_ & HFVF_TEX1) && texture_ && texture_->name;
    if (textured) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture_->name);
      ApplySampler(texture_);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modulate_ ? GL_MODULATE : GL_REPLACE);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, GLsizei(stride_), base + at);
    } else {
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    ApplyTransforms();
    glDrawArrays(Primitive(kind), 0, GLsizei(vertices));
    return glGetError() == GL_NO_ERROR;
  }

 private:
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
    if (!t || !t->fbo) return false;
    if (boundFbo_ != t->fbo) {
      glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
      boundFbo_ = t->fbo;
    }
    GLuint depth = depth_ ? depth_->depth : 0;
    if (t->attachedDepth != depth) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
      t->attachedDepth = depth;
    }
    glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    glDepthRange(viewport_.minZ, viewport_.maxZ);
    return true;
  }

  void ApplyTransforms() {
    // Clip space of the device (z 0..1, y up, pixel centres on whole numbers) into GL's:
    // z to -w..w, y turned over for top-first rows, and the half-pixel shift undone.
    float w = viewport_.width > 0 ? float(viewport_.width) : 1, h = viewport_.height > 0 ? float(viewport_.height) : 1;
    const float fix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 1.0f / w, 1.0f / h, -1, 1};
    float wv[16], p[16];
    Multiply(wv, world_, view_);
    Multiply(p, projection_, fix);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(p);
    glMatrixMode(GL_MODELVIEW);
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
  float world_[16], view_[16], projection_[16];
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
