// Whole games run as a user runs them: a small game is written with the asset
// writer (object events and scripts as LCL text), then started through the
// real process shell and start-up (Shell_Main with "-game <file>") in a child
// process, on SDL's offscreen driver (OpenGL through Mesa) or its dummy driver.
// At chosen frames the test pushes SDL events (keys, mouse buttons at window
// coordinates, quit) and reads pixels of the last presented frame. What the
// game printed comes back from its "-output" file.
//
// The game runs in a child process: the GL driver keeps allocations to the end
// of the process, every run starts SDL afresh, and a hang or crash fails the
// test instead of the suite. The frame callback runs in that child, so it
// records what it sees with Note() rather than with test assertions.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Tools/AssetWriter/AssetWriter.h"

namespace EndToEnd {

// Event type numbers as the object table keeps them.
enum EEventType : uint32_t {
  kCreate = 0, kDestroy = 1, kAlarm = 2, kStep = 3, kCollision = 4, kKeyboard = 5, kMouse = 6, kOther = 7,
  kDraw = 8, kKeyPress = 9, kKeyRelease = 10
};

// A sprite of one solid colour (0xAARRGGBB), with a full-rectangle mask.
struct SSprite {
  std::string name = "sprite";
  int32_t width = 16, height = 16;
  uint32_t colour = 0xFFFFFFFFu;
  int32_t xOrigin = 0, yOrigin = 0;
};

struct SScript {
  std::string name;
  std::string text;
};

// The game: one room holding the listed instances unless `rooms` is filled.
struct SGame {
  AssetWriter::SGen8 header;  // gameName, window size, flags ...
  std::vector<AssetWriter::SObjectEntry> objects;
  std::vector<AssetWriter::SRoomEntry> rooms;
  std::vector<SScript> scripts;
  // When filled, a bytecode game: the CODE chunk's entries, which events,
  // scripts and rooms name by code index in place of text.
  std::vector<AssetWriter::SCodeEntry> code;
  std::vector<SSprite> sprites;
  // When set, changes each sprite's entry (by index) before it is written: its box, masks, a special body ...
  std::function<void(size_t, AssetWriter::SSpriteEntryRecord&)> adjustSprite;
  // Moments' actions as LCL text (SAction::codeText).
  std::vector<AssetWriter::STimeLineEntry> timelines;
  std::vector<AssetWriter::SShaderEntry> shaders;
  // When set, the stored texture page (an image file: PNG, DDS, BMP, TGA)
  // in place of the one the sprites' colours are drawn into; each sprite
  // keeps its place on it (stacked from the top, at the left).
  std::vector<uint8_t> pageImage;
  // Backgrounds (BGND), each by name on the page entry of the sprite with the given index.
  std::vector<std::pair<std::string, size_t>> backgrounds;
  // Sounds of the newer audio interface and their file images (SOND, AUDO).
  std::vector<AssetWriter::SSoundEntry> sounds;
  std::vector<std::vector<uint8_t>> audio;
  bool olderSoundInterface = false;  // the option chunk leaves the audio engine off
  // Audio group names (AGRP), group 0 first; a sound's `group` picks one and
  // its `audoIndex` an entry of that group's file (see WriteAGRP).
  std::vector<std::string> audioGroups;
  // When not negative, the game has an option chunk with these flags (0x4 the
  // newer audio interface, 0x10 the cursor shown, 0x200 Alt+Enter switches
  // full screen ...); a game with sounds has one anyway, flags 0x14.
  int64_t optionFlags = -1;
  // The user constants (name, value text) of the option chunk; any makes one.
  std::vector<std::pair<std::string, std::string>> constants;
  // Extension packages (EXTN); a file's start or end name may name a script.
  std::vector<AssetWriter::SExtensionPackage> extensions;
  SGame();
  // Adds an object and answers its index.
  int32_t AddObject(const std::string& name, std::vector<AssetWriter::SObjectEvent> events, int32_t sprite = -1);
  // Places an instance of the object in the first room.
  void Place(int32_t object, int32_t x, int32_t y);
};

AssetWriter::SObjectEvent Event(uint32_t type, uint32_t subtype, const std::string& lcl);
std::vector<uint8_t> Build(const SGame& game);

// What the frame callback may do; it runs in the game's process. Events it
// pushes go through the game's window procedure before the callback's frame
// runs, so that frame's step sees them however long the frames take.
class CFrame {
 public:
  int32_t number = 0;  // frames run so far: 0 before the first
  // A key by SDL's key name ("Space", "Return", "A", "Left", "Escape" ...):
  // the step of the frame that follows sees it.
  void Key(const char* name, bool down);
  void Tap(const char* name);  // down now, up at the next frame
  void Text(const char* utf8);  // typed text, as an input method hands it over
  // Mouse button 1 left, 2 middle, 3 right, at window coordinates.
  void MouseMove(int32_t x, int32_t y);
  void MouseButton(int32_t x, int32_t y, int32_t button, bool down);
  void Click(int32_t x, int32_t y, int32_t button = 1);  // down now, up at the next frame
  void Wheel(int32_t notches);  // positive turns the wheel up (away from the user)
  void Quit();  // the window's close as SDL sends it
  // The last presented frame's pixel as 0xAARRGGBB; 0 when it cannot be read.
  uint32_t Pixel(int32_t x, int32_t y);
  // The window's client size as SDL reports it.
  void WindowSize(int32_t* width, int32_t* height);
  // Recorded for the test (SRunResult::notes), in order.
  void Note(const std::string& text);
};

struct SRunOptions {
  std::vector<std::string> args;  // after "-game <file>" and "-output <file>"
  bool pixels = true;             // offscreen (OpenGL); false: the dummy driver
  int32_t maxFrames = 60;         // TOLVA_MAX_FRAMES
  int32_t timeoutSeconds = 60;    // the child is killed after this
  // Files put beside the game file: name, bytes.
  std::vector<std::pair<std::string, std::string>> gameFiles;
  std::vector<std::pair<std::string, std::string>> environment;
  // The child's current folder (the home folder a user starts from, say);
  // empty keeps the test's own; a relative one is made inside the game folder.
  std::string workingFolder;
  // $XDG_DATA_HOME and $XDG_CONFIG_HOME in place of a private folder: runs
  // given the same one share their save folder, as two runs of a user do.
  std::string dataFolder;
  // Called at the top of each frame; false ends the run as a window close.
  std::function<bool(CFrame&)> onFrame;
};

struct SRunResult {
  int32_t exitCode = -1;   // Shell_Main's answer
  bool exited = false;     // the child reached the end of Shell_Main
  bool timedOut = false;
  int32_t signal = 0;      // the signal that ended the child, if any
  int32_t frames = 0;      // frames the callback saw
  // Offscreen asked for but no OpenGL device was there at the first frame
  // (the engine then runs the game undrawn). In the tests this
  // stays set (and the pixel tests skip) only with TOLVA_TESTS_ALLOW_NO_GL=1;
  // otherwise the run has failed and it is cleared (EndToEndDevice.cpp).
  bool noDisplay = false;
  std::string output;      // the "-output" file: what the game printed
  std::vector<std::string> notes;
  std::string gameFolder, saveFolder;  // removed when the result goes
  std::string Describe() const;        // for assertion messages
  bool Printed(const std::string& line) const;  // a whole printed line
  std::shared_ptr<void> keep;          // the folders' owner
};

SRunResult RunGame(const SGame& game, const SRunOptions& options = {});
// Called with the result of a run whose OpenGL device did not start.
void SetNoDeviceHandler(void (*handler)(SRunResult*));
// A few frames with no window, on the virtual machine or (interpreter) the tree
// interpreter: for games whose checks must hold on both executors.
SRunResult RunOnExecutor(const SGame& game, bool interpreter, int32_t maxFrames = 3);

}  // namespace EndToEnd
