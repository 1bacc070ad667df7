/*
 * Keeps input in two states: host events change g_live as they arrive, and IO_StartStep folds it
 * into g_step, which the query functions read, so events cannot change a step midway. The gamepad
 * poll and the virtual button test follow, the latter turning pointer presses inside rectangles
 * into key or mouse edges in g_step. The finished state can be recorded as a fixed-size frame, or
 * a recorded frame read in place of live input. IO_Init must come before events, since it fills
 * the key map, and IO_CopyLivePointers must run between steps for a held pointer to keep counting.
 */
#include "Files/IO/IO_Main.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Files/Base/Bytes.h"
#include "Files/Base/IniFile.h"
#include "Files/Buffer/Buffer_Reader.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Overlay.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/IO/IO_Gamepad.h"
#include "Files/IO/IO_KeyCodes.h"
#include "Files/Window/Window_Main.h"
#include "Host/Host_Window.h"
#include "Platform/MemoryManager.h"

namespace {
// What the current step sees. Its down flags are overwritten from g_live at each snapshot, so a
// change meant to last has to reach both states.
SInputState g_step;
SInputState g_live;
bool g_firstSnapshot = true;  // once per process
SPointerRecord g_stepPointers[kIOPointers];
SPointerRecord g_livePointers[kIOPointers];
// A left press not yet copied into a step, and a release that came before that
// copy: the release then waits for it, so a tap on a virtual button is seen.
bool g_pressUncopied = false;
// Set only while g_pressUncopied is true; IO_CopyLivePointers clears the two together.
bool g_releaseAfterCopy = false;
// All zero until IO_Init writes the identity map, so before that each key from 0 to 255 maps to 0.
int32_t g_keyMap[256];
int32_t g_stepCounter = 0;
// Counts device 0 presses of any button. No step or clear resets it, so a caller compares two
// readings to learn whether a press came in between.
uint32_t g_liveMousePresses = 0;

char* g_recordName = nullptr;
bool g_wantPlayback = false;
FILE* g_recordFile = nullptr;
bool g_recording = false;
bool g_playback = false;

// Null before MakeButtonTable and after IO_End. In a record's flags, bit 1 means in use, bit 2
// drawn and bit 4 read from options.ini.
SVirtualButton* g_buttons = nullptr;
char* g_buttonTexture = nullptr;
// Which records a press lay inside in the previous step, one per record.
bool g_hitBefore[kIOVirtualButtons];
// Keys and device-0 buttons whose record went while a press held it: the
// next step releases them.
uint8_t g_owedKeyRelease[256];
// Indexed by button - 1, unlike the mouse arrays of SInputState, which go through MouseIndex.
uint8_t g_owedButtonRelease[3];
constexpr uint16_t kFromOptions = 4;
IOGuiTransform g_guiTransform = nullptr;

static_assert(sizeof(SPointerRecord) * kIOPointers == 2560, "the pointer state is 2560 bytes");
IOGuiToWindow g_guiToWindow = nullptr;

bool ValidButton(int32_t button, int32_t device) {
  return button >= 1 && button <= 3 && device >= 0 && device < kIOMouseDevices;
}
// Three entries per device, buttons counted from 1: button 2 on device 1 gives 1 * 3 + 2 - 1 = 4.
// Check with ValidButton first, as nothing here guards the range.
int MouseIndex(int32_t button, int32_t device) { return device * 3 + button - 1; }

// Clears the edges and wheel flags, which last one step, and leaves the down flags alone. It runs
// on g_step before a step is filled and on g_live once the snapshot has taken them.
void ClearOneShots(SInputState& s) {
  memset(s.keyPressed, 0, sizeof(s.keyPressed));
  memset(s.keyReleased, 0, sizeof(s.keyReleased));
  memset(s.mousePressed, 0, sizeof(s.mousePressed));
  memset(s.mouseReleased, 0, sizeof(s.mouseReleased));
  memset(s.wheelUp, 0, sizeof(s.wheelUp));
  memset(s.wheelDown, 0, sizeof(s.wheelDown));
}

// The mouse position, the desktop position and the current button of devices other than 0 keep
// their values.
void ClearState(SInputState& s) {
  memset(s.keyboardString, 0, sizeof(s.keyboardString));
  s.keyboardStringLength = 0;
  memset(s.keyDown, 0, sizeof(s.keyDown));
  ClearOneShots(s);
  s.lastKey = s.key = 0;
  s.lastChar = 0;
  s.mouseButton[0] = s.mouseLastButton[0] = 0;
  memset(s.mouseDown, 0, sizeof(s.mouseDown));
}

// Stops at kIOStringMax units even without a terminator, so a string from a damaged frame cannot
// run the count past the array.
int32_t StringLength(const uint16_t* s) {
  int32_t n = 0;
  while (n < kIOStringMax && s[n]) ++n;
  return n;
}

// Little-endian field writers and readers over one record.
struct Out {
  // Moves forward with each write and has no end check; the caller's buffer must hold the whole
  // frame.
  uint8_t* p;
  void U8s(const uint8_t* v, int n) { memcpy(p, v, n), p += n; }
  void I32(int32_t v) {
    // Lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) *p++ = uint8_t(uint32_t(v) >> (8 * i));
  }
  void U16(uint16_t v) { *p++ = uint8_t(v), *p++ = uint8_t(v >> 8); }
};
struct In {
  const uint8_t* p;
  void U8s(uint8_t* v, int n) { memcpy(v, p, n), p += n; }
  int32_t I32() {
    uint32_t v = Bytes_ReadU32(p);
    p += 4;
    return static_cast<int32_t>(v);
  }
  uint16_t U16() {
    uint16_t v = uint16_t(p[0] | p[1] << 8);
    p += 2;
    return v;
  }
};

void ReadFrame() {
  if (!g_recordFile) return;
  uint8_t frame[kIORecordSize];
  // A short read, as at the end of the file, leaves g_step undecoded: IO_StartStep has already
  // cleared its edges, while keys that were down stay down.
  if (fread(frame, 1, sizeof(frame), g_recordFile) != sizeof(frame)) return;
  IO_DecodeFrame(frame, &g_step);
}

void WriteFrame() {
  if (!g_recordFile) return;
  uint8_t frame[kIORecordSize];
  IO_EncodeFrame(g_step, frame);
  fwrite(frame, 1, sizeof(frame), g_recordFile);
  // Flushed at each step, so the frames written so far do not wait in the stream for the file to
  // be closed.
  fflush(g_recordFile);
}

// The button table exists from whichever comes first, the options.ini read
// of the game's load or IO_Init, until IO_End at the end of the pass.
void MakeButtonTable() {
  // Must not rebuild an existing table, or IO_Init would wipe the buttons already read from
  // options.ini.
  if (g_buttons) return;
  g_buttons = static_cast<SVirtualButton*>(MEM_ALLOC(sizeof(SVirtualButton) * kIOVirtualButtons));
  for (int i = 0; i < kIOVirtualButtons; ++i) {
    memset(&g_buttons[i], 0, sizeof(SVirtualButton));
    g_buttons[i].index = static_cast<uint16_t>(i);
  }
}

void CloseRecordFile() {
  if (g_recordFile) fclose(g_recordFile);
  g_recordFile = nullptr;
  // With both flags down IO_StartStep returns to live input, so this also ends a playback or
  // recording cleanly.
  g_recording = g_playback = false;
}

// Decodes UTF-8 into 16-bit units; a character beyond the basic plane takes two.
int32_t DecodeUtf8(const char* text, uint16_t* out, int32_t max) {
  // Read as unsigned bytes; with a signed char the comparisons against 0x80 and above would fail.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  int32_t n = 0;
  while (*p && n < max) {
    uint32_t c = *p++;
    int more = 0;
    // The lead byte keeps its payload bits and sets how many continuation bytes must follow. For
    // C3 A9, c becomes 3 with one more to come, and the loop below makes 3 << 6 | 0x29 = 0xE9.
    if (c >= 0xF0 && c < 0xF5) c &= 0x07, more = 3;
    else if (c >= 0xE0 && c < 0xF0) c &= 0x0F, more = 2;
    else if (c >= 0xC0 && c < 0xE0) c &= 0x1F, more = 1;
    else if (c >= 0x80) c = 0xFFFD;
    // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
    // text stops here and does not read beyond it.
    for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = c << 6 | (*p++ & 0x3F);
    // A sequence that ended early or a value above the Unicode range becomes the replacement
    // character U+FFFD.
    if (more > 0 || c > 0x10FFFF) c = 0xFFFD;
    if (c >= 0x10000 && n + 1 >= max) break;  // no room for both halves
    while (c == 0xFFFD && (*p & 0xC0) == 0x80) ++p;
    if (c >= 0x10000) {
      // Beyond the basic plane: two units, as typing stores it.
      c -= 0x10000;
      // U+1F600 less 0x10000 is 0xF600: the top ten bits give 0xD83D here, the low ten give 0xDE00
      // for the common store below.
      out[n++] = static_cast<uint16_t>(0xD800 + (c >> 10));
      c = 0xDC00 + (c & 0x3FF);
    }
    out[n++] = static_cast<uint16_t>(c);
  }
  // No terminator is written; the caller clears the buffer beforehand and keeps one unit beyond
  // max.
  return n;
}
}  // namespace

