// Input state. The platform layer writes the live copy between frames; the
// start of every step copies it into the step copy that scripts read, so one
// step sees one state and "pressed"/"released" hold for exactly one step.
// Every step's input can be recorded to a file (one 3034-byte record per
// step) and played back in place of the devices.
#pragma once
#include <cstdint>

class IniFile;
class IBuffer;
class CBufferReader;

const int kIOMouseDevices = 10;
const int kIOStringMax = 1024;
const int kIORecordSize = 3034;
const int kIOVirtualButtons = 128;
const int kIOPointers = 128;

struct SInputState {
  uint8_t keyDown[256], keyPressed[256], keyReleased[256];
  int32_t lastKey, key;
  uint16_t lastChar;
  uint16_t keyboardString[kIOStringMax + 1];
  int32_t keyboardStringLength;
  int32_t mouseButton[kIOMouseDevices], mouseLastButton[kIOMouseDevices];
  uint8_t mouseDown[kIOMouseDevices * 3], mousePressed[kIOMouseDevices * 3], mouseReleased[kIOMouseDevices * 3];
  uint8_t wheelUp[kIOMouseDevices], wheelDown[kIOMouseDevices];
  int32_t cursorX, cursorY;  // on the screen
  int32_t mouseX, mouseY;    // in the window
};

// One pointer or touch record: a negative status is a press not yet consumed.
struct SPointerRecord {
  int32_t status;
  int32_t x, y;
  int32_t spare[2];
};

struct SVirtualButton {
  uint16_t flags;  // bit 0 in use, bit 1 shown, bit 2 read from options.ini
  uint16_t index;
  int32_t x, y, right, bottom, w, h, u, v, key, button;
};

// The live copy (written by the platform layer) and the step pointer state.
SInputState* IO_Live();
SPointerRecord* IO_StepPointers();
// Live writers used by the platform layer's event translation.
void IO_LiveKeyDown(int32_t key);
void IO_LiveKeyUp(int32_t key);
void IO_LiveMouseDown(int32_t button, int32_t device);
void IO_LiveMouseUp(int32_t button, int32_t device);

// The window procedure's handlers (keys after the key map; keys above 255
// are dropped). A repeated key-down never sets pressed again; a key or a
// button pressed and released between two steps reaches the step as both.
void IO_OnKeyDown(int32_t key, bool repeat);
void IO_OnKeyUp(int32_t key);
void IO_OnChar(uint16_t character);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnWheelUp();
void IO_OnWheelDown();
void IO_SetLiveMousePosition(int32_t x, int32_t y);
// Counts every press of a button of device 0 the window has taken: a wait
// that compares it sees a press released again before it looked.
uint32_t IO_LiveMousePresses();
// The live pointer records the window writes; the frame loop copies them
// into the step records at the top of every frame.
SPointerRecord* IO_LivePointers();
void IO_CopyLivePointers();

bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
void IO_ClearKey(int32_t key);
void IO_ClearKeys();
int32_t IO_GetLastKey();
int32_t IO_GetKey();
int32_t IO_GetLastChar();
void IO_SetLastKey(int32_t k);
void IO_SetKey(int32_t k);
void IO_SetLastChar(int32_t c);
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
int32_t IO_GetMouseButton(int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);
bool IO_MouseDown(int32_t button, int32_t device);
bool IO_MousePressed(int32_t button, int32_t device);
bool IO_MouseReleased(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
void IO_ClearMouseButton(int32_t button, int32_t device);
int32_t IO_MapKey(int32_t k);
void IO_SetKeyMap(int32_t k, int32_t to);
int32_t IO_GetStepCounter();
void IO_GetMousePosition(int32_t* x, int32_t* y);

// The raw window position of pointer device 0 to 9 (false outside). Device 0
// is the mouse; the others are touch points, which this desktop has none of.
bool IO_GetDeviceMousePosition(int32_t device, int32_t* x, int32_t* y);

SVirtualButton* IO_AllocVirtualButton();
// A key or button the record holds is released in the next step.
void IO_FreeVirtualButton(int32_t n);
// At a room's end: every record but those of options.ini, which no game code
// could add again.
void IO_ClearVirtualButtons();
SVirtualButton* IO_GetVirtualButton(int32_t n);
// Sets the rectangle; right and bottom wrap through 32 bits as unsigned sums
// do, for any values a script or options.ini gives.
void IO_SetVirtualButtonRect(SVirtualButton* b, int32_t x, int32_t y, int32_t w, int32_t h);
bool IO_ReturnTrue();

// The record or playback file named on the command line ("-record" or
// "-playback"); acted on by IO_Init. A null name asks for neither.
void IO_SetRecordFile(const char* name, bool playback);
bool IO_IsRecording();
bool IO_IsPlayingBack();

// Maps a window position to GUI coordinates for the virtual buttons; the
// display installs it. Without one, window and GUI coordinates agree.
typedef void (*IOGuiTransform)(int32_t x, int32_t y, int32_t* gx, int32_t* gy);
void IO_SetGuiTransform(IOGuiTransform transform);
// Its inverse, a GUI position to window pixels, for drawing the virtual
// buttons where they are hit; the display installs it too.
typedef void (*IOGuiToWindow)(float gx, float gy, float* x, float* y);
void IO_SetGuiToWindow(IOGuiToWindow transform);

void IO_Init();
void IO_StartStep();
void IO_Snapshot();
// Re-arms the once-per-process copy of the step state into the live state
// that the first snapshot makes (tests).
void IO_SetFirstSnapshot(bool first);
void IO_HitVirtualButtons();
// Draws the shown virtual buttons as white rectangles over the frame, from
// GUI coordinates to window pixels through the GUI transform.
void IO_DrawVirtualButtons();
void IO_Clear();
void IO_End();
void IO_ReadVirtualButtons(const IniFile* ini);

// The saved-game input block: tag 851, the record count, then every virtual
// button record. Loading is all or nothing: a wrong tag or a cut block
// changes nothing and answers false.
void IO_SaveState(IBuffer* buffer);
bool IO_LoadState(IBuffer* buffer);
// The block read into kIOVirtualButtons records (records beyond them are
// dropped), then put in place: a saved game is applied only once all of it
// has been read. Applying does nothing before IO_Init made the table.
bool IO_ReadState(CBufferReader& reader, SVirtualButton* out);
void IO_ApplyState(const SVirtualButton* saved);

// One step's record, field by field, little-endian.
void IO_EncodeFrame(const SInputState& s, uint8_t* out);
void IO_DecodeFrame(const uint8_t* in, SInputState* s);
