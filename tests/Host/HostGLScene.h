// A scene drawn through the OpenGL device on an offscreen context, in a child
// process (the driver keeps allocations to the end of the process, which the
// leak checker would blame on the engine, and a driver fault then fails one
// test instead of the run), with up to two 32x32 surfaces read back.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Host/Host_GLContext.h"
#include "Host/Host_RenderDeviceGL.h"
#include "support/NoDevice.h"

constexpr int32_t kSceneSide = 32;

struct SGLScene {
  int32_t status;  // 0 drawn, 1 no context or device, 2 a step failed
  char message[200];
  bool readOwn;  // the scene read its images itself
  uint32_t pixels[2][kSceneSide * kSceneSide];  // 0xAARRGGBB, rows top first
  uint32_t At(int32_t x, int32_t y, int32_t image = 0) const { return pixels[image][y * kSceneSide + x] & 0xFFFFFFu; }
};

// Reads a surface into one of the scene's images.
inline bool Scene_Read(IHostRenderDevice* d, HostSurface* s, SGLScene* out, int32_t image) {
  HostLockedRect locked;
  if (!s || !d->LockSurface(s, &locked, HLOCK_READONLY)) return false;
  for (int32_t y = 0; y < kSceneSide; ++y)
    memcpy(out->pixels[image] + y * kSceneSide, static_cast<uint8_t*>(locked.bits) + y * locked.pitch, kSceneSide * 4);
  d->UnlockSurface(s);
  return true;
}

// Identity world and view; a projection that maps x, y in 0..32 onto the
// frame (y down) and keeps z.
inline void Scene_PixelProjection(IHostRenderDevice* d) {
  float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  d->SetTransform(HTS_WORLD, id);
  d->SetTransform(HTS_VIEW, id);
  float p[16] = {2.0f / kSceneSide, 0, 0, 0, 0, -2.0f / kSceneSide, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  d->SetTransform(HTS_PROJECTION, p);
}

struct SSceneVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
constexpr uint32_t kSceneFvf = HFVF_XYZ | HFVF_DIFFUSE | HFVF_TEX1;

// A quad from (x0, y0) to (x1, y1) at depth z with texture coordinates 0..u1, 0..v1.
inline bool Scene_Quad(IHostRenderDevice* d, float x0, float y0, float x1, float y1, float z, uint32_t argb,
                       float u1 = 1, float v1 = 1) {
  HostVertexBuffer* b = d->CreateVertexBuffer(sizeof(SSceneVertex) * 4, 0, kSceneFvf, HPOOL_DEFAULT);
  auto* v = static_cast<SSceneVertex*>(d->LockVertexBuffer(b, 0, 0, 0));
  if (!v) return false;
  v[0] = {x0, y0, z, argb, 0, 0};
  v[1] = {x1, y0, z, argb, u1, 0};
  v[2] = {x0, y1, z, argb, 0, v1};
  v[3] = {x1, y1, z, argb, u1, v1};
  d->UnlockVertexBuffer(b);
  d->SetFVF(kSceneFvf);
  d->SetStreamSource(b, 0, sizeof(SSceneVertex));
  bool ok = d->DrawPrimitive(HPT_TRIANGLESTRIP, 0, 2);
  d->SetStreamSource(nullptr, 0, 0);
  d->ReleaseVertexBuffer(b);
  return ok;
}

// A texture of one format with every texel of every level set by `fill` (level, bits, pitch, rows).
template <typename Fill>
HostTexture* Scene_Texture(IHostRenderDevice* d, int32_t w, int32_t h, int32_t levels, HostFormat f, Fill fill) {
  HostTexture* t = d->CreateTexture(w, h, levels, 0, f, HPOOL_MANAGED);
  for (int32_t l = 0; t && l < (levels ? levels : 1); ++l) {
    HostLockedRect locked;
    if (!d->LockRect(t, l, nullptr, &locked, 0)) break;
    fill(l, static_cast<uint8_t*>(locked.bits), locked.pitch);
    d->UnlockRect(t, l);
  }
  return t;
}

// Runs `body` (void(void* result)) in a child process and copies `size`
// bytes of its result back into `result`; false when the child ended early.
template <typename Body>
bool Child_Run(void* result, size_t size, Body body, int* status) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // Headless suites earlier in this process leave the video driver at
    // "dummy", which has no OpenGL: the child picks one as a fresh process does.
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && strcmp(driver, "dummy") == 0) unsetenv("SDL_VIDEODRIVER");
    static uint8_t block[1 << 16];
    if (size > sizeof block) _exit(1);
    memset(block, 0, size);
    body(static_cast<void*>(block));
    const uint8_t* at = block;
    size_t left = size;
    while (left > 0) {
      ssize_t n = write(fds[1], at, left);
      if (n <= 0) break;
      at += n;
      left -= size_t(n);
    }
    _exit(0);
  }
  close(fds[1]);
  uint8_t* at = static_cast<uint8_t*>(result);
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fds[0], at + got, size - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fds[0]);
  waitpid(child, status, 0);
  return got == size;
}

