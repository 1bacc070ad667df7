// Drawing one frame of the current room: the application surface, the views
// that follow instances, the draw events in their fixed order, backgrounds,
// instances and tiles merged by depth, foregrounds and the GUI layer.
#pragma once
#include <cstdint>

struct SVisibleRect {
  int32_t left, top, right, bottom;
};

// The frame's draw stage (the game step's DrawRoom hook).
void DrawRoom();
// One view pass over the visible rectangle.
void DrawTheRoom(const SVisibleRect& rect);
void Room_DrawSubEvent(const SVisibleRect& rect, int32_t type, int32_t subtype);
bool Room_DrawSubEventWithClear(const SVisibleRect& rect, int32_t type, int32_t subtype, bool clear);
// Items of a pass merged by depth from the back: instances, tiles and the
// automatically drawn particle systems; without tiles; instances alone.
void Room_DrawInstancesAndTiles(const SVisibleRect& rect);
void Room_DrawInstancesParticles(const SVisibleRect& rect);
void Room_DrawInstancesOnly();
void Room_UpdateViews();

// The application surface switches (application_surface_enable and
// application_surface_draw_enable).
void AppSurface_SetEnabled(bool on);
bool AppSurface_IsEnabled();
void AppSurface_SetDrawEnabled(bool on);
