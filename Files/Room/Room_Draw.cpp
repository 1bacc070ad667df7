#include "Files/Room/Room_Draw.h"

#include "Files/Animation/SkeletonAnimation_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Error.h"
#include "Files/Base/Console.h"
#include "Files/Base/ProfileScope.h"
#include "Files/Graphics/Graphics_AppSurface.h"
#include "Files/Graphics/Graphics_3D.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_GUI.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Files/Graphics_API/Graphics_RenderTarget.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Instance/Instance_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Particle/Particle_Step.h"
#include "Files/Room/Room_Class.h"
#include "Files/Shader/Shader_Main.h"
#include "Files/Run/Run_CommandQuery.h"
#include "Files/Run/Run_Global.h"
#include "Files/Run/Run_Walk.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Window/Window_Main.h"
#include "Host/Host_RenderDevice.h"

namespace {
constexpr int32_t EV_DRAW = 8;
constexpr int32_t EV_DRAW_NORMAL = 0, EV_DRAW_BEGIN = 72, EV_DRAW_END = 73, EV_DRAW_PRE = 76, EV_DRAW_POST = 77;
constexpr int32_t EV_GUI_BEGIN = 74, EV_GUI = 64, EV_GUI_END = 75;

bool g_InUse = true;
bool g_DrawingViews = false;
// The whole-window view the frame sets before Post-Draw: while it stands
// untouched, the application surface drawn 1:1 lands texel on pixel.
struct SWholeView {
  bool set;
  SMatrix view, projection, world;
  int32_t x, y, w, h;
} g_WholeView = {};
float g_PortScaleX = 1, g_PortScaleY = 1;
SVisibleRect g_Current = {0, 0, 0, 0};
SVisibleRect g_GUIRect = {0, 0, 0, 0};

// Visibility first: a walk over invisible instances reads no other line of
// them. Then the dispatch rule: one made after the walk began waits for the next.
inline bool Drawable(const CInstance* inst, const CWalk& walk) { return inst->visible && walk.Eligible(inst); }

SVisibleRect VisibleArea() {
  return SVisibleRect{g_View.visibleLeft, g_View.visibleTop, g_View.visibleRight, g_View.visibleBottom};
}

void BackBufferSize(int32_t* w, int32_t* h) { GR_D3D_GetScreenSize(w, h); }

// Whether the instance's object or an ancestor handles the event: the
// per-event object lists hold that, in ascending object index.
bool Handles(const CInstance* inst, int32_t type, int32_t subtype) {
  int32_t count = 0;
  const int32_t* objects = ObjectLists_Get(type, subtype, &count);
  return count > 0 && inst->object != nullptr && std::binary_search(objects, objects + count, inst->object->index);
}

// A drawable instance (the walks test Drawable inline: no call for the others).
void DrawInstance(CInstance* inst) {
  if (Handles(inst, EV_DRAW, EV_DRAW_NORMAL)) {
    PerformEvent_Instance(inst, inst, EV_DRAW, EV_DRAW_NORMAL);
    return;
  }
  CSprite* s = Sprite_Get(inst->sprite_index);
  if (s == nullptr) return;
  CSkeletonDrawScope skeletonScope(inst);
  if (inst->image_xscale == 1 && inst->image_yscale == 1 && inst->image_angle == 0 &&
      inst->image_blend == 0xFFFFFF && inst->image_alpha == 1) {
    s->DrawSimple(s->FrameNumber(std::floor(inst->image_index)), inst->x, inst->y);
  } else {
    s->Draw(s->FrameNumber(std::floor(inst->image_index)), inst->x, inst->y, inst->image_xscale, inst->image_yscale,
            inst->image_angle, inst->image_blend, inst->image_alpha);
  }
}

bool TileVisible(const STile& t, const SVisibleRect& r) {
  float x1 = t.x, x2 = t.x + t.width * t.xscale, y1 = t.y, y2 = t.y + t.height * t.yscale;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return x2 >= r.left && x1 <= r.right && y2 >= r.top && y1 <= r.bottom;
}

void DrawTile(const STile& t, const SVisibleRect& r) {
  CBackground* b = Background_Get(t.index);
  if (b == nullptr || !TileVisible(t, r)) return;
  b->DrawPart(float(t.left), float(t.top), float(t.width), float(t.height), t.x, t.y, t.xscale, t.yscale,
              uint32_t(t.blend), t.alpha);
}

void DrawBackgrounds(CRoom* room, const SVisibleRect& r, bool foreground) {
  for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; ++i) {
    const SRoomBackground& bg = room->backgrounds[i];
    if (!bg.visible || bg.foreground != foreground) continue;
    CBackground* b = Background_Get(bg.index);
    if (b == nullptr) continue;
    b->DrawTiled(bg.x, bg.y, bg.xscale, bg.yscale, bg.htiled, bg.vtiled, float(r.left), float(r.top),
                 float(r.right - r.left), float(r.bottom - r.top), uint32_t(bg.blend), bg.alpha);
  }
}

