// Frame composition: N moving 64x64 alpha sprites at 1024x768 on SDL's
// offscreen driver, drawn by the engine (instances with built-in motion
// drawing their sprite, through the real start-up, application surface on)
// and by a raw OpenGL program that draws the same quads in one call per frame.
// Both run in the same invocation, each in a child process of its own, and
// are timed over the same steady frames (wall and process CPU time, the
// driver's threads included). Both sides finish all queued rendering
// (glFinish) when the clocks start and when they stop, so each is timed for
// exactly the frames it drew and rasterised. N = 0 is the near-empty frame:
// the engine's room holds one invisible instance and draws nothing, the raw
// program only clears and presents.
//
// Each side reads back a frame drawn after the timed ones and reports what it
// drew (the lit pixels and a checksum of their colours and places): the
// ratios are printed only when both drew the same picture. The frame read is
// the first one, after the timed ones, whose sprites stand on whole pixels
// (the speeds are quarters of a pixel): a sprite edge half way across a pixel
// may fall either side of it, on each side by its own rules.
//
// -x11 runs both on the X display named by $DISPLAY instead (a window that
// presents for real: on the offscreen driver a swap shows nothing, so a
// clear that nothing draws over is never carried out).
//
//   frame_composition [-raw | -engine] [-x11] [-frames F] [N ...]      (default: F = 200; N = 0 1000 5000)
#include <GL/gl.h>
#include <SDL.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Platform/MemoryManager.h"
#include "support/EndToEnd.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768, kSide = 64;
constexpr int32_t kWarmFrames = 30;
int32_t g_TimedFrames = 200;  // -frames F: more frames for a profile that start-up does not dominate
const char* g_Driver = "offscreen";  // -x11: "x11"

struct STimes {
  double wallMs = 0, cpuMs = 0, mainMs = 0;  // mainMs: the drawing thread's own CPU time
};

// What a side drew in the frame read back: the pixels whose colour is not
// black, and a checksum of each one's colour weighted by its place.
struct SDrawn {
  long long lit = 0;
  unsigned long long sum = 0;
  bool operator==(const SDrawn& o) const { return lit == o.lit && sum == o.sum; }
};

// Rows of 0xAARRGGBB words; topDown false for rows from the bottom (OpenGL's order).
SDrawn Count(const uint32_t* pixels, int32_t w, int32_t h, bool topDown) {
  SDrawn d;
  for (int32_t row = 0; row < h; ++row) {
    const uint32_t* line = pixels + size_t(topDown ? row : h - 1 - row) * size_t(w);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t rgb = line[x] & 0xFFFFFFu;
      if (rgb == 0) continue;
      ++d.lit;
      d.sum += (unsigned long long)rgb * (unsigned long long)(row * w + x + 1);
    }
  }
  return d;
}

