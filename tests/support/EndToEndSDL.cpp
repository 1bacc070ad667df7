// The end-to-end harness: game files from the asset writer, a child process
// that runs them through the process shell, SDL events pushed at chosen frames.
#include "support/EndToEnd.h"

#include <SDL.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Graphics_API/Graphics_ReadBack.h"
#include "Files/Graphics_API/Graphics_Device.h"
#include "Files/Run/Run_Shell.h"
#include "Files/Support/Support_Async.h"
#include "Platform/MemoryManager.h"
#include "support/TempFolder.h"

using namespace AssetWriter;

#ifdef __SANITIZE_ADDRESS__
// Weak, so the program links even when the runtime lacks this function; its address is then null,
// which RunGame tests before calling it.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));
#endif

namespace EndToEnd {

// The defaults describe one black 320x240 room. A test that adds rooms must extend
// header.roomOrder, or clear it so that Build lists them all.
SGame::SGame() {
  header.gameName = "EndToEnd";
  header.fileName = "EndToEnd";
  header.displayName = "EndToEnd";
  header.roomOrder = {0};
  header.windowWidth = 320;
  header.windowHeight = 240;
  SRoomEntry room;
  room.name = "room0";
  room.width = 320;
  room.height = 240;
  room.speed = 60;
  room.colour = 0x000000;
  rooms.push_back(room);
}

// Returns the object's index in the list, the number Place takes. A negative sprite leaves
// spriteWord at its default.
int32_t SGame::AddObject(const std::string& name, std::vector<SObjectEvent> events, int32_t sprite) {
  SObjectEntry o;
  o.name = name;
  o.events = std::move(events);
  if (sprite >= 0) o.spriteWord = uint32_t(sprite);
  objects.push_back(o);
  return int32_t(objects.size() - 1);
}

void SGame::Place(int32_t object, int32_t x, int32_t y) {
  SRoomInstanceRecord r;
  r.object = object;
  r.x = x;
  r.y = y;
  // Ids count the instances of all rooms, though only the first room receives new ones: with two
  // already placed, the next gets 100001 + 2 = 100003.
  int32_t placed = 0;
  for (const SRoomEntry& room : rooms) placed += int32_t(room.instances.size());
  r.id = 100001 + placed;
  rooms[0].instances.push_back(r);
  // Instances made at run time take ids after the placed ones.
  if (header.lastInstanceId < uint32_t(r.id)) header.lastInstanceId = uint32_t(r.id);
}

SObjectEvent Event(uint32_t type, uint32_t subtype, const std::string& lcl) {
  SObjectEvent e;
  e.type = type;
  e.subtype = subtype;
  SAction a;
  a.codeText = lcl;
  e.actions.push_back(a);
  return e;
}

namespace {

// Every sprite on one texture page, stacked from the top.
void WriteSprites(CWriter& w, const std::vector<SSprite>& sprites, const std::vector<uint8_t>& pageImage,
                  const std::function<void(size_t, SSpriteEntryRecord&)>& adjust,
                  const std::vector<std::pair<std::string, size_t>>& backgrounds) {
  // The page is as wide as the widest sprite and as tall as all together: 16x16 and 32x8 give
  // 32x24. The minimum of 1 each way keeps the buffer from being empty when there are no pixels.
  int32_t pageW = 1, pageH = 0;
  for (const SSprite& s : sprites) {
    pageW = std::max(pageW, s.width);
    pageH += s.height;
  }
  std::vector<STPageEntry> entries;
  std::vector<uint8_t> rgba(size_t(pageW) * std::max(pageH, 1) * 4, 0);
  int32_t y = 0;
  for (const SSprite& s : sprites) {
    STPageEntry e;
    e.x = 0;
    // Page entries hold 16-bit numbers, so the whole stack must stay under 32768 rows.
    e.y = int16_t(y);
    e.width = e.cropWidth = e.originalWidth = int16_t(s.width);
    e.height = e.cropHeight = e.originalHeight = int16_t(s.height);
    entries.push_back(e);
    for (int32_t row = 0; row < s.height; ++row)
      for (int32_t col = 0; col < s.width; ++col) {
        // Rows are pageW pixels long whatever the sprite's own width. On a 32 wide page, column 3
        // of row 2 in a sprite at y 16 starts at byte (18 * 32 + 3) * 4 = 2316.
        uint8_t* p = &rgba[(size_t(y + row) * pageW + col) * 4];
        // The colour is 0xAARRGGBB and the page wants red, green, blue, alpha: 0xFF102030 becomes
        // the bytes 10 20 30 FF. A colour without its top byte gives a transparent sprite.
        p[0] = uint8_t(s.colour >> 16);
        p[1] = uint8_t(s.colour >> 8);
        p[2] = uint8_t(s.colour);
        p[3] = uint8_t(s.colour >> 24);
      }
    y += s.height;
  }
  // Entries were added in sprite order, so labels[i] is the page entry of sprite i; sprites and
  // backgrounds both refer to it below.
  std::vector<Label> labels = WriteTPAGLabelled(w, entries);
  std::vector<SSpriteEntryRecord> records;
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SSprite& s = sprites[i];
    SSpriteEntryRecord r;
    r.name = s.name;
    r.width = s.width;
    r.height = s.height;
    r.left = 0;
    r.top = 0;
    // Right and bottom are inclusive: a width of 16 gives 0 to 15.
    r.right = s.width - 1;
    r.bottom = s.height - 1;
    r.xOrigin = s.xOrigin;
    r.yOrigin = s.yOrigin;
    r.precise = false;
    r.frames = {labels[i]};
    // Runs after the defaults are filled in and before the record is copied, so a test can
    // override any field.
    if (adjust) adjust(i, r);
    records.push_back(r);
  }
  WriteSPRT(w, records);
  if (!backgrounds.empty()) {
    std::vector<SBackgroundEntryRecord> entries;
    for (const auto& b : backgrounds) {
      SBackgroundEntryRecord e;
      e.name = b.first;
      // The second half of the pair is a sprite index: the background shows that sprite's part of
      // the page. at() throws on an index with no sprite.
      e.entry = labels.at(b.second);
      entries.push_back(e);
    }
    WriteBGND(w, entries);
  }
  uint32_t size = 0;
  uint8_t* png = PNG_EncodeToMemory(rgba.data(), pageW, std::max(pageH, 1), &size);
  STexturePage page;
  // A test's own image replaces only the page's pixels; the entries written above still describe
  // the stacked layout, so the image has to fit it.
  if (!pageImage.empty()) page.image = pageImage;
  else if (png) page.image.assign(png, png + size);
  MEM_FREE(png);
  WriteTXTR(w, {page});
}

}  // namespace

