// Tables whose ids a built-in hands out from a fixed range: the last id of the
// range works as the first does, and the next is refused before it strays into
// another table's ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/EndToEnd.h"
#include "support/ToneWav.h"
#include "support/WaveCapture.h"

using namespace EndToEnd;

namespace {

// One object running `code` at creation, with a 400-byte buffer `b` of
// 16-bit samples, in a game with the audio engine on and a sound card.
SRunResult RunAudioGame(const std::string& code) {
  SGame g;
  AssetWriter::SSoundEntry quiet;
  quiet.name = "snd_quiet";
  quiet.fileName = "quiet.wav";
  g.sounds = {quiet};
  g.audio = {ToneWav(0.01)};
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "b = buffer_create(400, buffer_fixed, 1);"
             "for (i = 0; i < 200; i += 1) buffer_write(b, buffer_s16, round(8000 * sin(i * 0.125)));" +
                 code)});
  g.Place(ctl, 0, 0);
  WaveCapture capture;
  SRunOptions o;
  o.pixels = false;
  o.maxFrames = 3;
  o.timeoutSeconds = 120;
  return RunGame(g, o);
}

}  // namespace

// The 100,000th buffer sound is 199999 and plays its length; the next would be
// the id of the game's first play queue, which must stay the queue's.
TEST(EndToEndCapacityIds, BufferSoundsStopBeforeThePlayQueueIds) {
  SRunResult r = RunAudioGame(
      "q0 = audio_create_play_queue(buffer_s16, 22050, audio_mono);"
      "for (i = 0; i < 100000; i += 1) last = audio_create_buffer_sound(b, buffer_s16, 22050, 0, 400, audio_mono);"
      "over = audio_create_buffer_sound(b, buffer_s16, 22050, 0, 400, audio_mono);"
      "show_debug_message(\"last \" + string(last) + \" \" + string(audio_sound_length(last) > 0.009)"
      "  + \" over \" + string(over));"
      "audio_free_buffer_sound(last);"
      "show_debug_message(\"queued \" + string(audio_queue_sound(q0, b, 0, 400) >= 300000)"
      "  + \" freed \" + string(audio_free_play_queue(q0)));");
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("last 199999 1 over -1")) << r.Describe();
  EXPECT_TRUE(r.Printed("queued 1 freed 1")) << r.Describe();
}

// The 100,000th play queue is 299999 and queues, plays and frees; the next
// would be a voice id, which no queue built-in takes.
TEST(EndToEndCapacityIds, PlayQueuesStopBeforeTheVoiceIds) {
  SRunResult r = RunAudioGame(
      "for (i = 0; i < 100000; i += 1) last = audio_create_play_queue(buffer_s16, 22050, audio_mono);"
      "over = audio_create_play_queue(buffer_s16, 22050, audio_mono);"
      "show_debug_message(\"last \" + string(last) + \" over \" + string(over));"
      "show_debug_message(\"queued \" + string(audio_queue_sound(last, b, 0, 400) >= 300000)"
      "  + \" played \" + string(audio_play_sound(last, 1, false) >= 300000)"
      "  + \" freed \" + string(audio_free_play_queue(last)));"
      "show_debug_message(\"again \" + string(audio_create_play_queue(buffer_s16, 22050, audio_mono)));");
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_TRUE(r.Printed("last 299999 over -1")) << r.Describe();
  EXPECT_TRUE(r.Printed("queued 1 played 1 freed 1")) << r.Describe();
  EXPECT_TRUE(r.Printed("again 299999")) << r.Describe();
}

// Sprites made at run time name their texture in a 16-bit page-entry field:
// past the slots it can name, sprite_duplicate refuses rather than hand out a
// sprite that draws nothing.
TEST(EndToEndCapacityIds, DuplicatedSpritesDrawUpToTheLastOneHandedOut) {
  SGame g;
  SSprite white;
  white.name = "spr_a";
  g.sprites = {white};
  int32_t ctl = g.AddObject(
      "obj_ctl",
      {Event(kCreate, 0,
             "surf = surface_create(32, 32); first = sprite_duplicate(spr_a); last = first; refused = 0;"
             "for (i = 0; i < 33000; i += 1) { s = sprite_duplicate(first); if (s < 0) refused += 1 else last = s; }"
             "surface_set_target(surf); draw_clear(c_black); draw_sprite(first, 0, 0, 0);"
             "draw_sprite(last, 0, 16, 16); surface_reset_target();"
             "show_debug_message(\"first \" + string(surface_getpixel(surf, 4, 4) & 255) + \" last \""
             "  + string(surface_getpixel(surf, 20, 20) & 255) + \" refused \" + string(refused > 0));")});
  g.Place(ctl, 0, 0);
  SRunOptions o;
  o.maxFrames = 3;
  // About a minute (the software renderer makes each texture slowly), many
  // more on a loaded machine: the guard is generous.
  o.timeoutSeconds = 1200;
  SRunResult r = RunGame(g, o);
  ASSERT_TRUE(r.exited) << r.Describe();
  if (r.noDisplay) GTEST_SKIP() << "no OpenGL device here";
  EXPECT_TRUE(r.Printed("first 255 last 255 refused 1")) << r.Describe();
}