void Clear(uint32_t colourWord) { GR_DrawClear(colourWord); }

// Depths handed to 3D drawing: backgrounds behind every item, foregrounds in front.
constexpr float kBackgroundDepth = 12000, kForegroundDepth = -12000, kAfterForegroundDepth = -13000;
constexpr float kItemDepthCap = 11000;
// The render-state cache's sampler kinds and its filter value without interpolation.
constexpr int32_t kSamplerMagFilter = 0, kSamplerMinFilter = 1, kFilterPoint = 1;
void ItemDepth(float depth) { GR_3D_SetDepth(depth > kItemDepthCap ? kItemDepthCap : depth); }
}  // namespace

bool Room_DrawSubEventWithClear(const SVisibleRect& rect, int32_t type, int32_t subtype, bool clear) {
  g_Current = rect;
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return false;
  // Most subtypes have no handler in most games: no walk then.
  int32_t count = 0;
  ObjectLists_Get(type, subtype, &count);
  if (count == 0) return false;
  bool ran = false;
  // Back to front: the walker's lists run the other way.
  CWalk walk;
  for (CInstance* inst = room->active.last; inst != nullptr;) {
    CInstance* prev = inst->previous;
    if (Drawable(inst, walk) && Handles(inst, type, subtype)) {
      if (clear && !ran) Clear(Window_GetColour());
      ran = true;
      PerformEvent_Instance(inst, inst, type, subtype);
    }
    inst = prev;
  }
  return ran;
}

void Room_DrawSubEvent(const SVisibleRect& rect, int32_t type, int32_t subtype) {
  Room_DrawSubEventWithClear(rect, type, subtype, false);
}

namespace {
// Particle systems at this depth or below are past the end of the list.
constexpr float kParticleEnd = -1e8f;
bool ParticleLayerLeft(const CParticleLayers& layers) { return !layers.Done() && layers.Depth() > kParticleEnd; }

// The first tile drawn after the given one: tiles stand deepest first, and
// in the order they were added (ascending id) within one depth.
int32_t TileAfter(const CRoom* room, float depth, int32_t id) {
  const STile* tiles = room->Tiles();
  int32_t i = 0;
  while (i < room->TileCount() && (tiles[i].depth > depth || (tiles[i].depth == depth && tiles[i].id <= id))) ++i;
  return i;
}
}  // namespace

void Room_DrawInstancesAndTiles(const SVisibleRect& rect) {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  // A merge of three lists back to front: the walk gives the rule, not the order.
  CWalk walk;
  CInstance* inst = room->active.last;
  int32_t tile = 0;
  // The tile drawn last (-1 none yet), to find the walk's place again when a
  // Draw event adds or deletes tiles (the array moves under the index).
  int32_t lastIndex = -1, lastId = 0;
  float lastDepth = 0;
  CParticleLayers particles;
  // Tiles() each time: a Draw event may have deleted tiles (gaps) since.
  auto nextTile = [&]() {
    STile* tiles = room->Tiles();
    while (tile < room->TileCount() && !tiles[tile].visible) ++tile;
    return tile < room->TileCount() ? &tiles[tile] : nullptr;
  };
  for (;;) {
    STile* t = nextTile();
    bool layer = ParticleLayerLeft(particles);
    if (inst == nullptr && t == nullptr && !layer) break;
    // At equal depth an instance comes first, then a particle layer, then a tile.
    if (layer && (inst == nullptr || particles.Depth() > inst->depth) && (t == nullptr || particles.Depth() >= t->depth)) {
      ItemDepth(particles.Depth());
      particles.DrawNext();
    } else if (inst != nullptr && (t == nullptr || inst->depth >= t->depth)) {
      CInstance* prev = inst->previous;
      ItemDepth(inst->depth);
      if (Drawable(inst, walk)) DrawInstance(inst);
      inst = prev;
      const STile* tiles = room->Tiles();
      if (lastIndex != -1 && (lastIndex < 0 || lastIndex >= room->TileCount() || tiles[lastIndex].id != lastId)) {
        tile = TileAfter(room, lastDepth, lastId);
        // With that tile gone, its place is looked for again after each instance.
        lastIndex = tile > 0 && tiles[tile - 1].id == lastId ? tile - 1 : -2;
      }
    } else {
      ItemDepth(t->depth);
      DrawTile(*t, rect);
      lastIndex = tile;
      lastId = t->id;
      lastDepth = t->depth;
      ++tile;
    }
  }
  GraphicsFlush();
}

