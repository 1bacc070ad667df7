/*
 * Times nested sections of a frame, derives the frame rate from them and draws the results over
 * the finished picture. BeginFrame opens a section that spans the whole frame as entry 0;
 * BeginSection and EndSection then work as a stack of indices into the section array. EndFrame
 * closes what is still open, updates the statistics, handles taps and, if a display flag is set
 * and a device exists, draws between BeginDraw and EndDraw, which save and restore the device
 * state. Hidden tap sequences set the display flags, so input handled at the frame's end affects
 * that same frame's drawing.
 */
#include "Files/Debug/Debug_Overlay.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Link.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Option/Option_Main.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Graphics/Graphics_BuiltInPages.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Texture.h"
#include "Files/Run/Run_Timing.h"

float DebugOverlay_FpsReal = 0.0f;
uint32_t DebugOverlay_Flags = 0;
// The extremes start at the opposite ends of the range, so the first counted frame replaces both.
int32_t DebugOverlay_FPSMin = 2147483647, DebugOverlay_FPSMax = -2147483647 - 1, DebugOverlay_FPSAverage = 30;

namespace {
// Microseconds that span the full client width. A quarter of it is about 16667, one frame at 60
// Hz, which is where DrawBars puts its marks.
constexpr float kBarScale = 66666.664f;
OVERLAY_SECTION g_sections[DEBUG_OVERLAY_MAX_SECTIONS];
int32_t g_sectionCount = 0;
// Indices into g_sections, innermost last, with -1 for a section that was not recorded. g_depth
// may grow past the array, so it must be checked before it is used as an index.
int32_t g_open[DEBUG_OVERLAY_MAX_OPEN];
int32_t g_depth = 0;
bool g_begun = false;
int64_t g_frameStart = 0;
// Counts the uncounted early frames too, unlike g_averageFrames.
int32_t g_framesMeasured = 0;
int32_t g_averageFrames = 0;  // frames counted into the average
STexture* g_fontTexture = nullptr;
// Position in whichever sequence is being matched; both sequences share it.
int32_t g_tapProgress = 0;

// The hidden gestures, one cell of a 10 x 10 grid over the window per tap
// (column, row, tolerance in cells): A, the four corners clockwise from the
// top left and back along the top, shows the banner; B, then top left twice,
// bottom right twice and the other two corners twice each, the FPS switch.
constexpr uint32_t Tap(uint32_t column, uint32_t row, uint32_t tolerance) {
  // One byte per field: Tap(9, 0, 1) packs to 0x10009.
  return column | row << 8 | tolerance << 16;
}
// After the four corners the sequence goes on with top left, top right and bottom right again,
// seven taps in all.
constexpr uint32_t kSequenceA[7] = {Tap(0, 0, 1), Tap(9, 0, 1), Tap(9, 9, 1), Tap(0, 9, 1),
                                    Tap(0, 0, 1), Tap(9, 0, 1), Tap(9, 9, 1)};
constexpr uint32_t kSequenceB[8] = {Tap(0, 0, 1), Tap(0, 0, 1), Tap(9, 9, 1), Tap(9, 9, 1),
                                    Tap(9, 0, 1), Tap(9, 0, 1), Tap(0, 9, 1), Tap(0, 9, 1)};

// What BeginDraw changed, for EndDraw.
float g_savedView[16], g_savedProjection[16];
int32_t g_savedStates[4];
// Parallel to g_savedStates: the entry at an index there is the value of the state at the same
// index here.
constexpr int32_t kSavedIds[4] = {RS_ZENABLE, RS_CULLMODE, RS_LIGHTING, RS_FOGENABLE};

int64_t Now() { return int64_t(Timing_Time()); }

// 0xAABBGGRR to the device's 0xAARRGGBB.
uint32_t ToDevice(uint32_t c) { return (c & 0xFF00FF00u) | (c & 0xFF) << 16 | (c >> 16 & 0xFF); }

// At least 1, since the results are used as divisors.
int32_t ClientWidth() { return g_Graphics.clientWidth > 0 ? g_Graphics.clientWidth : 1; }
int32_t ClientHeight() { return g_Graphics.clientHeight > 0 ? g_Graphics.clientHeight : 1; }

// Two triangles that share the diagonal from (x1, y1) to (x2, y2). Without a texture the u and v
// arguments are ignored; if no vertex space is returned, nothing is drawn.
void Quad(STexture* texture, float x1, float y1, float x2, float y2, float z, uint32_t colour, float u1, float v1,
          float u2, float v2) {
  if (texture != nullptr) {
    // The size passed must match the vertex written: six 4-byte fields make 24 here, four make 16
    // in the untextured branch.
    auto* v = static_cast<SVertexTextured*>(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, texture, 24, 6));
    if (v == nullptr) return;
    const float xs[6] = {x1, x2, x2, x2, x1, x1}, ys[6] = {y1, y1, y2, y2, y2, y1};
    const float us[6] = {u1, u2, u2, u2, u1, u1}, vs[6] = {v1, v1, v2, v2, v2, v1};
    for (int32_t i = 0; i < 6; ++i) v[i] = SVertexTextured{xs[i], ys[i], z, colour, us[i], vs[i]};
  } else {
    auto* v = static_cast<SVertexColour*>(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, nullptr, 16, 6));
    if (v == nullptr) return;
    const float xs[6] = {x1, x2, x2, x2, x1, x1}, ys[6] = {y1, y1, y2, y2, y2, y1};
    for (int32_t i = 0; i < 6; ++i) v[i] = SVertexColour{xs[i], ys[i], z, colour};
  }
}