SInputState* IO_Live() { return &g_live; }
SPointerRecord* IO_StepPointers() { return g_stepPointers; }

void IO_LiveKeyDown(int32_t key) {
  // Mapping comes before the range check because a key may be mapped to a number outside 0..255,
  // which drops it.
  key = IO_MapKey(key);
  if (key < 0 || key > 255) return;
  // Only a change from up to down makes a press, so calling this again for a held key adds no
  // second edge.
  if (!g_live.keyDown[key]) g_live.keyPressed[key] = 1;
  g_live.keyDown[key] = 1;
  g_live.lastKey = key;
  g_live.key = key;
}

void IO_LiveKeyUp(int32_t key) {
  key = IO_MapKey(key);
  if (key < 0 || key > 255) return;
  // Releases only a key that is down, unlike IO_OnKeyUp, which records the release in any case.
  if (g_live.keyDown[key]) g_live.keyReleased[key] = 1;
  g_live.keyDown[key] = 0;
  if (g_live.key == key) g_live.key = 0;
}

void IO_LiveMouseDown(int32_t button, int32_t device) {
  if (!ValidButton(button, device)) return;
  int i = MouseIndex(button, device);
  if (!g_live.mouseDown[i]) g_live.mousePressed[i] = 1;
  g_live.mouseDown[i] = 1;
  // Unlike IO_OnMouseDown this leaves the pointer records alone, so such a press does not hit
  // virtual buttons.
  if (device == 0) ++g_liveMousePresses;
  g_live.mouseButton[device] = button;
  g_live.mouseLastButton[device] = button;
}

void IO_LiveMouseUp(int32_t button, int32_t device) {
  if (!ValidButton(button, device)) return;
  int i = MouseIndex(button, device);
  if (g_live.mouseDown[i]) g_live.mouseReleased[i] = 1;
  g_live.mouseDown[i] = 0;
  if (g_live.mouseButton[device] == button) g_live.mouseButton[device] = 0;
}