void Room_DrawInstancesParticles(const SVisibleRect&) {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  CWalk walk;
  CInstance* inst = room->active.last;
  bool depths = GR_3D_GetMode();
  for (CParticleLayers particles; ParticleLayerLeft(particles);) {
    if (inst != nullptr && inst->depth >= particles.Depth()) {
      CInstance* prev = inst->previous;
      if (depths) ItemDepth(inst->depth);
      if (Drawable(inst, walk)) DrawInstance(inst);
      inst = prev;
      continue;
    }
    particles.DrawNext();
  }
  while (inst != nullptr) {
    CInstance* prev = inst->previous;
    if (depths) ItemDepth(inst->depth);
    if (Drawable(inst, walk)) DrawInstance(inst);
    inst = prev;
  }
}

void Room_DrawInstancesOnly() {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  bool depths = GR_3D_GetMode();
  CWalk walk;
  for (CInstance* inst = room->active.last; inst != nullptr;) {
    CInstance* prev = inst->previous;
    if (depths) ItemDepth(inst->depth);
    if (Drawable(inst, walk)) DrawInstance(inst);
    inst = prev;
  }
}

void DrawTheRoom(const SVisibleRect& rect) {
  ProfilerScope scope(PROF_DrawTheRoom);
  g_Current = rect;
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  // 3D drawing starts on a fresh depth buffer even when the room shows no colour.
  // The clear takes the room's colour word as it is: the clear converts it for the device.
  uint32_t flags = GR_3D_GetMode() ? HCLEAR_ZBUFFER | HCLEAR_STENCIL : 0;
  if (room->showColour) flags |= HCLEAR_TARGET | HCLEAR_ZBUFFER | HCLEAR_STENCIL;
  if (flags != 0) GR_D3D_Clear(0xFF000000u | (room->colour & 0xFFFFFF), 1.0f, 0, flags);
  Room_DrawSubEvent(rect, EV_DRAW, EV_DRAW_BEGIN);
  GR_3D_SetDepth(kBackgroundDepth);
  DrawBackgrounds(room, rect, false);
  if (room->TileCount() > 0)
    Room_DrawInstancesAndTiles(rect);
  else if (room->active.count > 0 && ParticleSystem_GetMaxDepth() > -1e9f)
    Room_DrawInstancesParticles(rect);
  else if (room->active.count > 0)
    Room_DrawInstancesOnly();
  else
    Room_DrawInstancesAndTiles(rect);
  GR_3D_SetDepth(kForegroundDepth);
  DrawBackgrounds(room, rect, true);
  GR_3D_SetDepth(kAfterForegroundDepth);
  Room_DrawSubEvent(rect, EV_DRAW, EV_DRAW_END);
}