double Clock(clockid_t id) {
  timespec t;
  clock_gettime(id, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The same start and motion on both sides: a grid of places, small speeds.
void Place(int32_t i, float* x, float* y) {
  *x = float((i * 37) % (kWidth - kSide));
  *y = float((i * 53) % (kHeight - kSide));
}
float SpeedX(float x) { return float(int32_t(x) % 5 - 2) * 0.25f; }
float SpeedY(float y) { return float(int32_t(y) % 3 - 1) * 0.25f; }
// The frame read back: the sprites have moved that many steps, a multiple of 4.
int32_t ReadFrame() { return ((kWarmFrames + g_TimedFrames) / 4 + 1) * 4; }

// The raw program, in a child: writes the times and what it drew to the pipe.
[[noreturn]] void RawChild(int32_t n, int fd) {
  setenv("SDL_VIDEODRIVER", g_Driver, 1);
  SDL_Init(SDL_INIT_VIDEO);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  // Shown as the game's window is where a window can be shown.
  uint32_t shown = strcmp(g_Driver, "offscreen") == 0 ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  SDL_Window* w = SDL_CreateWindow("raw", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | shown);
  SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
  if (!c) _exit(2);
  SDL_GL_SetSwapInterval(0);
  std::vector<uint32_t> pixels(kSide * kSide, 0x80FF8040u);  // BGRA words as the sprite's 0xAARRGGBB
  GLuint tex;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, kHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, kWidth, kHeight);
  struct SVertex {
    float x, y, u, v;
  };
  std::vector<float> px(n), py(n), vx(n), vy(n);
  for (int32_t i = 0; i < n; ++i) {
    Place(i, &px[i], &py[i]);
    vx[i] = SpeedX(px[i]);
    vy[i] = SpeedY(py[i]);
  }
  std::vector<SVertex> v(size_t(n) * 6);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  STimes start, end;
  std::vector<uint32_t> picture(size_t(kWidth) * kHeight);
  const int32_t last = ReadFrame();
  for (int32_t frame = 0; frame < last; ++frame) {
    if (frame == kWarmFrames) {
      glFinish();
      start = STimes{Clock(CLOCK_MONOTONIC), Clock(CLOCK_PROCESS_CPUTIME_ID), Clock(CLOCK_THREAD_CPUTIME_ID)};
    }
    if (frame == kWarmFrames + g_TimedFrames) {
      glFinish();
      end = STimes{Clock(CLOCK_MONOTONIC), Clock(CLOCK_PROCESS_CPUTIME_ID), Clock(CLOCK_THREAD_CPUTIME_ID)};
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    for (int32_t i = 0; i < n; ++i) {
      px[i] += vx[i];
      py[i] += vy[i];
      float l = px[i], t = py[i], r = l + kSide, b = t + kSide;
      SVertex* q = &v[size_t(i) * 6];
      q[0] = {l, t, 0, 0}, q[1] = {r, t, 1, 0}, q[2] = {l, b, 0, 1};
      q[3] = {r, t, 1, 0}, q[4] = {r, b, 1, 1}, q[5] = {l, b, 0, 1};
    }
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (n > 0) {
      glVertexPointer(2, GL_FLOAT, sizeof(SVertex), &v[0].x);
      glTexCoordPointer(2, GL_FLOAT, sizeof(SVertex), &v[0].u);
      glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
    }
    // Read back before the swap can lose it.
    if (frame == last - 1) glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, picture.data());
    SDL_GL_SwapWindow(w);
  }
  STimes per{(end.wallMs - start.wallMs) / g_TimedFrames, (end.cpuMs - start.cpuMs) / g_TimedFrames,
             (end.mainMs - start.mainMs) / g_TimedFrames};
  SDrawn drawn = Count(picture.data(), kWidth, kHeight, false);
  if (write(fd, &per, sizeof per) != ssize_t(sizeof per) || write(fd, &drawn, sizeof drawn) != ssize_t(sizeof drawn))
    _exit(3);
  _exit(0);
}

bool Raw(int32_t n, STimes* out, SDrawn* drawn) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    RawChild(n, fds[1]);
  }
  close(fds[1]);
  bool ok = read(fds[0], out, sizeof *out) == ssize_t(sizeof *out) &&
            read(fds[0], drawn, sizeof *drawn) == ssize_t(sizeof *drawn);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The engine: the game through the real start-up; the frame callback takes