// Runs `draw` (bool(IHostRenderDevice*, SGLScene*)) in a child with a fresh
// device whose back buffer is cleared to black; the back buffer lands in
// image 0 unless the scene read its own images. False when skipped.
template <typename Draw>
bool Scene_Run(Draw draw, SGLScene* r) {
  memset(r, 0, sizeof *r);
  int status = 0;
  bool whole = Child_Run(r, sizeof *r, [&](void* block) {
    SGLScene& result = *static_cast<SGLScene*>(block);
    const char* error = "unknown";
    IHostGLContext* context = HostGL_CreateOffscreen(kSceneSide, kSceneSide, &error);
    IHostRenderDevice* d = context ? HostRender_CreateGLDevice(context, &error) : nullptr;
    HostPresentParams params = {kSceneSide, kSceneSide, 0, 1, true, false, HFMT_D24S8};
    if (!d || !d->Reset(params)) {
      result.status = 1;
      snprintf(result.message, sizeof result.message, "no OpenGL device: %s", error);
    } else {
      d->BeginScene();
      d->SetRenderState(HRS_ZENABLE, 0);
      d->SetRenderState(HRS_ZWRITEENABLE, 1);
      d->SetRenderState(HRS_CULLMODE, 1);
      d->SetRenderState(HRS_ALPHABLENDENABLE, 0);
      d->Clear(HCLEAR_TARGET | HCLEAR_ZBUFFER | HCLEAR_STENCIL, 0xFF000000u, 1, 0);
      Scene_PixelProjection(d);
      HostSurface* back = d->GetBackBuffer();
      bool ok = draw(d, &result);
      if (ok && !result.readOwn) ok = Scene_Read(d, back, &result, 0);
      d->ReleaseSurface(back);
      if (!ok) result.status = 2;
      if (!ok && !result.message[0]) snprintf(result.message, sizeof result.message, "a drawing step failed");
    }
    if (d) HostRender_DestroyDevice(d);
    if (context) HostGL_Destroy(context);
  }, &status);
  if (!whole) {
    r->status = 2;
    snprintf(r->message, sizeof r->message, "the drawing process ended early (status %d)", status);
  }
  return r->status != 1;
}

// Channels within `slack` of each other.
inline ::testing::AssertionResult Scene_Near(uint32_t got, uint32_t want, int32_t slack = 3) {
  for (int32_t s = 0; s < 24; s += 8) {
    int32_t a = int32_t(got >> s & 0xFF), b = int32_t(want >> s & 0xFF);
    if (a - b > slack || b - a > slack) {
      char text[64];
      snprintf(text, sizeof text, "got %06X, want %06X", got, want);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

#define SCENE_RUN(draw, r)                                                              \
  do {                                                                                  \
    if (!Scene_Run(draw, &(r))) NO_DEVICE_SKIP_OR_FAIL((r).message);                    \
    ASSERT_EQ((r).status, 0) << (r).message;                                            \
  } while (0)