void Room_UpdateViews() {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  if (!room->viewsEnabled) {
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) Window_ClearPort(i);
    return;
  }
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    SView& v = room->views[i];
    if (!v.visible || v.object < 0) continue;
    // An instance id, or the object's family in join order (as instance_find(obj, 0) answers),
    // not the room's depth order.
    CInstance* target = Command_FindCandidate(v.object, [](CInstance*) { return true; });
    if (target == nullptr) continue;
    float px = std::floor(target->x), py = std::floor(target->y);
    float nx = v.xview, ny = v.yview;
    if (2.0f * v.hborder >= v.wview)
      nx = px - v.wview / 2;
    else if (px - v.hborder < v.xview)
      nx = px - v.hborder;
    else if (px + v.hborder > v.xview + v.wview)
      nx = px + v.hborder - v.wview;
    if (2.0f * v.vborder >= v.hview)
      ny = py - v.hview / 2;
    else if (py - v.vborder < v.yview)
      ny = py - v.vborder;
    else if (py + v.vborder > v.yview + v.hview)
      ny = py + v.vborder - v.hview;
    if (nx < 0) nx = 0;
    if (nx + v.wview > room->width) nx = room->width - v.wview;
    if (ny < 0) ny = 0;
    if (ny + v.hview > room->height) ny = room->height - v.hview;
    if (v.hspeed >= 0) nx = std::max(v.xview - v.hspeed, std::min(v.xview + v.hspeed, nx));
    if (v.vspeed >= 0) ny = std::max(v.yview - v.vspeed, std::min(v.yview + v.vspeed, ny));
    v.xview = nx;
    v.yview = ny;
  }
  float minX = 999999, minY = 999999, maxX = -999999, maxY = -999999;
  for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
    Window_ClearPort(i);
    const SView& v = room->views[i];
    if (!v.visible) continue;
    Window_SetPort(i, float(v.xport), float(v.yport), float(v.wport), float(v.hport), v.xview, v.yview, v.wview,
                   v.hview, v.angle, v.surfaceId);
    minX = std::min(minX, float(v.xport));
    minY = std::min(minY, float(v.yport));
    // Summed as floats: ports set by a game may add up past 32 bits.
    maxX = std::max(maxX, float(v.xport) + float(v.wport));
    maxY = std::max(maxY, float(v.yport) + float(v.hport));
  }
  if (maxX > minX && maxY > minY && g_AppSurface.width > 0 && g_AppSurface.height > 0) {
    g_PortScaleX = g_AppSurface.width / (maxX - minX);
    g_PortScaleY = g_AppSurface.height / (maxY - minY);
  }
}

namespace {
// cursor_sprite over everything, the GUI layer included, at the mouse's window position.
void DrawCursorSprite(int32_t bw, int32_t bh) {
  GraphicsFlush();
  CSprite* s = Sprite_Get(Run_CursorSprite);
  if (s == nullptr) return;
  SMatrix world, view, moved, identity;
  GR_D3D_GetMatrix(MATRIX_WORLD, &world.m[0][0]);
  GR_D3D_GetMatrix(MATRIX_VIEW, &view.m[0][0]);
  Matrix_Identity(&identity);
  Matrix_Identity(&moved);
  moved.m[3][0] = -float(bw) / 2;
  moved.m[3][1] = -float(bh) / 2;
  moved.m[3][2] = 16000;
  GR_D3D_SetMatrix(MATRIX_VIEW, &identity.m[0][0]);
  GR_D3D_SetMatrix(MATRIX_WORLD, &moved.m[0][0]);
  s->Draw(Run_StepCounter, float(Window_MouseGetX()), float(Window_MouseGetY()), 1, 1, 0, 0xFFFFFF, 1);
  GraphicsFlush();
  GR_D3D_SetMatrix(MATRIX_WORLD, &world.m[0][0]);
  GR_D3D_SetMatrix(MATRIX_VIEW, &view.m[0][0]);
}
}  // namespace

namespace {
// The application surface's size and the back buffer's when it last failed
// to be made; -1: it has not failed.
int32_t g_AppSurfaceFailedWidth = -1, g_AppSurfaceFailedHeight = -1;
int32_t g_AppSurfaceFailedBufferWidth = -1, g_AppSurfaceFailedBufferHeight = -1;
}  // namespace

bool Room_DrawingViews() { return g_DrawingViews; }