std::vector<uint8_t> Build(const SGame& game) {
  CWriter w;
  // A copy, because the game is const and the room order may need filling: an empty order with
  // three rooms becomes 0, 1, 2.
  SGen8 h = game.header;
  if (h.roomOrder.empty())
    for (size_t i = 0; i < game.rooms.size(); ++i) h.roomOrder.push_back(uint32_t(i));
  WriteGEN8(w, h);
  if (!game.code.empty()) WriteCODE(w, game.code);
  if (!game.sprites.empty()) WriteSprites(w, game.sprites, game.pageImage, game.adjustSprite, game.backgrounds);
  if (!game.scripts.empty()) {
    std::vector<SScriptEntry> scripts;
    for (const SScript& s : game.scripts) {
      SScriptEntry e;
      e.name = s.name;
      e.text = s.text;
      scripts.push_back(e);
    }
    WriteSCPT(w, scripts);
  }
  if (!game.timelines.empty()) WriteTMLN(w, game.timelines);
  if (!game.shaders.empty()) WriteSHDR(w, game.shaders);
  // A negative optionFlags means the test set none, and the flags of SOptions stand.
  // olderSoundInterface does not by itself cause the section to be written.
  if (!game.sounds.empty() || game.optionFlags >= 0 || !game.constants.empty()) {
    SOptions options;  // its flags turn the newer audio interface on
    if (game.optionFlags >= 0) options.flags = uint32_t(game.optionFlags);
    options.constants = game.constants;
    // Clears the bit even from flags the test gave: 0x6 becomes 0x2.
    if (game.olderSoundInterface) options.flags &= ~0x4u;
    WriteOPTN(w, options);
  }
  if (!game.audioGroups.empty()) WriteAGRP(w, game.audioGroups);
  if (!game.sounds.empty()) WriteSOND(w, game.sounds);
  if (!game.audio.empty()) WriteAUDO(w, game.audio);
  if (!game.extensions.empty()) WriteEXTN(w, game.extensions);
  WriteOBJT(w, game.objects, h.version);
  WriteROOM(w, game.rooms);
  w.WriteSTRG();
  return w.Finish();
}