void Line(float x1, float y1, float x2, float y2, float z, uint32_t colour) {
  auto* v = static_cast<SVertexColour*>(GR_D3D_BeginPrimitive(HPT_LINELIST, nullptr, 16, 2));
  if (v == nullptr) return;
  v[0] = SVertexColour{x1, y1, z, colour};
  v[1] = SVertexColour{x2, y2, z, colour};
}

// Width of a text in the overlay font, as the centring measures it.
float TextWidth(const char* text) {
  const uint8_t* rects = GR_BuiltInFontRects();
  float w = 0;
  // Read as unsigned so that bytes above 127 compare as large values, not negative ones.
  // Characters outside the font add no width.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
    if (*p >= BUILTIN_FONT_FIRST && *p <= BUILTIN_FONT_LAST) w += rects[(*p - BUILTIN_FONT_FIRST) * 4 + 2];
  return w;
}
}  // namespace

void DebugOverlay_Show(bool on) {
  if (on)
    DebugOverlay_Flags |= DEBUG_OVERLAY_BARS;
  else
    DebugOverlay_Flags &= ~DEBUG_OVERLAY_BARS;
}

STARTUP_CODE void DebugOverlay_Init() {
  DebugOverlay_ResetState();
  // A second call resets the state but keeps the texture that already exists.
  if (g_fontTexture == nullptr) g_fontTexture = GR_D3D_CreatePageTexture(BUILTIN_FONT_PAGE);
}

STexture* DebugOverlay_FontTexture() { return g_fontTexture; }
void DebugOverlay_ForgetFontTexture() { g_fontTexture = nullptr; }

void DebugOverlay_ReleaseFontTexture() {
  if (g_fontTexture == nullptr) return;
  // The texture can be shared with a slot, and freeing it here as well would release it twice.
  for (int32_t i = 0; i < GR_Texture_Count(); ++i)
    if (GR_Texture_Exists(i) && GR_Texture_Get(i) == g_fontTexture) {
      g_fontTexture = nullptr;  // the slot frees it
      return;
    }
  GR_D3D_FreeTexture(g_fontTexture);
  g_fontTexture = nullptr;
}

void DebugOverlay_BeginFrame() {
  g_depth = 0;
  // Must be set before the BeginSection call below, which would otherwise call back into this
  // function without end.
  g_begun = true;
  g_frameStart = Now();
  g_sectionCount = 0;
  GR_D3D_TextureChanges(true);
  g_Batch.drawCalls = 0;
  DebugOverlay_BeginSection(0xFF000080u, "Total");
}