// the times at the top of the first and the last timed frame (it runs in the
// game's process, with the device's context current), and reads back the
// frame presented before the top of the frame ReadFrame().
bool Engine(int32_t n, STimes* out, SDrawn* drawn) {
  EndToEnd::SGame game;
  game.header.windowWidth = kWidth;
  game.header.windowHeight = kHeight;
  game.rooms[0].width = kWidth;
  game.rooms[0].height = kHeight;
  game.rooms[0].speed = 9999;  // no wait between frames
  game.rooms[0].colour = 0;    // cleared black, as the raw program clears
  EndToEnd::SSprite sprite;
  sprite.width = sprite.height = kSide;
  sprite.colour = 0x80FF8040u;
  game.sprites.push_back(sprite);
  int32_t mover = game.AddObject(
      "mover", {EndToEnd::Event(EndToEnd::kCreate, 0, "hspeed = ((floor(x) mod 5) - 2) * 0.25; vspeed = ((floor(y) mod 3) - 1) * 0.25;")},
      0);
  for (int32_t i = 0; i < n; ++i) {
    float x, y;
    Place(i, &x, &y);
    game.Place(mover, int32_t(x), int32_t(y));
  }
  if (n == 0) {  // the near-empty frame: one instance that draws nothing
    game.objects[size_t(mover)].visible = false;
    game.Place(mover, 0, 0);
  }
  EndToEnd::SRunOptions options;
  options.maxFrames = ReadFrame() + 2;
  options.timeoutSeconds = 600;
  if (strcmp(g_Driver, "offscreen") != 0) {
    const char* display = getenv("DISPLAY");
    options.environment = {{"SDL_VIDEODRIVER", g_Driver}, {"DISPLAY", display ? display : ""}};
  }
  options.onFrame = [](EndToEnd::CFrame& f) {
    if (f.number == kWarmFrames || f.number == kWarmFrames + g_TimedFrames) {
      glFinish();
      char line[96];
      snprintf(line, sizeof line, "%.3f %.3f %.3f", Clock(CLOCK_MONOTONIC), Clock(CLOCK_PROCESS_CPUTIME_ID),
               Clock(CLOCK_THREAD_CPUTIME_ID));
      f.Note(line);
    }
    if (f.number == ReadFrame()) {
      int32_t w = kWidth, h = kHeight;
      uint32_t* pixels = GR_D3D_ReadScreenPixels(kWidth, kHeight, 0, 0, &w, &h);
      SDrawn d = pixels && w == kWidth && h == kHeight ? Count(pixels, w, h, true) : SDrawn{-1, 0};
      MEM_FREE(pixels);
      char line[64];
      snprintf(line, sizeof line, "%lld %llu", d.lit, d.sum);
      f.Note(line);
    }
    return true;
  };
  EndToEnd::SRunResult r = EndToEnd::RunGame(game, options);
  if (r.notes.size() != 3) {
    fprintf(stderr, "engine run: %s\n", r.Describe().c_str());
    return false;
  }
  double w0, c0, m0, w1, c1, m1;
  if (sscanf(r.notes[0].c_str(), "%lf %lf %lf", &w0, &c0, &m0) != 3 ||
      sscanf(r.notes[1].c_str(), "%lf %lf %lf", &w1, &c1, &m1) != 3 ||
      sscanf(r.notes[2].c_str(), "%lld %llu", &drawn->lit, &drawn->sum) != 2)
    return false;
  *out = STimes{(w1 - w0) / g_TimedFrames, (c1 - c0) / g_TimedFrames, (m1 - m0) / g_TimedFrames};
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> counts;
  bool raw = true, engine = true;  // -raw or -engine runs one side only (for profiling)
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "-raw")) engine = false;
    else if (!strcmp(argv[i], "-engine")) raw = false;
    else if (!strcmp(argv[i], "-x11")) g_Driver = "x11";
    else if (!strcmp(argv[i], "-frames") && i + 1 < argc) g_TimedFrames = std::max(1, atoi(argv[++i]));
    else counts.push_back(atoi(argv[i]));
  }
  if (counts.empty()) counts = {0, 1000, 5000};
  printf("%-6s %12s %12s %12s %12s %8s %8s %12s %12s %10s\n", "N", "engine wall", "raw wall", "engine cpu", "raw cpu",
         "wall x", "cpu x", "engine main", "raw main", "lit");
  int failures = 0;
  for (int32_t n : counts) {
    STimes e, r;
    SDrawn ed, rd;
    if ((raw && !Raw(n, &r, &rd)) || (engine && !Engine(n, &e, &ed))) {
      fprintf(stderr, "N=%d: a run failed\n", n);
      ++failures;
      continue;
    }
    if (raw && engine && !(ed == rd)) {
      // Different pictures: the two sides did not do the same work.
      fprintf(stderr, "N=%d: the sides drew different frames (engine %lld lit, checksum %llu; raw %lld lit, "
              "checksum %llu): no ratio\n", n, ed.lit, ed.sum, rd.lit, rd.sum);
      printf("%-6d %9.2f ms %9.2f ms %9.2f ms %9.2f ms %8s %8s %9.2f ms %9.2f ms  engine %lld, raw %lld\n", n, e.wallMs,
             r.wallMs, e.cpuMs, r.cpuMs, "-", "-", e.mainMs, r.mainMs, ed.lit, rd.lit);
      fflush(stdout);
      ++failures;
      continue;
    }
    const SDrawn& d = engine ? ed : rd;
    printf("%-6d %9.2f ms %9.2f ms %9.2f ms %9.2f ms %8.2f %8.2f %9.2f ms %9.2f ms %10lld\n", n, e.wallMs, r.wallMs,
           e.cpuMs, r.cpuMs, e.wallMs / r.wallMs, e.cpuMs / r.cpuMs, e.mainMs, r.mainMs, d.lit);
    fflush(stdout);
  }
  return failures ? 1 : 0;
}
