// Input and requests in flight across the game's boundaries: a key and a
// mouse button held across a room change, a room restart, a game restart and
// a saved game's load; HTTP results delivered while the game's own code, run
// by those results, starts requests, changes room, restarts the game or
// destroys the result's map.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/EndToEnd.h"
#include "support/LoopbackPeer.h"

using namespace EndToEnd;

namespace {

// The probe object in both rooms; it prints the input state each step and
// crosses a boundary at the steps given.
SGame InputGame() {
  SGame g;
  int32_t probe = g.AddObject(
      "obj_probe",
      {Event(kStep, 0, R"(
if (!variable_global_exists("t")) global.t = 0;
global.t += 1;
var t; t = global.t;
show_debug_message("t" + string(t) + " r" + string(room) + " h" + string(keyboard_check(ord("A")))
  + " p" + string(keyboard_check_pressed(ord("A"))) + " u" + string(keyboard_check_released(ord("A")))
  + " lk" + string(keyboard_lastkey) + " s[" + keyboard_string + "] m" + string(mouse_check_button(mb_left))
  + " mu" + string(mouse_check_button_released(mb_left)));
if (t == 4) room_goto(1);
if (t == 7) room_restart();
if (t == 10) { game_save("b.sav"); game_restart(); }
if (t == 13 && !file_exists("loaded")) { file_text_close(file_text_open_write("loaded")); keyboard_string = "zz"; game_load("b.sav"); }
if (t == 16) io_clear();
if (t == 20) game_end();
)")});
  g.Place(probe, 0, 0);
  AssetWriter::SRoomEntry second = g.rooms[0];
  second.name = "room_second";
  g.rooms.push_back(second);
  return g;
}

TEST(EndToEndBoundaries, HeldInputAcrossRoomsRestartAndLoad) {
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 40;
  o.onFrame = [](CFrame& f) {
    if (f.number == 1 || f.number == 12) {
      f.Key("A", true);
      f.Text("ab");
      f.MouseButton(10, 10, 1, true);
    }
    if (f.number == 17) {
      f.Key("A", false);
      f.MouseButton(10, 10, 1, false);
    }
    return true;
  };
  SRunResult r = RunGame(InputGame(), o);
  ASSERT_TRUE(r.exited) << r.Describe();
  // A room change and a room restart keep what is held and typed; a new game
  // and a loaded one start with input cleared (the key still down reads up
  // until pressed again, and its release is then still told once).
  const std::string want[] = {
      "t2 r0 h1 p1 u0 lk65 s[ab] m1 mu0",   // pressed
      "t5 r1 h1 p0 u0 lk65 s[ab] m1 mu0",   // after room_goto
      "t8 r1 h1 p0 u0 lk65 s[ab] m1 mu0",   // after room_restart
      "t11 r0 h0 p0 u0 lk0 s[] m0 mu0",     // after game_restart
      "t13 r0 h1 p1 u0 lk65 s[ab] m1 mu0",  // pressed again
      "t11 r1 h0 p0 u0 lk0 s[] m0 mu0",     // after game_load: the saved step and room, input cleared
      "t15 r1 h0 p0 u1 lk0 s[] m0 mu1",     // let go
      "t17 r1 h0 p0 u0 lk0 s[] m0 mu0",
  };
  for (const std::string& line : want) EXPECT_TRUE(r.Printed(line)) << line << "\n" << r.output;
}
// Four requests answered "found:<path>" one after the other, all but the
// last asked at once so that they finish in the same step or close to it.
// Each result's event does something to the walk that hands them out.
TEST(EndToEndBoundaries, HttpResultsWhileTheirEventsChangeTheGame) {
  CLoopbackPeer peer(
      [](int fd) {
        std::string request = CLoopbackPeer::ReadRequest(fd);
        size_t space = request.find(' ');
        std::string body = "found:" + request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        CLoopbackPeer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body);
      },
      5);
  const std::string base = peer.Http();
  SGame g;
  AssetWriter::SObjectEvent create = Event(kCreate, 0, R"(
if (!file_exists("asked")) {
  file_text_close(file_text_open_write("asked"));
  global.n = 0;
  http_get(")" + base + R"(/a"); http_get(")" + base + R"(/b"); http_get(")" + base + R"(/c");
  http_get(")" + base + R"(/e");
})");
  AssetWriter::SObjectEvent http = Event(kOther, 62, R"(
if (ds_map_find_value(async_load, "status") != 1) {
  var res; res = ds_map_find_value(async_load, "result");
  global.n += 1;
  show_debug_message("got " + res + " room " + string(room));
  if (res == "found:/a") { http_get(")" + base + R"(/d"); ds_map_destroy(async_load); }
  else if (res == "found:/b") room_goto(1);
  else if (res == "found:/c") game_restart();
  else if (res == "found:/e") { ds_map_destroy(async_load); ds_map_create(); }
  if (global.n == 5) game_end();
})");
  int32_t object = g.AddObject("obj_http", {create, http});
  g.objects[size_t(object)].persistent = true;
  g.Place(object, 0, 0);
  AssetWriter::SRoomEntry second = g.rooms[0];
  second.name = "room_second";
  second.instances.clear();
  g.rooms.push_back(second);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3000;
  o.timeoutSeconds = 120;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  for (const char* path : {"/a", "/b", "/c", "/d", "/e"}) {
    std::string got = std::string("got found:") + path;
    size_t first = r.output.find(got);
    EXPECT_NE(first, std::string::npos) << path << "\n" << r.output;
    EXPECT_EQ(r.output.find(got, first + 1), std::string::npos) << path << " twice\n" << r.output;
  }
}

}  // namespace