// Starts a frame by itself if none is open. The name is kept as a pointer, not copied, so the
// string must outlive the section's record.
void DebugOverlay_BeginSection(uint32_t colour, const char* name) {
  if (!g_begun) DebugOverlay_BeginFrame();
  if (g_sectionCount >= DEBUG_OVERLAY_MAX_SECTIONS || g_depth >= DEBUG_OVERLAY_MAX_OPEN) {
    // Not recorded: the matching end must close nothing.
    if (g_depth < DEBUG_OVERLAY_MAX_OPEN) g_open[g_depth++] = -1;
    else ++g_depth;
    return;
  }
  OVERLAY_SECTION& s = g_sections[g_sectionCount];
  // The section has zero length until its end is recorded.
  s.start = s.end = Now();
  s.colour = colour;
  s.name = name;
  g_open[g_depth++] = g_sectionCount++;
}

// Undoes one BeginSection, whether or not that one was recorded. With 20 sections open, a further
// begin raises the depth to 21 and its end lowers it to 20, outside g_open, so no other section's
// end time is touched. An extra call at depth 0 does nothing.
void DebugOverlay_EndSection() {
  if (g_depth <= 0) return;
  --g_depth;
  if (g_depth < DEBUG_OVERLAY_MAX_OPEN && g_open[g_depth] >= 0) g_sections[g_open[g_depth]].end = Now();
}

void DebugOverlay_EndFrame() {
  // Without a started frame, entry 0 would be missing or left from an earlier one.
  if (!g_begun) DebugOverlay_BeginFrame();
  while (g_depth > 0) DebugOverlay_EndSection();
  const OVERLAY_SECTION& total = g_sections[0];
  // Present time is added to the time of entry 0. For example 15000 + 1667 gives 16667
  // microseconds, a rate of 59.99 and a whole figure of 59.
  int64_t frameTime = g_Graphics.presentMicros + (total.end - total.start);
  if (frameTime < 1) frameTime = 1;
  float rate = float(1000000.0 / double(frameTime));
  int32_t whole = int32_t(rate);
  // The counter rises after this test, so the first 101 frames are left out. In the average each
  // new frame weighs half: 60 followed by a frame at 30 gives (60 + 30 + 1) / 2 = 45.
  if (g_framesMeasured > 100) {
    if (whole < DebugOverlay_FPSMin) DebugOverlay_FPSMin = whole;
    if (whole > DebugOverlay_FPSMax) DebugOverlay_FPSMax = whole;
    // A running average of the same rates: it starts at the first one and
    // rounds halves up, so it stays between the minimum and the maximum.
    if (g_averageFrames == 0) DebugOverlay_FPSAverage = whole;
    else DebugOverlay_FPSAverage = int32_t((int64_t(DebugOverlay_FPSAverage) + whole + 1) / 2);
    ++g_averageFrames;
  }
  ++g_framesMeasured;
  // Runs before the flags are tested, so a tap that opens or closes something shows in this frame.
  DebugOverlay_HandleTouches();
  DebugOverlay_FpsReal = rate;
  // Nothing to draw leaves the device state alone.
  if ((DebugOverlay_Flags & (DEBUG_OVERLAY_BARS | DEBUG_OVERLAY_BANNER)) != 0 && GR_D3D_Device() != nullptr) {
    DebugOverlay_BeginDraw();
    if (DebugOverlay_Flags & DEBUG_OVERLAY_BARS) {
      DebugOverlay_DrawBars();
      DebugOverlay_DrawTextOutlinedF(0, 0, 0xFF000000u, 0xFFFFFFFFu, "%dfps\t\t(%d)(%d)", whole,
                                     GR_D3D_TextureChanges(false), g_Batch.drawCalls);
    }
    if (DebugOverlay_Flags & DEBUG_OVERLAY_BANNER) DebugOverlay_DrawBanner();
    DebugOverlay_EndDraw();
  }
  // The next BeginFrame, or a BeginSection that comes before it, starts a fresh set of sections.
  g_begun = false;
}