SPointerRecord* IO_LivePointers() { return g_livePointers; }
void IO_CopyLivePointers() {
  // The copy has to come before the delayed release. For a tap down and up since the last copy,
  // this copy still carries the pressed status; clearing the live one afterwards makes the next
  // copy show the release.
  memcpy(g_stepPointers, g_livePointers, sizeof(g_stepPointers));
  g_pressUncopied = false;
  if (g_releaseAfterCopy) g_livePointers[0].status = 0;
  g_releaseAfterCopy = false;
}

void IO_OnKeyDown(int32_t key, bool repeat) {
  key = IO_MapKey(key);
  if (key < 0 || key > 255) return;
  g_live.lastKey = key;
  g_live.key = key;
  // Tested before keyDown is set, or no press would register. A repeat event for a key not marked
  // down, as after IO_ClearKey, marks it down again without a new press.
  if (!g_live.keyDown[key] && !repeat) g_live.keyPressed[key] = 1;
  g_live.keyDown[key] = 1;
}

void IO_OnKeyUp(int32_t key) {
  key = IO_MapKey(key);
  if (key < 0 || key > 255) return;
  if (g_live.key == key) g_live.key = 0;
  g_live.keyDown[key] = 0;
  // The press flag is left standing, so a key tapped between two steps reaches the step as both
  // pressed and released, though no longer down.
  g_live.keyReleased[key] = 1;
}

void IO_OnChar(uint16_t c) {
  SInputState& s = g_live;
  s.lastChar = c;
  int32_t& n = s.keyboardStringLength;
  // The stored length is recounted when it is out of range, since it is used as an index below.
  if (n < 0 || n > kIOStringMax) n = StringLength(s.keyboardString);
  // Stops one unit early so the character and its terminator both fit. This runs before the
  // character is looked at, so a backspace at the limit first shrinks the string to one unit, then
  // removes that one.
  if (n >= kIOStringMax - 1) {
    // The string starts again from its last character.
    uint16_t last = n > 0 ? s.keyboardString[n - 1] : 0;
    memset(s.keyboardString, 0, sizeof(s.keyboardString));
    s.keyboardString[0] = last;
    n = 1;
  }
  if (c == 8) {
    // Takes one 16-bit unit, so it can split a surrogate pair; IO_GetKeyboardString copes with the
    // half left over.
    if (n > 0) s.keyboardString[--n] = 0;
  } else if (c >= 32) {
    s.keyboardString[n++] = c;
    s.keyboardString[n] = 0;
  } else {
    // Other control characters change lastChar but add nothing to the string.
    s.keyboardString[n] = 0;
  }
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y) {
  if (!ValidButton(button, 0)) return;
  int i = MouseIndex(button, 0);
  g_live.mouseLastButton[0] = button;
  g_live.mouseButton[0] = button;
  if (!g_live.mouseDown[i]) g_live.mousePressed[i] = 1;
  g_live.mouseDown[i] = 1;
  ++g_liveMousePresses;
  if (button == 1) {
    // The top bit makes the status negative, which is what IO_HitVirtualButtons takes as pressed.
    // Only button 1 feeds the pointer records.
    g_livePointers[0] = SPointerRecord{int32_t(0x80000003u), x, y, {0, 0}};
    g_pressUncopied = true;
    // A new press cancels a release still waiting from an earlier tap; otherwise the next copy
    // would lift the pointer while the button is held.
    g_releaseAfterCopy = false;
  }
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y) {
  if (!ValidButton(button, 0)) return;
  int i = MouseIndex(button, 0);
  g_live.mouseButton[0] = 0;
  g_live.mouseDown[i] = 0;
  // A press stays seen: a quick click or a touchpad tap, down and up between
  // two steps, reaches the step as pressed and released, as a key does.
  g_live.mouseReleased[i] = 1;
  if (button == 1) {
    // A tap quicker than one frame: its press reaches the next step first.
    if (g_pressUncopied) g_releaseAfterCopy = true;
    else g_livePointers[0] = SPointerRecord{0, x, y, {0, 0}};
  }
}

uint32_t IO_LiveMousePresses() { return g_liveMousePresses; }

void IO_OnWheelUp() { g_live.wheelUp[0] = 1; }
void IO_OnWheelDown() { g_live.wheelDown[0] = 1; }
void IO_SetLiveMousePosition(int32_t x, int32_t y) {
  g_live.mouseX = x;
  g_live.mouseY = y;
}

bool IO_KeyDown(int32_t key) { return key >= 0 && key <= 255 && g_step.keyDown[key]; }
bool IO_KeyPressed(int32_t key) { return key >= 0 && key <= 255 && g_step.keyPressed[key]; }
bool IO_KeyReleased(int32_t key) { return key >= 0 && key <= 255 && g_step.keyReleased[key]; }

void IO_ClearKey(int32_t key) {
  if (key < 0 || key > 255) return;
  // Cleared in both states: with only g_step cleared, the next snapshot would bring a held key
  // back from g_live.
  for (SInputState* s : {&g_step, &g_live}) s->keyDown[key] = s->keyPressed[key] = s->keyReleased[key] = 0;
}

void IO_ClearKeys() {
  for (SInputState* s : {&g_step, &g_live}) {
    memset(s->keyDown, 0, sizeof(s->keyDown));
    memset(s->keyPressed, 0, sizeof(s->keyPressed));
    memset(s->keyReleased, 0, sizeof(s->keyReleased));
    s->lastKey = s->key = 0;
    s->lastChar = 0;
  }
}

