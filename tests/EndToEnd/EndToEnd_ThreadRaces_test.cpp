// Games that set the engine's own threads working, run by the runner built
// with ThreadSanitizer: each must run to its end with no race reported. The
// debugger's link is served by a thread of its own while a modal dialog
// holds the game; pause packets it serves there set the profiler's
// suspension, which the dialog's end clears only once that thread is gone.
// Races inside Mesa and OpenAL Soft are left to scripts/tsan-suppressions.txt.
// The ThreadSanitizer build is a second build of the whole engine, so these
// run by scripts/test-races, not in every scripts/test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Sound/MpegToneFile.h"
#include "Sound/OggToneFile.h"
#include "support/DebugClient.h"
#include "support/EndToEnd.h"
#include "support/LoopbackPeer.h"
#include "support/ToneWav.h"
#include "support/TsanGame.h"

using namespace EndToEnd;
using debugclient::Packet;
using debugclient::WordAt;

namespace {

#define NEED_TSAN_RUNNER(runner)                                                                   \
  std::string runner = tsangame::Runner();                                                         \
  if (runner.empty()) GTEST_SKIP() << "no runner built with ThreadSanitizer (TOLVA_SANITIZE_THREAD)"

// A game asking get_string at each step, run under -debug: the debugger
// links, the next dialog stays open (a stand-in zenity) while `serve` talks
// to the engine's debugger thread, then the dialog answers and the game ends.
// `create` runs first in the game's Create event; `files` go beside it.
template <class F>
void RunDialogDebugger(const std::string& runner, const std::string& create, F serve,
                       const std::vector<std::pair<std::string, std::string>>& files = {}) {
  TempFolder bin;
  std::string d = bin.Path();
  // Answers "wait" at once until the debugger is linked; then it stays open,
  // as a person reading it would, until released.
  TempFolder::WriteFile(bin / "zenity", "#!/bin/sh\n"
                                        "[ -e '" + d + "/linked' ] || { echo wait; exit 0; }\n"
                                        ": >'" + d + "/open'\n"
                                        "for i in $(seq 600); do [ -e '" + d + "/release' ] && break; sleep 0.1; done\n"
                                        "echo go\n");
  ASSERT_EQ(chmod((bin / "zenity").c_str(), 0755), 0);
  SGame g;
  g.Place(g.AddObject("obj_ask", {Event(kCreate, 0, create + " done = false;"),
                                  Event(kStep, 0,
                                        "if (!done) { s = get_string(\"name\", \"x\");"
                                        " if (s == \"go\") { done = true; show_debug_message(\"answered go\"); game_end(); } }")}),
          0, 0);
  // The dialog asks only with a display named; the video stays offscreen.
  TsanGame game(g, runner, "export DISPLAY=:none PATH='" + d + "':\"$PATH\"", "-debug tsan-token", files);
  ASSERT_GT(game.Pid(), 0) << game.Output();
  int port = 0;
  ASSERT_TRUE(WaitFor(120000, [&] {
    size_t at = game.Output().find("Debugger listening on 127.0.0.1:");
    if (at != std::string::npos) port = std::atoi(game.Output().c_str() + at + 32);
    return port > 0 || game.Ended();
  })) << game.Output();
  ASSERT_GT(port, 0) << game.Output();
  HostSocket s = debugclient::Connect(uint16_t(port), "tsan-token", nullptr);
  ASSERT_NE(s, HOST_NO_SOCKET) << game.Output();
  TempFolder::WriteFile(bin / "linked", "");
  ASSERT_TRUE(WaitFor(60000, [&] { return game.Ended() || access((bin / "open").c_str(), F_OK) == 0; }))
      << game.Output();
  serve(s);
  TempFolder::WriteFile(bin / "release", "");
  ASSERT_TRUE(game.WaitForEnd()) << game.Output();
  HostSocket_Close(s);
  EXPECT_TRUE(game.Printed("answered go")) << game.Output();
  EXPECT_EQ(game.Reports(), "");
  EXPECT_EQ(game.ExitCode(), 0) << game.Output();
}

// The reply to `packet`, whose command word it checks; a loaded machine's
// sanitized thread may take longer than one wait.
bool Answered(HostSocket s, const std::vector<uint8_t>& packet, uint32_t command) {
  if (!debugclient::SendAll(s, packet)) return false;
  std::vector<uint8_t> r;
  for (int k = 0; k < 15 && r.empty(); ++k) r = debugclient::Reply(s, nullptr);
  return r.size() >= 12 + 4 && WordAt(&r[8]) == command;
}

TEST(EndToEndThreadRaces, DISABLED_PausePacketsServedDuringAModalDialogRaceNothingAtItsEnd) {
  NEED_TSAN_RUNNER(runner);
  RunDialogDebugger(runner, "", [](HostSocket s) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(debugclient::SendAll(s, Packet(3)));
      EXPECT_TRUE(debugclient::SendAll(s, Packet(4)));
    }
    // The picked-instance reply says they have been served.
    EXPECT_TRUE(Answered(s, Packet(14), 14));
  });
}