void DrawRoom() {
  ProfilerScope scope(PROF_DrawRoom);
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  int32_t bw = 0, bh = 0;
  BackBufferSize(&bw, &bh);
  // 1. Application surface upkeep.
  if (g_AppSurface.enabled) {
    // Enabled again: it comes back at the size it had when it was disabled.
    if (!g_InUse && g_AppSurface.rememberedWidth > 0 && g_AppSurface.rememberedHeight > 0) {
      g_AppSurface.width = g_AppSurface.rememberedWidth;
      g_AppSurface.height = g_AppSurface.rememberedHeight;
    }
    // Made at the game's own window size: full screen, it is then drawn
    // over the desktop-sized back buffer like any larger window.
    if (g_AppSurface.width <= 0 || g_AppSurface.height <= 0) {
      int32_t ww = Window_GetWindowedWidth(), wh = Window_GetWindowedHeight();
      g_AppSurface.width = ww > 0 && wh > 0 ? ww : bw;
      g_AppSurface.height = ww > 0 && wh > 0 ? wh : bh;
    }
    // A device that cannot make it (no GL) is asked again only at a new size
    // of the surface or of the back buffer (a window resize resets the device).
    bool triedThisSize = g_AppSurfaceFailedWidth == g_AppSurface.width &&
                         g_AppSurfaceFailedHeight == g_AppSurface.height && g_AppSurfaceFailedBufferWidth == bw &&
                         g_AppSurfaceFailedBufferHeight == bh;
    if (!GR_Surface_Exists(g_AppSurface.surfaceId) && !triedThisSize) {
      g_AppSurface.surfaceId = GR_Surface_Create(g_AppSurface.width, g_AppSurface.height, -1);
      if (GR_Surface_Exists(g_AppSurface.surfaceId)) {
        g_AppSurfaceFailedWidth = g_AppSurfaceFailedHeight = -1;
        DebugConsole->Output("Application Surface created: w=%d, h=%d\n", g_AppSurface.width, g_AppSurface.height);
      } else {
        g_AppSurfaceFailedWidth = g_AppSurface.width;
        g_AppSurfaceFailedHeight = g_AppSurface.height;
        g_AppSurfaceFailedBufferWidth = bw;
        g_AppSurfaceFailedBufferHeight = bh;
        DebugConsole->Output("Application Surface could not be created: w=%d, h=%d\n", g_AppSurface.width,
                             g_AppSurface.height);
      }
    }
    if (g_AppSurface.pendingResize > 0) {
      g_AppSurface.pendingResize = -1;
      GR_Surface_Resize(g_AppSurface.surfaceId, g_AppSurface.pendingWidth, g_AppSurface.pendingHeight);
      g_AppSurface.width = g_AppSurface.pendingWidth;
      g_AppSurface.height = g_AppSurface.pendingHeight;
      DebugConsole->Output("Application Surface resized: w=%d, h=%d\n", g_AppSurface.width, g_AppSurface.height);
    }
  } else {
    g_AppSurface.width = bw;
    g_AppSurface.height = bh;
    if (GR_Surface_Exists(g_AppSurface.surfaceId)) GR_Surface_Free(g_AppSurface.surfaceId, true);
    g_AppSurface.surfaceId = APPSURFACE_NOT_MADE;
    g_AppSurfaceFailedWidth = g_AppSurfaceFailedHeight = -1;  // enabling again tries afresh
  }
  g_InUse = g_AppSurface.enabled && GR_Surface_Exists(g_AppSurface.surfaceId);
  Window_SetAppSurfaceInUse(g_InUse);
  // 2-3. Whole back buffer, Pre-Draw.
  GR_SetViewport(0, 0, bw, bh);
  GR_SetView(0, 0, float(bw), float(bh), 0);
  g_PortScaleX = g_PortScaleY = 1;
  // Pre-Draw runs every frame; only the clear before it depends on the room.
  bool clearFirst = g_InUse && room->clearDisplay;
  bool preDrawRan = Room_DrawSubEventWithClear(VisibleArea(), EV_DRAW, EV_DRAW_PRE, clearFirst);
  bool clearOwed = clearFirst && !preDrawRan;
  // 4-5.
  if (g_InUse) GR_Surface_SetTarget(0, g_AppSurface.surfaceId);
  g_DrawingViews = true;
  Room_UpdateViews();
  // The mouse maps through the scale the ports are drawn with.
  Window_SetPortScale(g_PortScaleX, g_PortScaleY);
  room->SortTiles();
  // 6-7. The view passes.
  if (room->viewsEnabled) {
    if (room->clearViewBackground) Clear(Window_GetColour());
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
      const SView& v = room->views[i];
      if (!v.visible) continue;
      Run_ViewCurrent = i;
      bool toSurface = v.surfaceId != -1 && GR_Surface_Exists(v.surfaceId);
      int32_t below = GR_Surface_StackWords();
      if (toSurface) {
        GraphicsFlush();
        GR_Surface_SetTarget(0, v.surfaceId);
        GR_SetViewport(0, 0, GR_Surface_GetWidth(v.surfaceId), GR_Surface_GetHeight(v.surfaceId));
      } else {
        GR_SetViewport(int32_t(v.xport * g_PortScaleX), int32_t(v.yport * g_PortScaleY),
                       int32_t(v.wport * g_PortScaleX), int32_t(v.hport * g_PortScaleY));
      }
      GR_SetView(v.xview, v.yview, v.wview, v.hview, v.angle);
      DrawTheRoom(VisibleArea());
      // Freeing or resizing the view's surface in the pass already ended its
      // target: another reset would end the application surface's.
      if (toSurface && GR_Surface_StackWords() > below) GR_Surface_ResetTarget();
    }
    GraphicsFlush();
  } else {
    Run_ViewCurrent = 0;
    GraphicsFlush();
    GR_SetViewport(0, 0, g_InUse ? g_AppSurface.width : bw, g_InUse ? g_AppSurface.height : bh);
    GR_SetView(0, 0, float(room->width), float(room->height), 0);
    DrawTheRoom(VisibleArea());
  }
  g_DrawingViews = false;
  // 8-9.
  if (g_InUse) GR_Surface_ResetTarget();
  if (GR_Surface_StackWords() != 0) {
    Error_Show("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
    return;
  }
  // 10. Post-Draw, the application surface into the window, the GUI layer:
  // all flat, so 3D mode is off before the whole-window view is built.
  bool was3D = GR_3D_GetMode();
  // Turning 3D back on turns hidden-surface removal and perspective on: the game's own choices come back after.
  bool hidden = g_DrawSettings.hidden, perspective = g_DrawSettings.perspective;
  if (was3D) GR_3D_SetMode(false);
  float portScaleX = g_PortScaleX, portScaleY = g_PortScaleY;
  g_PortScaleX = g_PortScaleY = 1;
  GR_SetViewport(0, 0, bw, bh);
  GR_SetView(0, 0, float(bw), float(bh), 0);
  g_WholeView = SWholeView{true, g_View.matrices[MATRIX_VIEW], g_View.matrices[MATRIX_PROJECTION],
                           g_View.matrices[MATRIX_WORLD], 0, 0, bw, bh};
  // The owed clear shows only where the application surface, drawn over the
  // whole Post-Draw, does not reach: the letterbox bars.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  bool covered = g_AppSurface.drawEnabled && g_InUse && left <= 0 && top <= 0 && right >= bw && bottom >= bh;
  if (clearOwed && !covered) Clear(Window_GetColour());
  Room_DrawSubEvent(VisibleArea(), EV_DRAW, EV_DRAW_POST);
  g_PortScaleX = portScaleX;
  g_PortScaleY = portScaleY;
  if (g_AppSurface.drawEnabled && g_InUse)
    Room_DrawApplicationSurface(g_AppSurface.surfaceId, 0, 0, float(bw), float(bh), g_Graphics.keepAspect, true);
  // The GUI layer is in front of everything.
  GR_3D_SetDepth(0);
  g_GUIDrawing = true;
  GUI_SetProjection();
  Room_DrawSubEvent(g_GUIRect, EV_DRAW, EV_GUI_BEGIN);
  Room_DrawSubEvent(g_GUIRect, EV_DRAW, EV_GUI);
  Room_DrawSubEvent(g_GUIRect, EV_DRAW, EV_GUI_END);
  g_GUIDrawing = false;
  DrawCursorSprite(bw, bh);
  if (was3D) {
    GR_3D_SetMode(true);
    GR_3D_SetPerspective(perspective);
    GR_3D_SetHidden(hidden);
  }
  Run_ViewCurrent = 0;
}

