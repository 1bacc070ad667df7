// Freeing a play queue in a running game, heard through OpenAL's wave writer:
// every piece still queued comes back in an Audio Playback result marked as a
// shutdown, and the buffers the pieces were made from can then be deleted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// A short silent mono 16-bit WAV file image: a game with a sound of the audio engine.
std::vector<uint8_t> SilentWav() {
  std::string w = "RIFF";
  auto u32 = [&w](uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xFF); };
  auto u16 = [&w](uint32_t v) { for (int i = 0; i < 2; ++i) w += char((v >> (8 * i)) & 0xFF); };
  u32(36 + 200);
  w += "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(22050), u32(44100), u16(2), u16(16);
  w += "data";
  u32(200);
  w.append(200, '\0');
  return std::vector<uint8_t>(w.begin(), w.end());
}

// Three pieces (two from the same buffer) on a queue that never played, and
// one piece on a queue that played it through before being freed.
TEST(EndToEndPlayQueue, FreeingReportsEveryQueuedPieceAndReleasesItsBuffer) {
  SGame g;
  AssetWriter::SSoundEntry quiet;
  quiet.name = "snd_quiet";
  quiet.fileName = "quiet.wav";
  g.sounds = {quiet};
  g.audio = {SilentWav()};
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "b1 = buffer_create(4000, 0, 1); b2 = buffer_create(2000, 0, 1); b3 = buffer_create(400, 0, 1);"
             "for (i = 0; i < 2000; i += 1) buffer_write(b1, 4, round(8000 * sin(i * 0.125)));"
             "for (i = 0; i < 1000; i += 1) buffer_write(b2, 4, round(8000 * sin(i * 0.125)));"
             "for (i = 0; i < 200; i += 1) buffer_write(b3, 4, round(8000 * sin(i * 0.125)));"
             "q = audio_create_play_queue(4, 22050, audio_mono);"
             "audio_queue_sound(q, b1, 0, 0); audio_queue_sound(q, b2, 0, 0); audio_queue_sound(q, b1, 0, 2000);"
             "p = audio_create_play_queue(4, 22050, audio_mono); audio_queue_sound(p, b3, 0, 0);"
             "audio_play_sound(p, 1, false);"
             "show_debug_message(\"freed \" + string(audio_free_play_queue(q)));"
             "reports = 0; frames = 0; played = 0; freeAt = 0;"),
       Event(kOther, 74,
             "reports += 1; var n; if (ds_map_find_value(async_load, \"queue_id\") == q) n = \"q\" else n = \"p\";"
             "var w; w = ds_map_find_value(async_load, \"buffer_id\");"
             "if (w == b1) w = \"b1\" else if (w == b2) w = \"b2\" else if (w == b3) w = \"b3\" else w = string(w);"
             "show_debug_message(\"piece \" + n + \" \" + w + \" \" + "
             "string(ds_map_find_value(async_load, \"queue_shutdown\")));"
             "if (n == \"p\") played = 1;"),
       // p is freed once its piece has played (a loaded machine may take a while over it).
       Event(kStep, 0,
             "frames += 1;"
             "if (freeAt == 0 && (played || frames == 1800) && frames >= 40) {"
             "  freeAt = frames; show_debug_message(\"free p \" + string(audio_free_play_queue(p))); }"
             "if (freeAt > 0 && frames == freeAt + 2) {"
             "  buffer_delete(b1); buffer_delete(b2); buffer_delete(b3);"
             "  show_debug_message(\"after \" + string(reports) + \" sizes \" + string(buffer_get_size(b1)) + \" \" +"
             "    string(buffer_get_size(b2)) + \" \" + string(buffer_get_size(b3)));"
             "}"
             "if (freeAt > 0 && frames == freeAt + 3) game_end();")});
  g.Place(ctl, 0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 100000;  // the game ends itself; the run's timeout guards it
  o.args = {"-noerrors"};  // a deleted buffer's size is refused with an error
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("freed 1")) << r.Describe();
  // In the order they were queued, each with its own buffer.
  size_t first = r.output.find("piece q b1 1\n"), second = r.output.find("piece q b2 1\n");
  ASSERT_NE(first, std::string::npos) << r.Describe();
  ASSERT_NE(second, std::string::npos) << r.Describe();
  EXPECT_LT(first, second) << r.Describe();
  EXPECT_NE(r.output.find("piece q b1 1\n", second), std::string::npos) << r.Describe();
  // The played piece finished well before its queue was freed.
  EXPECT_TRUE(r.Printed("piece p b3 0")) << r.Describe();
  EXPECT_FALSE(r.Printed("piece p b3 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("free p 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("after 4 sizes -1 -1 -1")) << r.Describe();
  EXPECT_EQ(r.output.find("Cannot delete buffer"), std::string::npos) << r.Describe();
}