int32_t IO_GetLastKey() { return g_step.lastKey; }
int32_t IO_GetKey() { return g_step.key; }
int32_t IO_GetLastChar() { return g_step.lastChar; }

void IO_SetLastKey(int32_t k) {
  g_step.lastKey = g_live.lastKey = k;
  // The live current key is dropped too, so after the next snapshot IO_GetKey gives 0 unless
  // another key event comes first.
  g_live.key = 0;
}

void IO_SetKey(int32_t k) {
  // Changes the step state only; apart from the first snapshot, which carries a nonzero key into
  // g_live, the next one replaces it with the live key.
  if (k < 256) g_step.key = k;
}

void IO_SetLastChar(int32_t c) { g_step.lastChar = g_live.lastChar = static_cast<uint16_t>(c); }

const char* IO_GetKeyboardString() {
  // One static buffer, overwritten by the next call, so a caller that keeps the text must copy it.
  // Three bytes per unit suffice: a lone unit needs at most three, and a surrogate pair takes four
  // bytes for two units.
  static char text[kIOStringMax * 3 + 1];
  char* o = text;
  const uint16_t* k = g_step.keyboardString;
  for (int32_t i = 0; i < kIOStringMax && k[i]; ++i) {
    uint32_t c = k[i];
    // A surrogate pair is one character; half of one (a backspace took the
    // other) reads as U+FFFD, so the text is always valid UTF-8.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < kIOStringMax && k[i + 1] >= 0xDC00 && k[i + 1] < 0xE000) {
      // Undoes the split made on input: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // The ++i skips the second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (k[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      *o++ = char(c);
    } else if (c < 0x800) {
      *o++ = char(0xC0 | c >> 6);
      *o++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *o++ = char(0xE0 | c >> 12);
      *o++ = char(0x80 | ((c >> 6) & 0x3F));
      *o++ = char(0x80 | (c & 0x3F));
    } else {
      *o++ = char(0xF0 | c >> 18);
      *o++ = char(0x80 | ((c >> 12) & 0x3F));
      *o++ = char(0x80 | ((c >> 6) & 0x3F));
      *o++ = char(0x80 | (c & 0x3F));
    }
  }
  *o = 0;
  return text;
}

void IO_SetKeyboardString(const char* text) {
  // Clearing first supplies the terminator, since DecodeUtf8 writes none. The result goes to
  // g_live as well, or the next snapshot would bring the old string back and typing would continue
  // from it.
  memset(g_step.keyboardString, 0, sizeof(g_step.keyboardString));
  g_step.keyboardStringLength = text ? DecodeUtf8(text, g_step.keyboardString, kIOStringMax) : 0;
  memcpy(g_live.keyboardString, g_step.keyboardString, sizeof(g_step.keyboardString));
  g_live.keyboardStringLength = g_step.keyboardStringLength;
}

int32_t IO_GetMouseButton(int32_t device) {
  return device >= 0 && device < kIOMouseDevices ? g_step.mouseButton[device] : 0;
}
int32_t IO_GetMouseLastButton(int32_t device) {
  return device >= 0 && device < kIOMouseDevices ? g_step.mouseLastButton[device] : 0;
}
void IO_SetMouseButton(int32_t button, int32_t device) {
  if (ValidButton(button, device)) g_step.mouseButton[device] = button;
}
void IO_SetMouseLastButton(int32_t button, int32_t device) {
  if (ValidButton(button, device)) g_step.mouseLastButton[device] = button;
}
bool IO_MouseDown(int32_t button, int32_t device) {
  return ValidButton(button, device) && g_step.mouseDown[MouseIndex(button, device)];
}
bool IO_MousePressed(int32_t button, int32_t device) {
  return ValidButton(button, device) && g_step.mousePressed[MouseIndex(button, device)];
}
bool IO_MouseReleased(int32_t button, int32_t device) {
  return ValidButton(button, device) && g_step.mouseReleased[MouseIndex(button, device)];
}
bool IO_WheelUp(int32_t device) { return device >= 0 && device < kIOMouseDevices && g_step.wheelUp[device]; }
bool IO_WheelDown(int32_t device) { return device >= 0 && device < kIOMouseDevices && g_step.wheelDown[device]; }

void IO_ClearMouseButton(int32_t button, int32_t device) {
  if (!ValidButton(button, device)) return;
  int i = MouseIndex(button, device);
  g_step.mouseDown[i] = g_step.mousePressed[i] = g_step.mouseReleased[i] = 0;
  // The live state is cleared for device 0 only; on other devices a button still down in g_live is
  // down again after the next snapshot.
  if (device == 0) g_live.mouseDown[i] = g_live.mousePressed[i] = g_live.mouseReleased[i] = 0;
}

// Numbers outside the map pass through unchanged, so callers still have to check the range of the
// result.
int32_t IO_MapKey(int32_t k) { return k >= 0 && k <= 255 ? g_keyMap[k] : k; }
void IO_SetKeyMap(int32_t k, int32_t to) {
  if (k >= 0 && k <= 255) g_keyMap[k] = to;
}

int32_t IO_GetStepCounter() { return g_stepCounter; }
void IO_GetMousePosition(int32_t* x, int32_t* y) {
  if (x) *x = g_step.mouseX;
  if (y) *y = g_step.mouseY;
}

bool IO_GetDeviceMousePosition(int32_t device, int32_t* x, int32_t* y) {
  *x = *y = 0;
  if (device < 0 || device >= kIOMouseDevices) return false;
  // Only device 0 has a position here; other valid devices report 0,0 and still return true. Both
  // out pointers must be non-null.
  if (device == 0) IO_GetMousePosition(x, y);
  return true;
}

