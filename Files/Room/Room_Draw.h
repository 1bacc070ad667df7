// Drawing one frame of the current room: the application surface, the views
// that follow instances, the draw events in their fixed order, backgrounds,
// instances and tiles merged by depth, foregrounds and the GUI layer.
#pragma once
#include <cstdint>

struct SMatrix;

struct SVisibleRect {
  int32_t left, top, right, bottom;
};

// The frame's draw stage (the game step's DrawRoom hook).
void DrawRoom();
// Whether the room's view passes are drawing now (the Draw Begin, Draw and
// Draw End events): the current view and viewport then map the room.
bool Room_DrawingViews();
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

// Draws a surface into (x, y, w, h) of the current target; with keepAspect
// the image keeps its shape, letterboxed or pillarboxed and centred. With
// setStates, depth, culling, lighting, fog, blending, alpha test and stencil
// are off for the draw and every render state is applied again after it.
void Room_DrawApplicationSurface(int32_t surface, float x, float y, float w, float h, bool keepAspect, bool setStates);

// The GUI layer: the whole back buffer with an orthographic projection, and a
// view that maps GUI coordinates into the drawn part of the window.
void GUI_SetProjection();
void GUI_GetTransform(SMatrix* view, SMatrix* inverse);
// Sets the GUI view matrix and the GUI's visible rectangle from the transform.
void GUI_ApplyTransform();
SVisibleRect GUI_GetVisibleRect();
// A window position in GUI coordinates (the virtual buttons' hit test).
void GUI_WindowToGui(int32_t x, int32_t y, int32_t* gx, int32_t* gy);
// A GUI position in window pixels, the inverse (where the virtual buttons are drawn).
void GUI_GuiToWindow(float gx, float gy, float* x, float* y);

// Sizes the drawing to the current room: the extent of its visible view
// ports, or the room itself without views, capped at the screen.
void Room_SetWindowSize();