// The flush comes first so that primitives already queued are drawn under their own matrices and
// states. There is one set of saved values, so calls must be paired with EndDraw and not nested.
void DebugOverlay_BeginDraw() {
  GraphicsFlush();
  GR_D3D_GetMatrix(MATRIX_VIEW, g_savedView);
  GR_D3D_GetMatrix(MATRIX_PROJECTION, g_savedProjection);
  for (int32_t i = 0; i < 4; ++i) g_savedStates[i] = g_RenderStateCache.GetRenderState(kSavedIds[i]);
  int32_t w = ClientWidth(), h = ClientHeight();
  SMatrix view, projection, world;
  Matrix_Identity(&view);
  // Moves the origin from the centre to the top left: in an 800-pixel window x = 0 lands near
  // -400. The negative height in the projection makes y grow downwards, and the shift of 16000
  // puts the overlay's small z values well between the planes at 1 and 32000.
  view.m[3][0] = -float(w / 2) - 1.0f / float(w);
  view.m[3][1] = -float(h / 2) + 1.0f / float(h);
  view.m[3][2] = 16000.0f;
  Matrix_BuildOrtho(&projection, float(w), -float(h), 1.0f, 32000.0f);
  Matrix_Identity(&world);
  GR_D3D_SetMatrix(MATRIX_VIEW, &view.m[0][0]);
  GR_D3D_SetMatrix(MATRIX_PROJECTION, &projection.m[0][0]);
  GR_D3D_SetMatrix(MATRIX_WORLD, &world.m[0][0]);
  for (int32_t id : kSavedIds) GR_D3D_SetRenderState(id, 0);
  GR_D3D_SetRenderState(RS_ALPHABLENDENABLE, 1);
}

void DebugOverlay_EndDraw() {
  // Overlay primitives still queued must be drawn before the states and matrices they rely on are
  // replaced.
  GraphicsFlush();
  GR_D3D_SetRenderState(RS_ALPHABLENDENABLE, 1);
  for (int32_t i = 0; i < 4; ++i) GR_D3D_SetRenderState(kSavedIds[i], g_savedStates[i]);
  GR_D3D_SetMatrix(MATRIX_VIEW, g_savedView);
  GR_D3D_SetMatrix(MATRIX_PROJECTION, g_savedProjection);
  g_RenderStateCache.ApplyAll();
}

void DebugOverlay_DrawBars() {
  if (Debug_Paused) return;  // the held frame's sections say nothing
  float w = float(ClientWidth());
  // Drawn in the order the sections began, so nested ones are painted after the section that
  // contains them.
  for (int32_t i = 0; i < g_sectionCount; ++i) {
    const OVERLAY_SECTION& s = g_sections[i];
    // In an 800-pixel window a section from 16667 to 33333 microseconds covers x 200 to 400.
    // Anything past 66667 runs off the right edge.
    float x1 = float(s.start - g_frameStart) / kBarScale * w, x2 = float(s.end - g_frameStart) / kBarScale * w;
    Quad(nullptr, x1, 10, x2, 20, 0.5f, ToDevice(s.colour), 0, 0, 0, 0);
  }
  // Whole-pixel division: at width 802 the marks are 200 apart and the last stands at 800.
  int32_t q = ClientWidth() / 4;
  for (int32_t k = 0; k <= 4; ++k) Line(float(k * q), 8, float(k * q), 20, 0.4f, 0xFFFFFFFFu);
}

void DebugOverlay_DrawBanner() {
  float w = float(ClientWidth());
  Quad(nullptr, 0, 0, w, 100, 0.5f, 0xC0000000u, 0, 0, 0, 0);
  DebugOverlay_DrawTextCentredF(40, 0xFFFFFFFFu, "Zarn Games Runner v%d.%d(%d)[%s]%c", 1, 2, 0, "r0",
                                Object_SpriteMarker != 0 ? '*' : ' ');
  const SFormState& form = Form_State();
  if (form.header != nullptr)
    DebugOverlay_DrawTextCentredF(54, 0xFFFFFFFFu, "Game : %s v%d.%d", form.gameName ? form.gameName : "",
                                  g_Option_VersionMajor, g_Option_VersionMinor);
  // The hit area in HandleTouches is written out separately, as is the one for the switch below;
  // moving either text means changing its test there.
  DebugOverlay_DrawTextF(w - 80, 80, 0xFFFFFFFFu, "CLOSE");
  if (DebugOverlay_Flags & DEBUG_OVERLAY_FPS_SWITCH)
    DebugOverlay_DrawTextF(10, 10, 0xFFFFFFFFu, (DebugOverlay_Flags & DEBUG_OVERLAY_BARS) ? "FPS : ON" : "FPS : OFF");
}