namespace {
bool SameMatrix(const SMatrix& a, const SMatrix& b) { return memcmp(&a, &b, sizeof a) == 0; }

// Whether the states the surface would be drawn with pass its texels through
// unchanged to the window: the states switched off around it, full colour
// writes, no shader, no surface bound, and the frame's whole-window view.
bool PlainCopyLandsLikeTheDraw() {
  SMatrix identity;
  Matrix_Identity(&identity);
  const SWholeView& v = g_WholeView;
  bool view = v.set && SameMatrix(g_View.matrices[MATRIX_VIEW], v.view) &&
              SameMatrix(g_View.matrices[MATRIX_PROJECTION], v.projection) &&
              SameMatrix(g_View.matrices[MATRIX_WORLD], identity) && g_View.viewportX == v.x &&
              g_View.viewportY == v.y && g_View.viewportWidth == v.w && g_View.viewportHeight == v.h;
  bool targets = true;
  for (int32_t i = 0; i < 4; ++i) targets = targets && GR_D3D_BoundTargetTexture(i) == nullptr;
  return view && targets && g_ShaderState.selected == nullptr && g_ShaderState.applied == nullptr &&
         (g_RenderStateCache.GetRenderState(RS_COLORWRITEENABLE) & 15) == 15;
}
}  // namespace