// Four pieces of 200 samples each, from four buffers b0..b3, and an Other 74
// event that appends "<buffer name><queue_shutdown>" to qorder or porder.
const char* kFourBuffers =
    "b0 = buffer_create(400, 0, 1); b1 = buffer_create(400, 0, 1); b2 = buffer_create(400, 0, 1);"
    "b3 = buffer_create(400, 0, 1);"
    "for (i = 0; i < 200; i += 1) {"
    "  buffer_write(b0, 4, round(8000 * sin(i * 0.125))); buffer_write(b1, 4, round(8000 * sin(i * 0.25)));"
    "  buffer_write(b2, 4, round(8000 * sin(i * 0.5))); buffer_write(b3, 4, round(8000 * sin(i * 0.0625)));"
    "}"
    "qorder = \"\"; porder = \"\"; reports = 0; frames = 0;";
const char* kRecordPiece =
    "reports += 1; var w; w = ds_map_find_value(async_load, \"buffer_id\");"
    "if (w == b0) w = \"b0\" else if (w == b1) w = \"b1\" else if (w == b2) w = \"b2\" else if (w == b3) w = \"b3\""
    "  else w = string(w);"
    "w = \" \" + w + string(ds_map_find_value(async_load, \"queue_shutdown\"));"
    "if (ds_map_find_value(async_load, \"queue_id\") == q) qorder += w else porder += w;";

SRunResult RunQueueGame(const std::string& create, const std::string& step, int32_t frames) {
  SGame g;
  AssetWriter::SSoundEntry quiet;
  quiet.name = "snd_quiet";
  quiet.fileName = "quiet.wav";
  g.sounds = {quiet};
  g.audio = {SilentWav()};
  int32_t ctl = g.AddObject("obj_ctl", {Event(kCreate, 0, std::string(kFourBuffers) + create),
                                        Event(kOther, 74, kRecordPiece), Event(kStep, 0, "frames += 1;" + step)});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = frames;
  o.args = {"-noerrors"};  // a deleted buffer's size is refused with an error
  return RunGame(g, o);
}

// A queue that never played, stopped (by its sound id, by its voice id, with
// every sound, or in the same step as its free): its pieces come back as
// shutdown results and its buffers can be deleted.
TEST(EndToEndPlayQueue, StoppedQueueThatNeverPlayedGivesItsPiecesBack) {
  struct Case {
    const char* stop;
    bool reportsBeforeFree;
  } cases[] = {{"audio_stop_sound(q);", true},
               {"audio_stop_all();", true},
               {"audio_stop_sound(v);", true},
               {"audio_stop_sound(q); show_debug_message(\"freed \" + string(audio_free_play_queue(q)));", false}};
  for (const Case& c : cases) {
    WaveCapture capture;
    SRunResult r = RunQueueGame(
        std::string("q = audio_create_play_queue(4, 22050, audio_mono);"
                    "v = audio_queue_sound(q, b0, 0, 0); audio_queue_sound(q, b1, 0, 0); audio_queue_sound(q, b2, 0, 0);") +
            c.stop,
        "if (frames == 6) {"
        "  show_debug_message(\"before free \" + qorder);"
        "  audio_free_play_queue(q);"
        "}"
        "if (frames == 8) {"
        "  buffer_delete(b0); buffer_delete(b1); buffer_delete(b2);"
        "  show_debug_message(\"after \" + qorder + \" sizes \" + string(buffer_get_size(b0)) + \" \" +"
        "    string(buffer_get_size(b1)) + \" \" + string(buffer_get_size(b2)));"
        "}",
        10);
    ASSERT_TRUE(r.exited) << c.stop << r.Describe();
    EXPECT_EQ(r.exitCode, 0) << c.stop << r.Describe();
    if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
    if (c.reportsBeforeFree) {
      EXPECT_TRUE(r.Printed("before free  b01 b11 b21")) << c.stop << r.Describe();
    }
    EXPECT_TRUE(r.Printed("after  b01 b11 b21 sizes -1 -1 -1")) << c.stop << r.Describe();
    EXPECT_EQ(r.output.find("Cannot delete buffer"), std::string::npos) << c.stop << r.Describe();
  }
}

// Pieces come back in the order they were queued: all at once from a queue
// freed before it played, and a few at a time from one that plays them.
TEST(EndToEndPlayQueue, PiecesComeBackInQueueOrder) {
  WaveCapture capture;
  SRunResult r = RunQueueGame(
      "q = audio_create_play_queue(4, 22050, audio_mono); p = audio_create_play_queue(4, 22050, audio_mono);"
      "audio_queue_sound(q, b0, 0, 0); audio_queue_sound(q, b1, 0, 0); audio_queue_sound(q, b2, 0, 0);"
      "audio_queue_sound(q, b3, 0, 0);"
      "audio_queue_sound(p, b0, 0, 0); audio_queue_sound(p, b1, 0, 0); audio_queue_sound(p, b2, 0, 0);"
      "audio_queue_sound(p, b3, 0, 0); audio_play_sound(p, 1, false);"
      "audio_free_play_queue(q);",
      // Once both queues' four pieces are back (a loaded machine may take a while over p's).
      "if (reports == 8 || frames == 1800) { show_debug_message(\"q\" + qorder + \" p\" + porder); game_end(); }",
      100000);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(r.exitCode, 0) << r.Describe();
  if (!capture.Written()) GTEST_SKIP() << "OpenAL could not open its wave writer here: " << r.Describe();
  EXPECT_TRUE(r.Printed("q b01 b11 b21 b31 p b00 b10 b20 b30")) << r.Describe();
}

}  // namespace