// Status (with the captured console), the game's structure and a pause while
// music streams, an audio group loads and an HTTP request is under way.
TEST(EndToEndThreadRaces, DISABLED_TheDebuggersDialogThreadServesBesideTheSoundAndHttpWorkers) {
  NEED_TSAN_RUNNER(runner);
  TempFolder scratch;
  ASSERT_TRUE(WriteMpegToneFile(scratch / "music.mp3", 2.0));
  std::string mp3 = TempFolder::ReadFile(scratch / "music.mp3");
  // Answers once the dialog has been served a while.
  CLoopbackPeer http([](int peer) {
    CLoopbackPeer::ReadRequest(peer);
    GameOnDisplay::Pause(1500);
    CLoopbackPeer::SendAll(peer, std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"));
  });
  RunDialogDebugger(
      runner,
      "snd = sound_add(\"music.mp3\", 1, 0); sound_loop(snd); show_debug_message(\"music\");"
      "http_get(\"" + http.Http() + "/slow\");",
      [](HostSocket s) {
        for (int k = 0; k < 5; ++k) {
          EXPECT_TRUE(Answered(s, Packet(1, debugclient::Words({0, 0})), 1));
          EXPECT_TRUE(Answered(s, Packet(2), 2));
          EXPECT_TRUE(debugclient::SendAll(s, Packet(3)));
          EXPECT_TRUE(debugclient::SendAll(s, Packet(4)));
          GameOnDisplay::Pause(300);
        }
      },
      {{"music.mp3", mp3}});
}

// --- Each of the engine's other threads at work

struct SThreadCase {
  const char* name = nullptr;
  SGame game;
  std::string prelude;
  std::vector<std::pair<std::string, std::string>> files;
  const char* printed = "";  // the game's last line, shown before it ends itself
  std::string args = "";
};

// Streamed and in-memory Ogg voices played, paused, resumed, seeked,
// stopped and played again; an audio group loaded on its loader and
// unloaded, twice.
SThreadCase Streams(const TempFolder& scratch) {
  // The loader's lines and the main thread's go to the log files too.
  SThreadCase c{"streams and an audio group", {}, "", {}, "streams done", "-output out.log -debugoutput debug.log"};
  std::vector<uint8_t> ogg = MakeOgg(scratch, 2, 44100, 1.0);
  if (ogg.empty()) return c;
  AssetWriter::SSoundEntry streamed, compressed, sfx;
  streamed.name = "snd_streamed";
  streamed.kind = 1;
  compressed.name = "snd_compressed";
  compressed.kind = 102;
  for (AssetWriter::SSoundEntry* s : {&streamed, &compressed}) {
    s->extension = ".ogg";
    s->fileName = "loop.ogg";
  }
  sfx.name = "snd_sfx";
  sfx.fileName = "sfx.wav";
  sfx.group = 1;
  sfx.audoIndex = 0;
  c.game.audioGroups = {"audiogroup_default", "grp_sfx"};
  c.game.sounds = {streamed, compressed, sfx};
  c.game.audio = {ogg};
  c.game.Place(
      c.game.AddObject(
          "obj_audio",
          {Event(kCreate, 0, "f = 0; loads = 0; audio_group_load(1);"
                             "v0 = audio_play_sound(snd_streamed, 1, true); v1 = audio_play_sound(snd_compressed, 1, true);"),
           Event(kOther, 72,
                 "if (ds_map_find_value(async_load, \"group_id\") == 1) { loads += 1;"
                 " audio_play_sound(snd_sfx, 1, false); audio_group_unload(1); }"),
           Event(kStep, 0,
                 "f += 1;"
                 // What the workers keep, read each step while they work.
                 "p = audio_group_load_progress(1) + audio_group_is_loaded(1) + audio_is_playing(v0) +"
                 "  audio_is_paused(v1) + audio_sound_get_track_position(v0) + audio_sound_get_track_position(v1);"
                 "if (f == 5) { audio_pause_sound(v0); audio_pause_sound(v1); }"
                 "if (f == 10) { audio_resume_sound(v0); audio_resume_sound(v1); }"
                 "if (f == 15) { audio_sound_set_track_position(v0, 0.5); audio_sound_set_track_position(v1, 0.5); }"
                 "if (f == 20) { audio_stop_sound(v0); audio_stop_sound(v1); }"
                 "if (f == 22) { v0 = audio_play_sound(snd_streamed, 1, false); v1 = audio_play_sound(snd_compressed, 1, false);"
                 "  audio_sound_set_track_position(v0, 0.9); }"
                 // Churn: a streamed voice started, seeked and stopped every other step.
                 "if (f >= 30 && f < 70) { if (f mod 2 == 0) { v0 = audio_play_sound(snd_streamed, 1, true);"
                 "  audio_sound_set_track_position(v0, 0.3); } else audio_stop_sound(v0); }"
                 "if (f == 70) audio_stop_all();"
                 "if (loads == 1) { if (audio_group_is_loaded(1) == 0) { if (audio_group_load(1)) loads = 2; } }"
                 "if (f >= 80 && loads == 3) { show_debug_message(\"streams done\"); game_end(); }"
                 "if (f == 3000) { show_debug_message(\"loads \" + string(loads)); game_end(); }")}),
      0, 0);
  AssetWriter::CWriter file;
  AssetWriter::WriteAUDO(file, {ToneWav(0.5)});
  std::vector<uint8_t> group = file.Finish();
  c.files = {{"loop.ogg", std::string(ogg.begin(), ogg.end())},
             {"audiogroup1.dat", std::string(group.begin(), group.end())}};
  return c;
}

// Five requests at once to a local server (a get, a post with its body, a
// file written by its worker, a request with headers) and one to a closed
// port, each on a thread of its own; the game ends once all six answered.
SThreadCase Requests(const CLoopbackPeer& peer, int closedPort) {
  SThreadCase c{"HTTP requests", {}, "", {}, "requests done"};
  std::string base = "\"" + peer.Http();
  std::string ask = "http_get(" + base + "/a\"); http_get(" + base + "/b\");"
                    "http_post_string(" + base + "/c\", \"k=v&w=x\"); http_get_file(" + base + "/d\", \"got/d.txt\");"
                    "var h; h = ds_map_create(); ds_map_add(h, \"X-Test\", \"1\");"
                    "http_request(" + base + "/e\", \"PUT\", h, \"body\"); ds_map_destroy(h);"
                    "http_get(\"http://127.0.0.1:" + std::to_string(closedPort) + "/f\");";
  c.game.Place(c.game.AddObject("obj_http", {Event(kCreate, 0, "answered = 0;" + ask),
                                             Event(kOther, 62,
                                                   "if (ds_map_find_value(async_load, \"status\") != 1) answered += 1;"
                                                   "if (answered == 6) { show_debug_message(\"requests done\"); game_end(); }")}),
               0, 0);
  return c;
}

// A server and a client of the same game over 127.0.0.1, with buffers saved
// and loaded asynchronously beside them.
SThreadCase NetworkAndBuffers(int port) {
  SThreadCase c{"networking and asynchronous buffers", {}, "", {}, "network done"};
  std::string p = std::to_string(port);
  c.game.Place(
      c.game.AddObject(
          "obj_net",
          {Event(kCreate, 0,
                 "server = network_create_server(0, " + p + ", 4); sock = network_create_socket(0); got = false;"
                 "connected = network_connect(sock, \"127.0.0.1\", " + p + ") == 0; f = 0;"
                 "b = buffer_create(64, buffer_fixed, 1); buffer_fill(b, 0, buffer_u8, 7, 64);"
                 "buffer_save_async(b, \"a.bin\", 0, 64); b2 = buffer_create(64, buffer_fixed, 1);"),
           Event(kOther, 68,
                 "if (ds_map_find_value(async_load, \"type\") == 3) got = true;"
                 "if (ds_map_find_value(async_load, \"type\") == 1) {"
                 "  var nb; nb = buffer_create(8, buffer_fixed, 1); buffer_write(nb, buffer_u32, 42);"
                 "  network_send_packet(ds_map_find_value(async_load, \"socket\"), nb, 4); buffer_delete(nb); }"),
           Event(kStep, 0,
                 "f += 1; if (f == 5) buffer_load_async(b2, \"a.bin\", 0, 64);"
                 "if (f > 10 && got && buffer_peek(b2, 63, buffer_u8) == 7) {"
                 "  network_destroy(sock); network_destroy(server); show_debug_message(\"network done\"); game_end(); }"
                 "if (f > 3000) { show_debug_message(\"connected \" + string(connected) + \" got \" + string(got)); game_end(); }")}),
      0, 0);
  return c;
}

// An input dialog through a stand-in zenity and a message box on SDL's own
// worker, both asynchronous.
SThreadCase AsyncDialogs(const TempFolder& bin) {
  SThreadCase c{"asynchronous dialogs", {}, "", {}, "dialogs done"};
  TempFolder::WriteFile(bin / "zenity", "#!/bin/sh\nsleep 0.3; echo typed\n");
  chmod((bin / "zenity").c_str(), 0755);
  c.prelude = "export DISPLAY=:none PATH='" + bin.Path() + "':\"$PATH\"";
  c.game.Place(c.game.AddObject("obj_ask", {Event(kCreate, 0,
                                                  "answers = 0; get_string_async(\"name\", \"x\"); get_integer_async(\"n\", 1);"),
                                            Event(kOther, 63,
                                                  "answers += 1;"
                                                  "if (answers == 2) { show_debug_message(\"dialogs done\"); game_end(); }")}),
               0, 0);
  return c;
}

// Without zenity, asynchronous boxes are asked on SDL's worker threads (the
// box itself fails at once here: no X server answers).
SThreadCase SdlBoxes(const TempFolder& bin) {
  SThreadCase c{"asynchronous boxes on SDL's workers", {}, "", {}, "boxes done"};
  c.prelude = "for t in timeout sh mv; do ln -s \"$(command -v $t)\" '" + bin.Path() + "'/; done; export DISPLAY=:none PATH='" +
              bin.Path() + "'";
  c.game.Place(c.game.AddObject("obj_box", {Event(kCreate, 0,
                                                  "answers = 0; show_message_async(\"one\"); show_question_async(\"two\");"
                                                  "show_message_async(\"three\");"),
                                            Event(kOther, 63,
                                                  "answers += 1;"
                                                  "if (answers == 3) { show_debug_message(\"boxes done\"); game_end(); }")}),
               0, 0);
  return c;
}

// The game ends eight frames in, with a request unanswered, an audio group
// loading, and a stream and music playing: every worker is stopped or left
// as its owner says.
SThreadCase EndsWhileBusy(const TempFolder& scratch, const std::string& holdingUrl) {
  SThreadCase c = Streams(scratch);
  c.name = "the game ends while its workers are busy";
  c.printed = "ending";
  if (c.game.objects.empty() || !WriteMpegToneFile(scratch / "music.mp3", 2.0)) return SThreadCase{};
  c.files.push_back({"music.mp3", TempFolder::ReadFile(scratch / "music.mp3")});
  SGame g;
  g.audioGroups = c.game.audioGroups;
  g.sounds = c.game.sounds;
  g.audio = c.game.audio;
  c.game = g;
  c.game.Place(c.game.AddObject("obj_end", {Event(kCreate, 0,
                                                  "f = 0; http_get(\"" + holdingUrl + "\"); audio_group_load(1);"
                                                  "audio_play_sound(snd_streamed, 1, true); audio_play_sound(snd_compressed, 1, true);"
                                                  "m = sound_add(\"music.mp3\", 1, 0); sound_loop(m);"),
                                            Event(kStep, 0,
                                                  "f += 1; p = sound_isplaying(m) + audio_group_load_progress(1);"
                                                  "if (f == 4) sound_stop(m); if (f == 6) sound_play(m);"
                                                  "if (f == 8) { show_debug_message(\"ending\"); game_end(); }")}),
               0, 0);
  return c;
}

TEST(EndToEndThreadRaces, DISABLED_GamesSettingTheEnginesThreadsToWorkRaceNothing) {
  NEED_TSAN_RUNNER(runner);
  TempFolder scratch, bin;
  CLoopbackPeer http(
      [](int peer) {
        CLoopbackPeer::ReadRequest(peer);
        CLoopbackPeer::SendAll(peer, std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nfound"));
      },
      5);
  // Holds its request unanswered until the client goes.
  CLoopbackPeer holding([](int peer) {
    CLoopbackPeer::ReadRequest(peer);
    std::string rest;
    CLoopbackPeer::ReadSome(peer, &rest);
  });
  TempFolder boxBin, endScratch;
  std::vector<SThreadCase> cases = {Streams(scratch),
                                    Requests(http, FreePort(false)),
                                    NetworkAndBuffers(FreePort(false)),
                                    AsyncDialogs(bin),
                                    SdlBoxes(boxBin),
                                    EndsWhileBusy(endScratch, holding.Http() + "/hold")};
  for (const SThreadCase& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "?");
    if (c.game.objects.empty()) {
      ADD_FAILURE() << "the game could not be made";
      continue;
    }
    TsanGame game(c.game, runner, c.prelude, c.args, c.files);
    if (!game.WaitForEnd()) {
      ADD_FAILURE() << "still running\n" << game.Output();
      continue;
    }
    EXPECT_TRUE(game.Printed(c.printed)) << game.Output();
    EXPECT_EQ(game.Reports(), "");
    EXPECT_EQ(game.ExitCode(), 0) << game.Output();
  }
}

// SIGTERM to a game stuck in a script loop: the handler raises the word the
// ticker raises too, and the game-end event runs on the main thread.
TEST(EndToEndThreadRaces, DISABLED_SigtermToAGameInAScriptLoopRacesNothing) {
  NEED_TSAN_RUNNER(runner);
  SGame g;
  g.Place(g.AddObject("obj_stuck", {Event(kStep, 0, "show_debug_message(\"looping\"); while (true) { }"),
                                    Event(kOther, 3, "show_debug_message(\"game end ran\");")}),
          0, 0);
  TsanGame game(g, runner);
  ASSERT_GT(game.Pid(), 0);
  ASSERT_TRUE(WaitFor(120000, [&] { return game.Ended() || game.Printed("looping"); })) << game.Output();
  GameOnDisplay::Pause(500);  // the ticker's beats meet the loop's reads
  ASSERT_EQ(kill(pid_t(game.Pid()), SIGTERM), 0);
  ASSERT_TRUE(game.WaitForEnd()) << game.Output();
  EXPECT_TRUE(game.Printed("game end ran")) << game.Output();
  EXPECT_EQ(game.Reports(), "");
  EXPECT_EQ(game.ExitCode(), 0) << game.Output();
}

// Tolva itself, built with the same sanitizer beside the runner, for a few
// hundred frames.
TEST(EndToEndThreadRaces, DISABLED_TolvaRunsAFewHundredFramesRacingNothing) {
  NEED_TSAN_RUNNER(runner);
  std::string tolva = runner.substr(0, runner.rfind('/')) + "/tolva";
  if (!tsangame::CarriesTsan(tolva)) GTEST_SKIP() << "no Tolva built with ThreadSanitizer beside " << runner;
  TempFolder d;
  std::string script = "unset DISPLAY WAYLAND_DISPLAY; cd '" + d.Path() +
                       "'; export TSAN_OPTIONS='halt_on_error=0 exitcode=66 suppressions=" + tsangame::Suppressions() +
                       "' SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null TOLVA_MAX_FRAMES=300 XDG_DATA_HOME='" +
                       d.Path() + "' XDG_CONFIG_HOME='" + d.Path() + "'; timeout -s KILL 300 '" + tolva + "' 2>&1";
  int code = -1;
  std::string out = RunCommand(script, &code);
  EXPECT_EQ(out.find("WARNING: ThreadSanitizer"), std::string::npos) << out;
  EXPECT_EQ(code, 0) << out;
}

}  // namespace