float DebugOverlay_DrawText(float x, float y, float xs, float ys, uint32_t colour, const char* text, int32_t maxChars) {
  const uint8_t* rects = GR_BuiltInFontRects();
  // Whole-pixel starts keep unscaled glyphs aligned with the pixel grid.
  float px = std::trunc(x), py = std::trunc(y), start = px;
  int32_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0 && n < maxChars; ++p, ++n) {
    unsigned c = *p;
    if (c == '\t') {
      // Goes up to a multiple of 64 counted from the window's left edge, not from the start of the
      // text: 65 becomes 128, while 64 stays.
      px = std::floor((px + 63) / 64) * 64;
    } else if (c == ' ') {
      px += rects[2];
    } else if (c > ' ' && c <= unsigned(BUILTIN_FONT_LAST)) {
      // Other characters outside the font do not move the text.
      const uint8_t* r = rects + (c - BUILTIN_FONT_FIRST) * 4;
      // Each glyph has four bytes: left, top, width and height within the font page.
      float w = r[2] * xs, h = r[3] * ys;
      if (g_fontTexture != nullptr)
        Quad(g_fontTexture, px, py, px + w, py + h, 0.7f, colour, r[0] / float(BUILTIN_FONT_WIDTH),
             r[1] / float(BUILTIN_FONT_HEIGHT), (r[0] + r[2]) / float(BUILTIN_FONT_WIDTH),
             (r[1] + r[3]) / float(BUILTIN_FONT_HEIGHT));
      // Advances even when there is no font texture, so the returned distance does not depend on
      // it.
      px += w;
    }
  }
  return px - start;
}

// A macro because va_start must be used inside the variadic function itself. Longer text is cut to
// 2047 characters plus the terminator, matching the limit the callers pass on.
#define FORMAT_TEXT(buf, format)       \
  char buf[2048];                      \
  va_list ap;                          \
  va_start(ap, format);                \
  vsnprintf(buf, sizeof buf, format, ap); \
  va_end(ap)

float DebugOverlay_DrawTextF(float x, float y, uint32_t colour, const char* format, ...) {
  FORMAT_TEXT(text, format);
  return DebugOverlay_DrawText(x, y, 1, 1, colour, text, 2047);
}

// Draws four shifted copies in the outline colour, then the text over them; the order matters, as
// a later copy would cover the text. The lower copy is shifted by two pixels, the others by one.
float DebugOverlay_DrawTextOutlinedF(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  FORMAT_TEXT(text, format);
  DebugOverlay_DrawText(x - 1, y, 1, 1, outline, text, 2047);
  DebugOverlay_DrawText(x + 1, y, 1, 1, outline, text, 2047);
  DebugOverlay_DrawText(x, y - 1, 1, 1, outline, text, 2047);
  DebugOverlay_DrawText(x, y + 2, 1, 1, outline, text, 2047);
  return DebugOverlay_DrawText(x, y, 1, 1, colour, text, 2047) + 2;
}

float DebugOverlay_DrawTextCentredF(float y, uint32_t colour, const char* format, ...) {
  FORMAT_TEXT(text, format);
  // At client width 800, a text 101 wide starts at (801 - 101) / 2 = 350.
  float x = std::trunc((float(ClientWidth()) + 1 - TextWidth(text)) / 2);
  return DebugOverlay_DrawText(x, y, 1, 1, colour, text, 2047);
}