namespace {
// A constant initial value is in place before any constructor of a global runs, so a handler
// registered by such a constructor in another source file is not overwritten. Null leaves results
// as they are.
void (*g_noDevice)(SRunResult*) = nullptr;
}  // namespace

void SetNoDeviceHandler(void (*handler)(SRunResult*)) { g_noDevice = handler; }

namespace {

// The child's side: the callback, the pipe to the parent and frame state.
struct SChild {
  std::function<bool(CFrame&)> onFrame;
  int fd = -1;
  // The number of the last frame observed, sent to the parent once the shell returns.
  int32_t frames = 0;
  bool pixels = false;         // an OpenGL device was asked for
  bool deviceChecked = false;  // whether it started, told at the first frame
  std::vector<std::pair<int32_t, std::string>> pendingUps;  // keys to release
  std::vector<std::pair<int32_t, SDL_Event>> later;         // events for a later frame
};
// Set only in the forked child. In the test process it stays null, and Send and Observe do
// nothing.
SChild* g_child = nullptr;

// Sends one record as a line: a kind letter, a space, the text. N is a note, D a missing device, F
// the frame count, X the exit code. Newlines in the text become spaces, since RunGame would take
// the rest for another record.
void Send(char kind, const std::string& text) {
  if (!g_child || g_child->fd < 0) return;
  std::string line(1, kind);
  line += ' ';
  for (char c : text) line += (c == '\n') ? ' ' : c;
  line += '\n';
  const char* at = line.data();
  size_t left = line.size();
  // A pipe may accept only part of the data, so the loop goes on from where the last write
  // stopped; an error drops the rest.
  while (left > 0) {
    ssize_t n = write(g_child->fd, at, left);
    if (n <= 0) return;
    at += n;
    left -= size_t(n);
  }
}

// Events need the id of the game's window. An undrawn run may have no current OpenGL window and no
// focus, so the last resort is id 1, the first SDL gives out; 0 means no window.
uint32_t WindowId() {
  SDL_Window* win = SDL_GL_GetCurrentWindow();
  if (!win) win = SDL_GetKeyboardFocus();
  if (!win) win = SDL_GetMouseFocus();
  if (!win) win = SDL_GetWindowFromID(1);
  return win ? SDL_GetWindowID(win) : 0;
}

SDL_Window* Window() { return SDL_GetWindowFromID(WindowId()); }

void PushKey(const char* name, bool down) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = WindowId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = SDL_GetScancodeFromName(name);
  e.key.keysym.sym = SDL_GetKeyFromName(name);
  // A misspelt key name shows up in the notes of the result instead of passing as a key the game
  // ignored. The event is pushed all the same.
  if (e.key.keysym.scancode == SDL_SCANCODE_UNKNOWN) Send('N', std::string("unknown key name ") + name);
  SDL_PushEvent(&e);
}

// Returns the event without pushing it, so that Click can keep the release for a later frame.
SDL_Event MouseButtonEvent(int32_t x, int32_t y, int32_t button, bool down) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = WindowId();
  e.button.button = uint8_t(button);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// The shell calls this for each frame. Old releases go out before the test's callback runs, so a
// key tapped in this callback is not released in the same call.
void Observe(int32_t framesRun) {
  if (!g_child) return;
  g_child->frames = framesRun;
  // Without a device the engine runs the game undrawn, with no context current.
  if (!g_child->deviceChecked) {
    g_child->deviceChecked = true;
    if (g_child->pixels && !SDL_GL_GetCurrentContext()) Send('D', "no OpenGL device");
  }
  // Releases and events asked for at the frame before.
  for (auto& k : g_child->pendingUps) PushKey(k.second.c_str(), false);
  g_child->pendingUps.clear();
  std::vector<std::pair<int32_t, SDL_Event>> keep;
  for (auto& e : g_child->later) {
    // Less than or equal, so an event still goes out if its exact frame number is never observed.
    if (e.first <= framesRun) SDL_PushEvent(&e.second);
    else keep.push_back(e);
  }
  g_child->later.swap(keep);
  if (g_child->onFrame) {
    CFrame frame;
    frame.number = framesRun;
    // A callback that returns false ends the game by a quit event, so the shell returns normally
    // and the frame count and exit code are still sent.
    if (!g_child->onFrame(frame)) frame.Quit();
  }
  // The frame's own wait pumps messages only when the frame has time left, so
  // on a busy machine the events would reach the step after next instead:
  // handing them to the window procedure now lets the coming step see them
  // whatever the timing, as if they had come during the last frame.
  ProcessMessages();
}

}  // namespace

