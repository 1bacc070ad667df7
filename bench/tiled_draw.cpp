// Tiled drawing: a side x side sprite and a side x side surface of the same
// colour, each tiled over a 1920 x 1080 surface every frame by a game run
// through the real start-up on SDL's offscreen driver, in the same
// invocation, each in a child process of its own. Every frame reads a pixel
// of the big surface back (`surface_getpixel`), so each frame is timed with
// its drawing finished. Times are per frame over the same timed frames after
// a few warm-up frames: wall and process CPU time (the driver's threads
// included), the best of several runs, and the ratio surface / sprite. After
// the timed frames each side prints a checksum of a grid of the big surface's
// pixels; the ratio is printed only when both sides drew the same picture.
//
//   tiled_draw [-runs R] [-frames F] [side ...]      (default: R = 3, F = 30, side 16)
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/EndToEnd.h"

namespace {

constexpr int32_t kWarmFrames = 5;
int32_t g_TimedFrames = 30;

struct STimes {
  double wallMs = 1e300, cpuMs = 1e300;
};

double Clock(clockid_t id) {
  timespec t;
  clock_gettime(id, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// One run of one side: the times per frame and the picture's checksum.
bool Run(int32_t side, bool surface, STimes* out, std::string* picture) {
  EndToEnd::SGame game;
  game.rooms[0].speed = 9999;  // no wait between frames
  // Surfaces tile the room: as large as the big surface.
  game.rooms[0].width = 1920;
  game.rooms[0].height = 1080;
  game.sprites.push_back({"spr_tile", side, side, 0xFF00FF00u, 0, 0});
  std::string s = std::to_string(side);
  std::string draw = surface ? "draw_surface_tiled(tile, 3, 5);" : "draw_sprite_tiled(spr_tile, 0, 3, 5);";
  int32_t obj = game.AddObject(
      "obj_tiles",
      {EndToEnd::Event(EndToEnd::kCreate, 0,
                       "big = surface_create(1920, 1080); frames = 0;"
                       "tile = surface_create(" + s + ", " + s + ");"
                       "surface_set_target(tile); draw_clear(c_lime); surface_reset_target();"),
       EndToEnd::Event(EndToEnd::kDraw, 0,
                       "surface_set_target(big); draw_clear(c_black);" + draw +
                           "surface_reset_target(); p = surface_getpixel(big, 1919, 1079); frames += 1;"
                           "if (frames == " + std::to_string(kWarmFrames + g_TimedFrames + 1) + ") {"
                           "  sum = 0; for (i = 0; i < 1920; i += 7) for (j = 0; j < 1080; j += 5)"
                           "    sum = (sum * 31 + surface_getpixel(big, i, j) + i * j) mod 1000000007;"
                           "  show_debug_message(\"picture \" + string(sum));"
                           "}")});
  game.Place(obj, 0, 0);
  EndToEnd::SRunOptions options;
  options.maxFrames = kWarmFrames + g_TimedFrames + 3;
  options.timeoutSeconds = 1200;
  options.onFrame = [](EndToEnd::CFrame& f) {
    if (f.number == kWarmFrames || f.number == kWarmFrames + g_TimedFrames) {
      char line[64];
      snprintf(line, sizeof line, "%.3f %.3f", Clock(CLOCK_MONOTONIC), Clock(CLOCK_PROCESS_CPUTIME_ID));
      f.Note(line);
    }
    return true;
  };
  // The game's start-up log goes nowhere: the table is the output.
  fflush(stdout);
  int saved = dup(1), none = open("/dev/null", O_WRONLY);
  dup2(none, 1);
  EndToEnd::SRunResult r = EndToEnd::RunGame(game, options);
  dup2(saved, 1);
  close(saved);
  close(none);
  size_t at = r.output.find("picture ");
  double w0, c0, w1, c1;
  if (r.notes.size() != 2 || at == std::string::npos || sscanf(r.notes[0].c_str(), "%lf %lf", &w0, &c0) != 2 ||
      sscanf(r.notes[1].c_str(), "%lf %lf", &w1, &c1) != 2) {
    fprintf(stderr, "%s run: %s\n", surface ? "surface" : "sprite", r.Describe().c_str());
    return false;
  }
  *picture = r.output.substr(at + 8, r.output.find('\n', at) - at - 8);
  out->wallMs = std::min(out->wallMs, (w1 - w0) / g_TimedFrames);
  out->cpuMs = std::min(out->cpuMs, (c1 - c0) / g_TimedFrames);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> sides;
  int32_t runs = 3;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "-runs") && i + 1 < argc) runs = std::max(1, atoi(argv[++i]));
    else if (!strcmp(argv[i], "-frames") && i + 1 < argc) g_TimedFrames = std::max(1, atoi(argv[++i]));
    else sides.push_back(std::max(1, atoi(argv[i])));
  }
  if (sides.empty()) sides = {16};
  printf("%-6s %14s %14s %14s %14s %8s %8s\n", "side", "sprite wall", "surface wall", "sprite cpu", "surface cpu",
         "wall x", "cpu x");
  int failures = 0;
  for (int32_t side : sides) {
    STimes sprite, surface;
    std::string spritePicture, surfacePicture;
    bool ok = true;
    for (int32_t k = 0; k < runs && ok; ++k)
      ok = Run(side, false, &sprite, &spritePicture) && Run(side, true, &surface, &surfacePicture);
    if (!ok) {
      fprintf(stderr, "side %d: a run failed\n", side);
      ++failures;
      continue;
    }
    if (spritePicture != surfacePicture) {
      fprintf(stderr, "side %d: the sides drew different pictures (sprite %s, surface %s): no ratio\n", side,
              spritePicture.c_str(), surfacePicture.c_str());
      printf("%-6d %11.2f ms %11.2f ms %11.2f ms %11.2f ms %8s %8s\n", side, sprite.wallMs, surface.wallMs,
             sprite.cpuMs, surface.cpuMs, "-", "-");
      ++failures;
      continue;
    }
    printf("%-6d %11.2f ms %11.2f ms %11.2f ms %11.2f ms %8.2f %8.2f\n", side, sprite.wallMs, surface.wallMs,
           sprite.cpuMs, surface.cpuMs, surface.wallMs / sprite.wallMs, surface.cpuMs / sprite.cpuMs);
    fflush(stdout);
  }
  return failures ? 1 : 0;
}