void Room_DrawApplicationSurface(int32_t surface, float x, float y, float w, float h, bool keepAspect, bool setStates) {
  GraphicsFlush();
  if (GR_Surface_GetTexture(g_AppSurface.surfaceId) < 0) return;
  float sw = float(GR_Surface_GetWidth(surface)), sh = float(GR_Surface_GetHeight(surface));
  if (sw <= 0 || sh <= 0) return;
  if (setStates) {
    g_RenderStateCache.Save();
    for (int32_t id : {RS_CULLMODE, RS_ZENABLE, RS_LIGHTING, RS_FOGENABLE, RS_ALPHABLENDENABLE, RS_ALPHATESTENABLE,
                       RS_STENCILENABLE})
      g_RenderStateCache.SetRenderState(id, 0);
  }
  if (keepAspect) {
    float aspect = sw / sh, fitted = w / aspect;
    if (h > fitted) {
      float boxed = (sh / sw) * w;
      y += (h - boxed) / 2;
      h = boxed;
    } else if (fitted > h) {
      float boxed = h * aspect;
      x += (w - boxed) / 2;
      w = boxed;
    }
  }
  // Drawn one texel to one pixel, filtering would give the texels back: the
  // cheaper point sampling gives them too, and with nothing between the
  // texels and the pixels (no shader, blending or masks, the whole-window
  // view) a plain copy gives them cheaper still.
  bool copied = false;
  if (setStates && w == sw && h == sh && x == std::floor(x) && y == std::floor(y)) {
    g_RenderStateCache.SetSamplerState(0, kSamplerMagFilter, kFilterPoint);
    g_RenderStateCache.SetSamplerState(0, kSamplerMinFilter, kFilterPoint);
    if (PlainCopyLandsLikeTheDraw())
      copied = GR_D3D_CopyToBoundTarget(GR_Texture_Get(GR_Surface_GetTexture(surface)), int32_t(sw), int32_t(sh),
                                        int32_t(x), int32_t(y));
  }
  if (!copied) GR_Surface_DrawStretched(surface, x, y, w, h, 0xFFFFFF, 1);
  GraphicsFlush();
  if (setStates) {
    g_RenderStateCache.Restore();
    g_RenderStateCache.ApplyAll();
  }
}

void GUI_SetProjection() {
  int32_t bw = 0, bh = 0;
  BackBufferSize(&bw, &bh);
  GraphicsFlush();
  GR_SetViewport(0, 0, bw, bh);
  SMatrix projection;
  Matrix_BuildOrtho(&projection, float(bw), -float(bh), 1.0f, 32000.0f);
  GR_D3D_SetMatrix(MATRIX_PROJECTION, &projection.m[0][0]);
  GUI_ApplyTransform();
}