SVirtualButton* IO_AllocVirtualButton() {
  // Returns a free record without claiming it: until the caller sets flag bit 1, a second call
  // hands out the same one.
  if (!g_buttons) return nullptr;
  for (int i = 0; i < kIOVirtualButtons; ++i)
    if (!(g_buttons[i].flags & 1)) return &g_buttons[i];
  return nullptr;
}

namespace {
// Record n goes or is replaced: what it held lets go in the next step, and
// a record put in its place starts unpressed.
void LetGo(int32_t n) {
  // Reads the old record's key and button, so it must run before the flags are cleared or the
  // record is overwritten.
  const SVirtualButton& b = g_buttons[n];
  if ((b.flags & 1) && g_hitBefore[n]) {
    if (b.key > 0 && b.key <= 255) g_owedKeyRelease[b.key] = 1;
    else if (ValidButton(b.button, 0)) g_owedButtonRelease[b.button - 1] = 1;
  }
  g_hitBefore[n] = false;
}
}  // namespace

void IO_FreeVirtualButton(int32_t n) {
  if (!g_buttons || n < 0 || n >= kIOVirtualButtons) return;
  // The release is only noted here; IO_HitVirtualButtons delivers it, because IO_StartStep would
  // clear an edge set in g_step now.
  LetGo(n);
  g_buttons[n].flags = 0;
}

void IO_ClearVirtualButtons() {
  if (!g_buttons) return;
  for (int i = 0; i < kIOVirtualButtons; ++i)
    if (!(g_buttons[i].flags & kFromOptions)) IO_FreeVirtualButton(i);
}

SVirtualButton* IO_GetVirtualButton(int32_t n) {
  return g_buttons && n >= 0 && n < kIOVirtualButtons ? &g_buttons[n] : nullptr;
}

void IO_SetVirtualButtonRect(SVirtualButton* b, int32_t x, int32_t y, int32_t w, int32_t h) {
  b->x = x;
  b->y = y;
  b->w = w;
  b->h = h;
  // Added as unsigned so that extreme values wrap instead of overflowing a signed integer. The
  // edge is exclusive: x 10 and w 50 give right 60, and the hit test accepts 10 to 59.
  b->right = int32_t(uint32_t(x) + uint32_t(w));
  b->bottom = int32_t(uint32_t(y) + uint32_t(h));
}

bool IO_ReturnTrue() { return true; }

STARTUP_CODE void IO_SetRecordFile(const char* name, bool playback) {
  // Only stores a copy of the name and the mode; the file is opened by the next IO_Init. A null
  // name turns recording and playback off from then on.
  MEM_FREE(g_recordName);
  g_recordName = nullptr;
  if (name) {
    size_t n = strlen(name);
    g_recordName = static_cast<char*>(MEM_ALLOC(n + 1));
    memcpy(g_recordName, name, n + 1);
  }
  g_wantPlayback = playback;
}

bool IO_IsRecording() { return g_recording; }
bool IO_IsPlayingBack() { return g_playback; }

STARTUP_CODE void IO_SetGuiTransform(IOGuiTransform transform) { g_guiTransform = transform; }
STARTUP_CODE void IO_SetGuiToWindow(IOGuiToWindow transform) { g_guiToWindow = transform; }

STARTUP_CODE void IO_Init() {
  memset(g_stepPointers, 0, sizeof(g_stepPointers));
  g_pressUncopied = g_releaseAfterCopy = false;
  IO_Clear();
  for (int i = 0; i < 256; ++i) g_keyMap[i] = i;
  CloseRecordFile();
  if (g_recordName && g_recordName[0]) {
    // Recording truncates an existing file. If the open fails neither mode is set, and input runs
    // live.
    g_recordFile = fopen(g_recordName, g_wantPlayback ? "rb" : "w+b");
    if (g_recordFile) {
      setvbuf(g_recordFile, nullptr, _IONBF, 0);
      g_playback = g_wantPlayback;
      g_recording = !g_wantPlayback;
    }
  }
  // options.ini is read while the game loads, before this: its buttons stay.
  MakeButtonTable();
  // Edge memory and owed releases start empty, so a press held under an earlier pass cannot
  // release a key in this one.
  memset(g_hitBefore, 0, sizeof(g_hitBefore));
  memset(g_owedKeyRelease, 0, sizeof(g_owedKeyRelease));
  memset(g_owedButtonRelease, 0, sizeof(g_owedButtonRelease));
}

// The first snapshot of the process adds the step state to the live state,
// so whatever a script set before the first step (the keyboard string, the
// current key) is not overwritten by an empty live copy, and a key or button
// pressed before it (keyboard_key_press in a Create event) is kept as well.
static void MergeStepIntoLive() {
  memcpy(g_live.keyboardString, g_step.keyboardString, sizeof(g_live.keyboardString));
  g_live.keyboardStringLength = g_step.keyboardStringLength;
  // Zero counts as not set, so a live value that arrived before the first snapshot survives.
  if (g_step.lastKey) g_live.lastKey = g_step.lastKey;
  if (g_step.lastChar) g_live.lastChar = g_step.lastChar;
  if (g_step.key) g_live.key = g_step.key;
  for (int i = 0; i < 256; ++i) {
    g_live.keyDown[i] |= g_step.keyDown[i];
    g_live.keyPressed[i] |= g_step.keyPressed[i];
    g_live.keyReleased[i] |= g_step.keyReleased[i];
  }
  if (g_step.mouseButton[0]) g_live.mouseButton[0] = g_step.mouseButton[0];
  if (g_step.mouseLastButton[0]) g_live.mouseLastButton[0] = g_step.mouseLastButton[0];
  for (int b = 1; b <= 3; ++b) {
    int i = MouseIndex(b, 0);
    g_live.mouseDown[i] |= g_step.mouseDown[i];
    g_live.mousePressed[i] |= g_step.mousePressed[i];
    g_live.mouseReleased[i] |= g_step.mouseReleased[i];
  }
  g_live.wheelUp[0] |= g_step.wheelUp[0];
  g_live.wheelDown[0] |= g_step.wheelDown[0];
}