void CFrame::Key(const char* name, bool down) { PushKey(name, down); }

// Holds the key for one frame: tapped at frame 5, it is released when frame 6 is observed, so a
// step between can see it down.
void CFrame::Tap(const char* name) {
  PushKey(name, true);
  if (g_child) g_child->pendingUps.emplace_back(number + 1, name);
}

void CFrame::Text(const char* utf8) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_TEXTINPUT;
  e.text.windowID = WindowId();
  // The event has a fixed array for its text; a longer text is cut, so long input takes several
  // calls.
  snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  SDL_PushEvent(&e);
}

void CFrame::MouseMove(int32_t x, int32_t y) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = WindowId();
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

void CFrame::MouseButton(int32_t x, int32_t y, int32_t button, bool down) {
  SDL_Event e = MouseButtonEvent(x, y, button, down);
  SDL_PushEvent(&e);
}

// The move goes first so the pointer is in place when the button goes down. The release waits for
// the next frame, as in Tap.
void CFrame::Click(int32_t x, int32_t y, int32_t button) {
  MouseMove(x, y);
  MouseButton(x, y, button, true);
  if (g_child) g_child->later.emplace_back(number + 1, MouseButtonEvent(x, y, button, false));
}

void CFrame::Wheel(int32_t notches) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = WindowId();
  e.wheel.y = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