void GUI_GetTransform(SMatrix* view, SMatrix* inverse) {
  int32_t left = 0, top = 0, right = 0, bottom = 0, bw = 0, bh = 0;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  BackBufferSize(&bw, &bh);
  float sx = 1, sy = 1, tx, ty;
  if (g_GUILayer.maximise) {
    sx = g_GUILayer.xScale;
    sy = g_GUILayer.yScale;
    tx = -float(bw / 2);
    ty = -float(bh / 2);
    if (g_GUILayer.xOffset != GUI_NO_OFFSET) tx += g_GUILayer.xOffset;
    if (g_GUILayer.yOffset != GUI_NO_OFFSET) ty += g_GUILayer.yOffset;
  } else {
    int32_t dw = right - left, dh = bottom - top;
    if (g_GUILayer.width > 0) sx = float(dw) / float(g_GUILayer.width);
    if (g_GUILayer.height > 0) sy = float(dh) / float(g_GUILayer.height);
    tx = -float(dw / 2);
    ty = -float(dh / 2);
  }
  // A zero scale would leave nothing to invert.
  if (sx == 0) sx = 1;
  if (sy == 0) sy = 1;
  Matrix_Identity(view);
  view->m[0][0] = sx;
  view->m[1][1] = sy;
  view->m[3][0] = tx;
  view->m[3][1] = ty;
  view->m[3][2] = 1;
  Matrix_Identity(inverse);
  inverse->m[0][0] = 1 / sx;
  inverse->m[1][1] = 1 / sy;
  inverse->m[3][0] = -tx / sx;
  inverse->m[3][1] = -ty / sy;
  inverse->m[3][2] = -1;
}

void GUI_ApplyTransform() {
  SMatrix view, inverse;
  GUI_GetTransform(&view, &inverse);
  GR_D3D_SetMatrix(MATRIX_VIEW, &view.m[0][0]);
  int32_t bw = 0, bh = 0;
  BackBufferSize(&bw, &bh);
  float sx = view.m[0][0], sy = view.m[1][1], tx = view.m[3][0], ty = view.m[3][1];
  float hw = float(bw) / 2, hh = float(bh) / 2;
  g_GUIRect.left = int32_t(std::floor((-hw - tx) / sx));
  g_GUIRect.right = int32_t(std::ceil((hw - tx) / sx));
  g_GUIRect.top = int32_t(std::floor((-hh - ty) / sy));
  g_GUIRect.bottom = int32_t(std::ceil((hh - ty) / sy));
  g_View.visibleLeft = g_GUIRect.left;
  g_View.visibleTop = g_GUIRect.top;
  g_View.visibleRight = g_GUIRect.right;
  g_View.visibleBottom = g_GUIRect.bottom;
}

SVisibleRect GUI_GetVisibleRect() { return g_GUIRect; }

void GUI_WindowToGui(int32_t x, int32_t y, int32_t* gx, int32_t* gy) {
  SMatrix view, inverse;
  GUI_GetTransform(&view, &inverse);
  int32_t bw = 0, bh = 0;
  BackBufferSize(&bw, &bh);
  // Window pixels to the view space of the GUI projection, then back through the view.
  float vx = float(x) - float(bw) / 2, vy = float(y) - float(bh) / 2;
  *gx = int32_t(std::floor(vx * inverse.m[0][0] + inverse.m[3][0]));
  *gy = int32_t(std::floor(vy * inverse.m[1][1] + inverse.m[3][1]));
}

void GUI_GuiToWindow(float gx, float gy, float* x, float* y) {
  SMatrix view, inverse;
  GUI_GetTransform(&view, &inverse);
  int32_t bw = 0, bh = 0;
  BackBufferSize(&bw, &bh);
  *x = gx * view.m[0][0] + view.m[3][0] + float(bw) / 2;
  *y = gy * view.m[1][1] + view.m[3][1] + float(bh) / 2;
}

void Room_SetWindowSize() {
  CRoom* room = Run_CurrentRoom;
  if (room == nullptr) return;
  int64_t w = room->width, h = room->height;
  if (room->viewsEnabled) {
    w = h = 8;
    // In 64 bits: ports set by a game may add up past 32 bits.
    for (const SView& v : room->views) {
      if (!v.visible) continue;
      w = std::max(w, int64_t(v.xport) + v.wport);
      h = std::max(h, int64_t(v.yport) + v.hport);
    }
  }
  w = std::min<int64_t>(w, GR_GetScreenWidth());
  h = std::min<int64_t>(h, GR_GetScreenHeight());
  if (w == Window_GetWindowedWidth() && h == Window_GetWindowedHeight()) return;
  // The window itself takes the size: drawing at a smaller size would leave
  // the rest of the window unpainted. Unlike window_set_size this resets no
  // device, so the game's surfaces stay.
  Window_SetSizeWithoutReset(int32_t(w), int32_t(h));
}