void IO_SetFirstSnapshot(bool first) { g_firstSnapshot = first; }

void IO_Snapshot() {
  if (g_firstSnapshot) {
    MergeStepIntoLive();
    g_firstSnapshot = false;
  }
  for (int i = 0; i < 256; ++i) {
    // Held state is copied while edges are merged with OR. The copy also wipes what virtual
    // buttons wrote last step, which is why they assert their down flags again in every step.
    g_step.keyDown[i] = g_live.keyDown[i];
    g_step.keyPressed[i] |= g_live.keyPressed[i];
    g_step.keyReleased[i] |= g_live.keyReleased[i];
  }
  g_step.lastKey = g_live.lastKey;
  g_step.key = g_live.key;
  g_step.lastChar = g_live.lastChar;
  memcpy(g_step.keyboardString, g_live.keyboardString, sizeof(g_live.keyboardString));
  g_step.keyboardStringLength = g_live.keyboardStringLength;
  for (int i = 0; i < kIOMouseDevices; ++i) {
    g_step.mouseButton[i] = g_live.mouseButton[i];
    g_step.mouseLastButton[i] = g_live.mouseLastButton[i];
    g_step.wheelUp[i] |= g_live.wheelUp[i];
    g_step.wheelDown[i] |= g_live.wheelDown[i];
  }
  for (int i = 0; i < kIOMouseDevices * 3; ++i) {
    g_step.mouseDown[i] = g_live.mouseDown[i];
    g_step.mousePressed[i] |= g_live.mousePressed[i];
    g_step.mouseReleased[i] |= g_live.mouseReleased[i];
  }
  // The desktop position goes into every recorded frame.
  HostWindow_GetGlobalMouse(&g_step.cursorX, &g_step.cursorY);
  g_step.mouseX = g_live.mouseX;
  g_step.mouseY = g_live.mouseY;
  // A held press follows the pointer, so a virtual button it is dragged out
  // of lets go and one it is dragged into goes down.
  g_livePointers[0].x = g_live.mouseX;
  g_livePointers[0].y = g_live.mouseY;
  g_livePointers[0].spare[1] = 0;
  // Only after the edges are in g_step; left standing they would be seen again as new presses in
  // the next step.
  ClearOneShots(g_live);
}

void IO_HitVirtualButtons() {
  if (!g_buttons) return;
  bool hit[kIOVirtualButtons] = {};
  // The frame copied the records before this step's snapshot read the
  // pointer: a left press still held is tested where the step sees it, so a
  // button's edge is crossed in the step whose mouse_x is past it.
  SPointerRecord& mouse = g_stepPointers[0];
  // A tap already released keeps the position copied with it, so it is tested where it was pressed
  // and not where the pointer went since.
  if (mouse.status < 0 && g_step.mouseDown[MouseIndex(1, 0)]) mouse.x = g_step.mouseX, mouse.y = g_step.mouseY;
  for (SPointerRecord& p : g_stepPointers) {
    if (p.status >= 0) continue;
    // Without a transform the window position is used as the GUI position.
    int32_t gx = p.x, gy = p.y;
    if (g_guiTransform) g_guiTransform(p.x, p.y, &gx, &gy);
    for (int i = 0; i < kIOVirtualButtons; ++i) {
      const SVirtualButton& b = g_buttons[i];
      if ((b.flags & 1) && b.x <= gx && gx < b.right && b.y <= gy && gy < b.bottom) hit[i] = true;
    }
    // The press is used up here, so a pointer counts in a later step only after
    // IO_CopyLivePointers has copied it again.
    p.status = 0;
  }
  // Owed releases are delivered once and cleared, apart from the loop over records below, since
  // the record that caused one may be gone or replaced by now.
  for (int k = 0; k < 256; ++k)
    if (g_owedKeyRelease[k]) g_step.keyReleased[k] = 1, g_owedKeyRelease[k] = 0;
  for (int m = 0; m < 3; ++m)
    if (g_owedButtonRelease[m]) g_step.mouseReleased[MouseIndex(m + 1, 0)] = 1, g_owedButtonRelease[m] = 0;
  for (int i = 0; i < kIOVirtualButtons; ++i) {
    const SVirtualButton& b = g_buttons[i];
    if (!(b.flags & 1)) continue;
    bool held = hit[i];
    // Comparing with the previous step gives the edges. For a pointer inside during steps 1 to 3
    // and outside in step 4, step 1 sets pressed, steps 2 and 3 set down, and step 4 sets
    // released.
    bool changed = hit[i] != g_hitBefore[i];
    uint8_t *down = nullptr, *pressed = nullptr, *released = nullptr;
    // A valid key wins over the button; a record with neither is skipped.
    if (b.key > 0 && b.key <= 255) {
      down = &g_step.keyDown[b.key], pressed = &g_step.keyPressed[b.key], released = &g_step.keyReleased[b.key];
    } else if (ValidButton(b.button, 0)) {
      int m = MouseIndex(b.button, 0);
      down = &g_step.mouseDown[m], pressed = &g_step.mousePressed[m], released = &g_step.mouseReleased[m];
    }
    if (!down) continue;
    if (held && changed) *pressed = 1;
    if (held && !changed) *down = 1;
    if (!held && changed) *released = 1;
  }
  // Saved after all records are handled, as the loop above needs the old values.
  memcpy(g_hitBefore, hit, sizeof(hit));
}