void CFrame::Quit() {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// Reads a rectangle of one pixel. A failed read gives 0, which a test cannot tell from transparent
// black.
uint32_t CFrame::Pixel(int32_t x, int32_t y) {
  int32_t w = 1, h = 1;
  uint32_t* p = GR_D3D_ReadScreenPixels(g_Graphics.screenWidth, g_Graphics.screenHeight, x, y, &w, &h);
  uint32_t v = p ? p[0] : 0;
  MEM_FREE(p);
  return v;
}

void CFrame::WindowSize(int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (SDL_Window* win = Window()) SDL_GetWindowSize(win, width, height);
}

void CFrame::Note(const std::string& text) { Send('N', text); }

std::string SRunResult::Describe() const {
  std::ostringstream s;
  s << "exit " << exitCode << (exited ? "" : " (did not finish)") << (timedOut ? " (timed out)" : "");
  if (signal) s << " (signal " << signal << ")";
  s << ", " << frames << " frames\n--- output ---\n" << output << "--- notes ---\n";
  for (const std::string& n : notes) s << n << "\n";
  return s.str();
}

// Compares whole lines: "score=1" is not found in "score=10".
bool SRunResult::Printed(const std::string& line) const {
  std::istringstream in(output);
  std::string l;
  while (std::getline(in, l))
    if (l == line) return true;
  return false;
}

namespace {

struct SFolders {
  TempFolder game, data;
};

// Runs only in the forked child and never returns. The changes to the environment and globals stay
// in that process, so later tests do not see them.
[[noreturn]] void RunChild(const std::string& gameFile, const std::string& outFile, const SRunOptions& o, int fd) {
  setenv("SDL_VIDEODRIVER", o.pixels ? "offscreen" : "dummy", 1);
  setenv("TOLVA_MAX_FRAMES", std::to_string(o.maxFrames).c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  // Comes after the settings above, so a test can override them, the video driver and frame limit
  // included.
  for (const auto& e : o.environment) setenv(e.first.c_str(), e.second.c_str(), 1);
  // The C library keeps the zone the test process read last; a fresh process reads TZ.
  tzset();
  // A fresh process numbers its asynchronous requests from 0; earlier suites' requests counted on.
  g_HttpNextId = 0;
  static SChild child;
  child.onFrame = o.onFrame;
  child.fd = fd;
  child.pixels = o.pixels;
  g_child = &child;
  Shell_SetFrameObserver(Observe);
  std::vector<std::string> args = {"runner", "-game", gameFile, "-output", outFile};
  args.insert(args.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must not change or grow from here on.
  for (std::string& a : args) argv.push_back(&a[0]);
  int code = Shell_Main(int(argv.size()), argv.data());
  // Both records are sent only after the shell returns. A crash or a kill leaves them out, and the
  // parent then sees a run that did not finish. The real exit code travels this way, as the
  // process itself ends with 0.
  Send('F', std::to_string(child.frames));
  Send('X', std::to_string(code));
  close(fd);
  // Skips the leak report at exit: the GL driver's own allocations live to the end.
  _exit(0);
}

}  // namespace

// Runs the game undrawn, with "-oldexec" as the only difference between the two executors, so
// their results can be compared.
SRunResult RunOnExecutor(const SGame& game, bool interpreter, int32_t maxFrames) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = maxFrames;
  o.timeoutSeconds = 120;
  if (interpreter) o.args.push_back("-oldexec");
  return RunGame(game, o);
}

SRunResult RunGame(const SGame& game, const SRunOptions& options) {
  SRunResult r;
  auto folders = std::make_shared<SFolders>();
  // The result holds the folders too, so they outlive this call and a test can look into
  // gameFolder and saveFolder.
  r.keep = folders;
  r.gameFolder = folders->game.Path();
  std::string data = options.dataFolder.empty() ? folders->data.Path() : options.dataFolder;
  // Must match the XDG_DATA_HOME given to the child below, under which the game's own name is the
  // save folder.
  r.saveFolder = data + "/" + game.header.gameName;
  std::string gameFile = folders->game / "game.dat";
  std::string outFile = folders->game / "output.txt";
  if (!SaveFile(gameFile, Build(game))) {
    r.notes.push_back("the game file could not be written");
    return r;
  }
  for (const auto& f : options.gameFiles) TempFolder::WriteFile(folders->game / f.first, f.second);
  int fds[2];
  if (pipe(fds) != 0) return r;
  // Text still buffered at the fork would be copied into the child and could be printed twice.
  fflush(stdout);
  fflush(stderr);
#ifdef __SANITIZE_ADDRESS__
  // The game inherits the sanitizer's quarantine of freed blocks: filled by
  // the tests before, it would be recycled in the game on its first large free,
  // copying page after shared page, a stall of a second or more.
  if (__sanitizer_purge_allocator) __sanitizer_purge_allocator();
#endif
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    close(fds[0]);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", data.c_str(), 1);
    // A relative folder is made inside the game folder; an absolute one must exist already. If the
    // change of folder fails, the child leaves without an X record, so the run counts as not
    // finished.
    std::string start = options.workingFolder;
    if (!start.empty() && start[0] != '/') {
      start = folders->game / start;
      mkdir(start.c_str(), 0755);
    }
    if (!start.empty() && chdir(start.c_str()) != 0) _exit(3);
    RunChild(gameFile, outFile, options, fds[1]);
  }
  // The parent's copy of the write end must be closed, or read would never report the end of the
  // stream after the child has gone.
  close(fds[1]);
  std::string text;
  char buf[4096];
  time_t deadline = time(nullptr) + options.timeoutSeconds;
  for (;;) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fds[0], &set);
    // Set anew on each pass because select may change it. Waking every second lets the deadline be
    // checked even when the child sends nothing.
    timeval tv{1, 0};
    int ready = select(fds[0] + 1, &set, nullptr, nullptr, &tv);
    if (ready > 0) {
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, size_t(n));
    }
    // Counts whole seconds and must be past the deadline: started at 1000 with a limit of 120, the
    // child is killed at 1121 at the earliest.
    if (time(nullptr) > deadline) {
      r.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A time-out's signal is the parent's own SIGKILL, so it is not reported as a crash.
  if (WIFSIGNALED(status) && !r.timedOut) r.signal = WTERMSIG(status);
  // Split only once all has arrived, since one read may end in the middle of a record.
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // substr(2) throws on a line shorter than two characters; "N " is long enough and gives an
    // empty note.
    if (line.size() < 2) continue;
    std::string rest = line.substr(2);
    if (line[0] == 'N') r.notes.push_back(rest);
    if (line[0] == 'D') r.noDisplay = true;
    if (line[0] == 'F') r.frames = atoi(rest.c_str());
    if (line[0] == 'X') {
      r.exitCode = atoi(rest.c_str());
      r.exited = true;
    }
  }
  r.output = TempFolder::ReadFile(outFile);
  // Comes last, when output and notes are filled in, so the handler can describe the run; it may
  // also change the result.
  if (r.noDisplay && g_noDevice) g_noDevice(&r);
  return r;
}

}  // namespace EndToEnd