bool DebugOverlay_MatchTapSequence(const uint32_t* sequence, int32_t length, float px, float py) {
  // At width 800, x = 790 falls in column 9. A tap at x = 800 gives column 10 and is ignored, with
  // the progress left as it was.
  int32_t column = int32_t(px / float(ClientWidth()) * 10), row = int32_t(py / float(ClientHeight()) * 10);
  if (column < 0 || column > 9 || row < 0 || row > 9) return false;
  // The sequences differ in length, so progress made in one may lie beyond the end of the other.
  if (g_tapProgress < 0 || g_tapProgress >= length) g_tapProgress = 0;
  uint32_t entry = sequence[g_tapProgress];
  int32_t tolerance = int32_t(entry >> 16 & 0xFF);
  // An entry for column 9, row 0 with tolerance 1 accepts columns 8 and 9 and rows 0 and 1.
  if (std::abs(column - int32_t(entry & 0xFF)) <= tolerance && std::abs(row - int32_t(entry >> 8 & 0xFF)) <= tolerance) {
    if (++g_tapProgress < length) return false;
    g_tapProgress = 0;
    return true;
  }
  // A wrong tap returns to the start and is not itself tried as the first tap of a new attempt.
  g_tapProgress = 0;
  return false;
}

void DebugOverlay_HandleTouches() {
  // In window pixels, the space the grid, CLOSE and the switch are drawn in:
  // a pointer scaled to the room missed them whenever the window was not the
  // room's size (a resized window, full screen).
  int32_t mx = 0, my = 0;
  IO_GetMousePosition(&mx, &my);
  float px = float(mx), py = float(my);
  if (!IO_MouseReleased(1, 0)) return;
  float w = float(ClientWidth());
  // While the banner is hidden, a tap can do nothing but advance the first sequence.
  if (!(DebugOverlay_Flags & DEBUG_OVERLAY_BANNER)) {
    if (DebugOverlay_MatchTapSequence(kSequenceA, 7, px, py)) DebugOverlay_Flags |= DEBUG_OVERLAY_BANNER;
    return;
  }
  if (px > w - 80 && px < w - 16 && py >= 81 && py <= 95) {
    // The switch goes away with the banner, so the second sequence is needed again next time. The
    // bars keep their setting.
    DebugOverlay_Flags &= ~(DEBUG_OVERLAY_BANNER | DEBUG_OVERLAY_FPS_SWITCH);
    return;
  }
  if (!(DebugOverlay_Flags & DEBUG_OVERLAY_FPS_SWITCH)) {
    if (DebugOverlay_MatchTapSequence(kSequenceB, 8, px, py)) DebugOverlay_Flags |= DEBUG_OVERLAY_FPS_SWITCH;
  } else if (px >= 11 && px <= 73 && py >= 11 && py <= 25) {
    DebugOverlay_Flags ^= DEBUG_OVERLAY_BARS;
  }
}

STARTUP_CODE void DebugOverlay_PrintFPSStats() {
  DebugConsole->Output("---------------------------------------------------------------\n");
  DebugConsole->Output("minFPS, maxFPS, avgFPS\n");
  // The first frames are not counted: a run that ends among them measured
  // nothing, and says 0 rather than the starting values of the figures.
  if (g_averageFrames == 0) DebugConsole->Output("0, 0, 0\n");
  else DebugConsole->Output("%d, %d, %d\n", DebugOverlay_FPSMin, DebugOverlay_FPSMax, DebugOverlay_FPSAverage);
  DebugConsole->Output("---------------------------------------------------------------\n");
}

// Leaves the display flags and the font texture alone. The section and stack arrays need no
// clearing, since their counts return to zero.
void DebugOverlay_ResetState() {
  g_sectionCount = g_depth = 0;
  g_begun = false;
  g_framesMeasured = 0;
  g_averageFrames = 0;
  g_tapProgress = 0;
  DebugOverlay_FPSMin = 2147483647;
  DebugOverlay_FPSMax = -2147483647 - 1;
  DebugOverlay_FPSAverage = 30;
  DebugOverlay_FpsReal = 0;
}