void IO_DrawVirtualButtons() {
  if (!g_buttons) return;
  bool any = false;
  // Looks for a drawn record first, so the overlay drawing state is not entered for nothing.
  for (int i = 0; i < kIOVirtualButtons && !any; ++i) any = (g_buttons[i].flags & 2) != 0;
  if (!any) return;
  // Keys are drawn through the transform they are hit-tested with, so a key
  // is pressed where it shows (scaled, offset or maximised GUI layer alike).
  auto toWindow = [](int32_t gx, int32_t gy, float* x, float* y) {
    if (g_guiToWindow) return g_guiToWindow(float(gx), float(gy), x, y);
    *x = float(gx), *y = float(gy);
  };
  DebugOverlay_BeginDraw();
  for (int i = 0; i < kIOVirtualButtons; ++i) {
    const SVirtualButton& b = g_buttons[i];
    if (!(b.flags & 2)) continue;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    toWindow(b.x, b.y, &x1, &y1);
    toWindow(b.right, b.bottom, &x2, &y2);
    auto* v = static_cast<SVertexColour*>(GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, nullptr, 16, 6));
    // No room for vertices ends the loop, not the function, so DebugOverlay_EndDraw still matches
    // the begin.
    if (v == nullptr) break;
    // Two triangles share the diagonal from top left to bottom right: corners 0 to 2 cover the
    // upper right half, 3 to 5 the lower left.
    const float xs[6] = {x1, x2, x2, x2, x1, x1}, ys[6] = {y1, y1, y2, y2, y2, y1};
    for (int k = 0; k < 6; ++k) v[k] = SVertexColour{xs[k], ys[k], 0.5f, 0xFFFFFFFFu};
  }
  DebugOverlay_EndDraw();
}

void IO_StartStep() {
  ++g_stepCounter;
  // Edges last exactly one step, so the old ones go before either source fills in new ones.
  ClearOneShots(g_step);
  if (g_playback) {
    ReadFrame();
  } else {
    // The order matters: the snapshot overwrites the down flags, so the virtual buttons must add
    // theirs afterwards.
    IO_Snapshot();
    Gamepad_Poll();
    IO_HitVirtualButtons();
  }
  // Written last so the frame includes what the virtual buttons did; playback then needs no
  // pointer test of its own.
  if (g_recording) WriteFrame();
}

void IO_Clear() {
  ClearState(g_step);
  ClearState(g_live);
}

STARTUP_CODE void IO_End() {
  CloseRecordFile();
  Gamepad_Free();
  MEM_FREE(g_buttons);
  g_buttons = nullptr;
  MEM_FREE(g_buttonTexture);
  g_buttonTexture = nullptr;
  // The name goes too, so a later IO_Init records or plays back only after another
  // IO_SetRecordFile.
  MEM_FREE(g_recordName);
  g_recordName = nullptr;
}

void IO_ReadVirtualButtons(const IniFile* ini) {
  if (!ini) return;
  // May be the first call to need the table, as options.ini can be read before IO_Init.
  MakeButtonTable();
  int32_t count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
  const char* texture = ini->ReadString("IO_VIRTUAL_BUTTONS", "TEXTURE", nullptr);
  MEM_FREE(g_buttonTexture);
  g_buttonTexture = nullptr;
  if (texture) {
    size_t n = strlen(texture);
    g_buttonTexture = static_cast<char*>(MEM_ALLOC(n + 1));
    memcpy(g_buttonTexture, texture, n + 1);
  }
  for (int32_t i = 0; i < count; ++i) {
    SVirtualButton* b = IO_AllocVirtualButton();
    if (!b) break;  // every later one would find none either
    char section[32];
    snprintf(section, sizeof(section), "IO_BUTTON_%d", i);
    IO_SetVirtualButtonRect(b, ini->ReadInt(section, "X", 0), ini->ReadInt(section, "Y", 0),
                            ini->ReadInt(section, "W", 0), ini->ReadInt(section, "H", 0));
    b->u = ini->ReadInt(section, "U", 0);
    b->v = ini->ReadInt(section, "V", 0);
    const char* key = ini->ReadString(section, "KEY", "");
    int32_t code = 0;
    // The prefix must be in capitals, while the lookup ignores case: VK_LEFT finds vk_left and
    // gives 37. An unknown name leaves 0, which means no key.
    if (!strncmp(key, "VK_", 3)) KeyCode_FindNoCase(key, &code);
    else if (!strncmp(key, "MB_", 3) || key[0] == ' ' || key[0] == '\t' || key[0] == '\r' || key[0] == '\n') code = 0;
    else code = static_cast<uint8_t>(key[0]);
    b->key = code;
    const char* button = ini->ReadString(section, "BUTTON", "");
    code = 0;
    if (!strncmp(button, "MB_", 3)) KeyCode_FindNoCase(button, &code);
    b->button = code;
    // Setting bit 1 claims the record, so the next pass of the loop gets a different one. The
    // options bit keeps it through IO_ClearVirtualButtons.
    b->flags |= 1 | kFromOptions;
  }
}

// Field order and widths are the file format and must match IO_DecodeFrame line for line, with
// released ahead of pressed. The string length is not stored, and out must have room for
// kIORecordSize bytes.
void IO_EncodeFrame(const SInputState& s, uint8_t* out) {
  Out o{out};
  o.U16(s.lastChar);
  for (int i = 0; i <= kIOStringMax; ++i) o.U16(s.keyboardString[i]);
  o.I32(s.lastKey);
  o.I32(s.key);
  o.U8s(s.keyDown, 256);
  o.U8s(s.keyReleased, 256);
  o.U8s(s.keyPressed, 256);
  for (int i = 0; i < kIOMouseDevices; ++i) o.I32(s.mouseButton[i]);
  for (int i = 0; i < kIOMouseDevices; ++i) o.I32(s.mouseLastButton[i]);
  o.U8s(s.mouseDown, 30);
  o.U8s(s.mouseReleased, 30);
  o.U8s(s.mousePressed, 30);
  o.U8s(s.wheelUp, 10);
  o.U8s(s.wheelDown, 10);
  o.I32(s.cursorX);
  o.I32(s.cursorY);
  o.I32(s.mouseX);
  o.I32(s.mouseY);
}

void IO_DecodeFrame(const uint8_t* in, SInputState* s) {
  In r{in};
  s->lastChar = r.U16();
  for (int i = 0; i <= kIOStringMax; ++i) s->keyboardString[i] = r.U16();
  // The terminator is forced and the length counted from the text, so the two agree whatever the
  // file held.
  s->keyboardString[kIOStringMax] = 0;
  s->keyboardStringLength = StringLength(s->keyboardString);
  s->lastKey = r.I32();
  s->key = r.I32();
  r.U8s(s->keyDown, 256);
  r.U8s(s->keyReleased, 256);
  r.U8s(s->keyPressed, 256);
  for (int i = 0; i < kIOMouseDevices; ++i) s->mouseButton[i] = r.I32();
  for (int i = 0; i < kIOMouseDevices; ++i) s->mouseLastButton[i] = r.I32();
  r.U8s(s->mouseDown, 30);
  r.U8s(s->mouseReleased, 30);
  r.U8s(s->mousePressed, 30);
  r.U8s(s->wheelUp, 10);
  r.U8s(s->wheelDown, 10);
  s->cursorX = r.I32();
  s->cursorY = r.I32();
  s->mouseX = r.I32();
  s->mouseY = r.I32();
}

// --- Saved games: the virtual buttons

namespace {
constexpr int32_t kIOSaveTag = 851;
// flags and index as 16-bit, ten 32-bit fields.
constexpr int32_t kIOSavedButtonBytes = 2 * 2 + 10 * 4;

void PutInt(IBuffer* b, int32_t type, int32_t v) {
  // A double holds any 32-bit integer exactly, so nothing is lost on the way through Write.
  double d = v;
  b->Write(type, &d);
}
}  // namespace

void IO_SaveState(IBuffer* b) {
  PutInt(b, eBuffer_S32, kIOSaveTag);
  PutInt(b, eBuffer_S32, kIOVirtualButtons);
  for (int i = 0; i < kIOVirtualButtons; ++i) {
    // Without a table, empty records are written instead, so the block keeps the same size and
    // layout either way.
    SVirtualButton none = {};
    none.index = uint16_t(i);
    const SVirtualButton& r = g_buttons ? g_buttons[i] : none;
    // Stored through the signed 16-bit type: a value of 0xFFFF goes out as -1, and the cast back
    // to uint16_t on loading restores it.
    PutInt(b, eBuffer_S16, int16_t(r.flags));
    PutInt(b, eBuffer_S16, int16_t(r.index));
    for (int32_t v : {r.x, r.y, r.right, r.bottom, r.w, r.h, r.u, r.v, r.key, r.button}) PutInt(b, eBuffer_S32, v);
  }
}

// Fills only out, which must hold kIOVirtualButtons records, and leaves the live table alone. The
// fields have to be read in the order IO_SaveState writes them.
bool IO_ReadState(CBufferReader& r, SVirtualButton* out) {
  if (r.S() != kIOSaveTag) return r.Fail("input block has the wrong tag");
  int32_t count = r.Count(kIOSavedButtonBytes, "virtual button count out of range");
  for (int i = 0; i < kIOVirtualButtons; ++i) {
    // Every record is reset first, so a block with fewer buttons than the table leaves the rest
    // empty and unused.
    out[i] = SVirtualButton{};
    out[i].index = uint16_t(i);
  }
  for (int32_t i = 0; i < count && r.ok; ++i) {
    SVirtualButton b;
    b.flags = uint16_t(r.S16());
    b.index = uint16_t(r.S16());
    for (int32_t* v : {&b.x, &b.y, &b.right, &b.bottom, &b.w, &b.h, &b.u, &b.v, &b.key, &b.button}) *v = r.S();
    // Records beyond the table are read and dropped.
    if (i < kIOVirtualButtons) out[i] = b;
  }
  return r.ok;
}

void IO_ApplyState(const SVirtualButton* saved) {
  if (!g_buttons) return;
  // Only records that change are let go. An identical one keeps its previous hit, so a button held
  // across the load does not produce a false release and press. This needs the old records, hence
  // before the copy.
  for (int i = 0; i < kIOVirtualButtons; ++i)
    if (memcmp(&g_buttons[i], &saved[i], sizeof(SVirtualButton)) != 0) LetGo(i);
  memcpy(g_buttons, saved, sizeof(SVirtualButton) * kIOVirtualButtons);
}

bool IO_LoadState(IBuffer* b) {
  CBufferReader r(b);
  // Read into a temporary table, so a damaged block fails without leaving the buttons half
  // replaced.
  SVirtualButton* saved = static_cast<SVirtualButton*>(MEM_ALLOC(sizeof(SVirtualButton) * kIOVirtualButtons));
  bool ok = IO_ReadState(r, saved);
  if (ok) IO_ApplyState(saved);
  MEM_FREE(saved);
  return ok;
}
