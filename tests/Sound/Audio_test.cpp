/*
 * Checks the rules of the audio engine for voices, sources, emitters, fades and the built-in sound
 * functions without a sound card. The fixture starts the engine on a FakeAudioDevice, and a test
 * then adds sounds, plays them and uses the returned voice id to find the voice and its source.
 * What the engine told the device is read back from the fake's records. Nothing moves with the
 * clock: fades and soft stops advance when a test calls the tick, and a source ends when the
 * engine stops it or the test sets its state. Ids below AUDIO_FIRST_VOICE_ID name sounds, so one
 * function such as Audio_SetGain serves both.
 */
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Sound_System.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Support/DS_Map.h"
#include "Sound/FakeAudioDevice.h"
#include "support/BuiltinCall.h"

namespace {

std::string g_log;
void Capture(const char* text) { g_log += text; }

// The map slot table grows once and stays: let it grow before the leak
// check takes its totals.
struct MapTableWarm {
  MapTableWarm() { DsMap_Destroy(DsMap_CreateFromArgs(0)); }
};

// Base classes are built in the order listed, so MapTableWarm must stay first for the table to
// have grown before BuiltinTest is set up.
class AudioTest : public MapTableWarm, public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    g_log.clear();
    FakeAudio_Start(&device, Capture);
    InitSoundFunctions();
  }
  void TearDown() override {
    FakeAudio_Stop();
    BuiltinTest::TearDown();
  }

  // Asset sounds with buffers, as a prepared WAV sound has.
  void AddSounds(int n, float gain = 1.0f) {
    // Sound ids run from 0 to n - 1 with the names snd0, snd1 and so on. The buffer numbers from
    // 1000 are made up and were not handed out by the device. A length of -1 leaves it to be
    // worked out when asked for.
    g_AudioSounds.setLength(n);
    g_AudioSoundNames.setLength(n);
    for (int i = 0; i < n; ++i) {
      CAudioSound* s = new CAudioSound();
      s->buffer = int32_t(1000 + i);
      s->gain = gain;
      s->length = -1.0f;
      g_AudioSounds.Items[i] = s;
      g_AudioSoundNames.Items[i] = String_Dup(("snd" + std::to_string(i)).c_str());
    }
  }
  // The voice must still exist. Once another sound has taken its place the old id finds nothing,
  // so tests that need the source later keep it in a variable.
  uint32_t SourceOf(int32_t voiceId) { return Audio_VoiceSource(Audio_FindVoice(voiceId)); }

  FakeAudioDevice device;
};

TEST_F(AudioTest, StartUpMakesTheSourcePoolAndNoAudioLeavesTheEngineOff) {
  EXPECT_EQ(g_AudioSourceCount, 128);
  EXPECT_EQ(g_AudioChannelCount, 128);
  EXPECT_EQ(device.liveSources, 128);
  EXPECT_EQ(device.model, 1);

  Audio_ResetState();
  // With the flag set before Audio_Init the engine stays off, and the built-ins answer with 0 or
  // -1.
  g_NoAudio = 1;
  Audio_Init();
  EXPECT_EQ(Audio_UsesEngine(), 0);
  EXPECT_EQ(Call("audio_system").real, 0);
  EXPECT_EQ(Call("audio_emitter_create").real, -1);
}

// Without a sound device the engine stays on: the sounds load and answer
// questions about themselves; playing one is silent.
TEST_F(AudioTest, WithoutADeviceSoundsStillLoadAndAnswer) {
  Audio_ResetState();
  Audio_SetDevice(nullptr);  // nothing installed: no sound card
  SoundSystem_Init();
  EXPECT_EQ(g_NoAudio, 0);
  EXPECT_TRUE(Audio_EngineOn());
  AddSounds(1);
  EXPECT_TRUE(Audio_Exists(0));
  EXPECT_EQ(Audio_GetType(0), 0);
  EXPECT_EQ(Audio_Find("snd0"), 0);
  Audio_PlaySimpleSound(0, 1.0, 0);
  // Here 0 is the sound id, so the question is whether any voice plays that sound.
  EXPECT_FALSE(Audio_IsPlaying(0));
  SoundSystem_Tick();
  SoundSystem_Quit();
  SoundSystem_Free();
}

TEST_F(AudioTest, ChannelCountRebuildsThePoolAndEmptiesEmitterLists) {
  AddSounds(1);
  int32_t e = Audio_CreateEmitter();
  int32_t v = Audio_PlaySound(e, 0, 1, 1.0);
  ASSERT_GE(v, AUDIO_FIRST_VOICE_ID);
  // Asking for one channel still gives two sources. The rebuild drops the playing voice, and the
  // emitter's slot must be emptied with it or it would point at a voice that is gone.
  Audio_SetChannelCount(1);
  EXPECT_EQ(g_AudioSourceCount, 2);
  EXPECT_EQ(device.liveSources, 2);
  EXPECT_EQ(g_AudioVoices.Count, 0);
  EXPECT_EQ(g_AudioEmitters.Items[e]->voices[0], nullptr);
  g_log.clear();
  // The pool already has two sources, and this request must pass without any message.
  Audio_SetChannelCount(2);
  EXPECT_EQ(g_log, "");
  int32_t again = Audio_PlaySimpleSound(0, 1.0, 0);
  EXPECT_EQ(Audio_FindVoice(again)->sourceIndex, 0);
}

TEST_F(AudioTest, FalloffModels) {
  Audio_SetFalloffModel(3);
  EXPECT_EQ(device.model, 3);
  // An unknown model is reported and the device keeps the one it had.
  Audio_SetFalloffModel(7);
  EXPECT_EQ(device.model, 3);
  EXPECT_NE(g_log.find("Attempting to set audio falloff to unknown model\n"), std::string::npos);
}

TEST_F(AudioTest, PrioritiesDecideWhichVoiceIsStolen) {
  AddSounds(2);
  // Looping voices fill the pool, voice i on source i, and only number 5 has the lower priority
  // 0.5.
  for (int i = 0; i < 128; ++i) ASSERT_GE(Audio_PlaySimpleSound(0, i == 5 ? 0.5 : 1.0, 1), AUDIO_FIRST_VOICE_ID);
  EXPECT_EQ(g_AudioVoices.Count, 128);
  EXPECT_EQ(Audio_PlaySimpleSound(1, 0.5, 0), -1);  // nothing strictly below
  int32_t v = Audio_PlaySimpleSound(1, 1.5, 0);
  ASSERT_GE(v, AUDIO_FIRST_VOICE_ID);
  EXPECT_EQ(Audio_FindVoice(v)->sourceIndex, 5);  // the lowest priority below 1.5
  // A softly stopped voice goes first.
  Audio_StopSound(AUDIO_FIRST_VOICE_ID + 1 + 9);
  // Ids start at AUDIO_FIRST_VOICE_ID + 1, so the voice stopped above is the one on source 9.
  // Stopping dropped its priority to -1e9, which lets even 0.1 take its place.
  int32_t w = Audio_PlaySimpleSound(1, 0.1, 0);
  ASSERT_GE(w, AUDIO_FIRST_VOICE_ID);
  EXPECT_EQ(Audio_FindVoice(w)->sourceIndex, 9);
}

TEST_F(AudioTest, FinishedVoicesAreReusedAndIdsCount) {
  AddSounds(1);
  int32_t a = Audio_PlaySimpleSound(0, 1.0, 0);
  EXPECT_EQ(a, AUDIO_FIRST_VOICE_ID + 1);
  // The fake never ends a sound by itself, so the test marks the source as stopped. The next play
  // then takes over the finished voice: the list stays at one entry, the id moves on by one and
  // the old id is no longer found.
  device.states[SourceOf(a)] = eASS_Stopped;
  int32_t b = Audio_PlaySimpleSound(0, 1.0, 0);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(g_AudioVoices.Count, 1);
  EXPECT_EQ(Audio_FindVoice(a), nullptr);
}

// The gain drops to 0 in the call itself, but the source is stopped by the second tick. Until then
// the voice still counts as active.
TEST_F(AudioTest, SoftStopSilencesAtOnceAndReleasesTwoTicksLater) {
  AddSounds(1);
  int32_t v = Audio_PlaySimpleSound(0, 1.0, 1);
  uint32_t src = SourceOf(v);
  CAudioVoice* voice = Audio_FindVoice(v);
  Audio_StopSound(v);
  EXPECT_EQ(device.Gain(src), 0.0f);
  EXPECT_EQ(voice->priority, -1e9f);
  Audio_Tick();
  EXPECT_TRUE(voice->active);
  Audio_Tick();
  EXPECT_FALSE(voice->active);
  EXPECT_EQ(device.states[src], eASS_Stopped);
}

TEST_F(AudioTest, FadesMoveOncePerTickAndClamp) {
  AddSounds(1);
  int32_t v = Audio_PlaySimpleSound(0, 1.0, 1);
  uint32_t src = SourceOf(v);
  Audio_SetGain(0, 0.0f, 330);  // 30 frames a second: 33 ms a frame, 10 frames
  CAudioSound* s = Audio_GetSound(0);
  EXPECT_EQ(s->fadeFrames, 10);
  // Two ticks more than the ten frames of the fade, so a fade that ran past its target would show.
  for (int i = 0; i < 12; ++i) Audio_Tick();
  EXPECT_EQ(s->gain, 0.0f);
  EXPECT_EQ(device.Gain(src), 0.0f);
  // The target of 2 is above the range, and the gain ends at 1.
  Audio_SetGain(0, 2.0f, 330);
  for (int i = 0; i < 12; ++i) Audio_Tick();
  EXPECT_EQ(s->gain, 1.0f);

  CRoom room;
  room.speed = 60;
  Run_CurrentRoom = &room;
  // At room speed 60 a frame is 1000 / 60 = 16 ms in whole numbers, and 1000 / 16 gives 62 frames.
  Audio_SetGain(v, 0.0f, 1000);
  EXPECT_EQ(Audio_FindVoice(v)->fadeFrames, 62);
  // 5 / 16 is 0 in whole numbers, and the count is raised to one frame.
  Audio_SetGain(v, 0.5f, 5);
  EXPECT_EQ(Audio_FindVoice(v)->fadeFrames, 1);
  // The room is a local variable, so the global pointer must be cleared before it goes out of
  // scope.
  Run_CurrentRoom = nullptr;
}

TEST_F(AudioTest, PitchIsClampedAndEmittersMultiplyIt) {
  AddSounds(1);
  struct {
    float in, out;
  } cases[] = {{0, 0.0039f}, {1000, 256}, {2, 2}};
  int32_t v = Audio_PlaySimpleSound(0, 1.0, 1);
  for (auto& c : cases) {
    Audio_SetPitch(v, c.in);
    EXPECT_EQ(device.Pitch(SourceOf(v)), c.out) << c.in;
  }
  int32_t e = Audio_CreateEmitter();
  int32_t ev = Audio_PlaySound(e, 0, 1, 1.0);
  // The emitter's pitch reaches the voice already playing on it, and a voice started later picks
  // it up as well.
  Audio_SetEmitterPitch(e, 1.5f);
  EXPECT_EQ(device.Pitch(SourceOf(ev)), 1.5f);
  int32_t later = Audio_PlaySound(e, 0, 1, 1.0);
  EXPECT_EQ(device.Pitch(SourceOf(later)), 1.5f);
  // A negative gain does not get through: the emitter still reads 1.
  Audio_SetEmitterGain(e, -1);
  EXPECT_EQ(Audio_GetEmitterGain(e), 1.0f);
}

TEST_F(AudioTest, EmittersAreReusedAndGrowByEight) {
  int32_t a = Audio_CreateEmitter();
  Audio_SetEmitterPosition(a, 5, 6, 7);
  Audio_FreeEmitter(a);
  EXPECT_FALSE(Audio_EmitterExists(a));
  EXPECT_EQ(Audio_CreateEmitter(), a);
  float x, y, z;
  Audio_GetEmitterPosition(a, &x, &y, &z);
  // The freed slot is handed out again with its old position, so a new emitter does not start at
  // the origin here.
  EXPECT_EQ(x, 5);
  // Ids 1 to 8 and the reused 0 make nine emitters, one more than the first eight slots hold, so
  // the list grows to 16.
  for (int i = 1; i < 9; ++i) EXPECT_EQ(Audio_CreateEmitter(), i);
  EXPECT_EQ(g_AudioEmitters.Count, 16);
}

TEST_F(AudioTest, GroupZeroAlwaysCountsAsLoaded) {
  // Group 0 can be neither loaded nor unloaded, so both calls return false although it counts as
  // loaded.
  EXPECT_FALSE(AudioGroup_LoadGroup(0));
  EXPECT_FALSE(AudioGroup_Unload(0));
  EXPECT_TRUE(AudioGroup_IsLoaded(0));
  EXPECT_EQ(AudioGroup_GetProgress(0), 100);
  EXPECT_STREQ(AudioGroup_GetName(3), "<undefined>");
}

TEST_F(AudioTest, LookupsByNameAndId) {
  AddSounds(3);
  MEM_FREE(g_AudioSoundNames.Items[2]);
  g_AudioSoundNames.Items[2] = String_Dup("snd0");
  // Sounds 0 and 2 now share a name, and the later one is found.
  EXPECT_EQ(Audio_Find("snd0"), 2);
  EXPECT_EQ(Audio_Find("none"), -1);
  EXPECT_STREQ(Audio_GetName(AUDIO_BUFFER_SOUND_BASE), "<undefined>");
  EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 1.0f);  // 16-bit stereo, 4 bytes x rate
  EXPECT_EQ(Audio_GetType(0), 0);
  EXPECT_EQ(Audio_GetType(7), -1);
}

TEST_F(AudioTest, PlaySoundChecksItsArguments) {
  AddSounds(3);
  EXPECT_EQ(Call("audio_play_sound", {0, 1}).real, -1);
  EXPECT_NE(std::string(Error_GetLastMessage() ? Error_GetLastMessage() : "").find("Illegal argument count"),
            std::string::npos);
  EXPECT_EQ(Call("audio_play_sound", {0, "x", 0}).real, -1);
  EXPECT_EQ(g_AudioVoices.Count, 0);
  // Fractions are accepted: 2.5 plays sound 2, and a loop value of 0.4 counts as no loop.
  int32_t v = int32_t(Call("audio_play_sound", {2.5, 1, 0.4}).real);
  ASSERT_NE(Audio_FindVoice(v), nullptr);
  EXPECT_EQ(Audio_FindVoice(v)->soundId, 2);
  EXPECT_EQ(Audio_FindVoice(v)->looping, 0);
}

TEST_F(AudioTest, ListenerBuiltIns) {
  Call("audio_set_listener_mask", {-1});
  // The mask is read back as unsigned 32 bits, so -1 returns as 2^32 - 1.
  EXPECT_EQ(Call("audio_get_listener_mask").real, 4294967295.0);
  EXPECT_EQ(Call("audio_get_listener_count").real, 1);
  EXPECT_EQ(Call("audio_get_listener_info", {1}).real, -1);
  EXPECT_EQ(Call("audio_listener_get_data", {1}).real, -1);
  int32_t map = int32_t(Call("audio_get_listener_info", {0}).real);
  EXPECT_GE(map, 0);
  // The map belongs to the caller and has to be destroyed here.
  DsMap_Destroy(map);
  Call("audio_master_gain", {-2});
  EXPECT_EQ(device.listenerGain, 0.0f);
  g_log.clear();
  EXPECT_EQ(Call("audio_music_is_playing").real, 0);
  EXPECT_EQ(g_log, "audio_music_is_playing :: deprecated function\n");
}

}  // namespace
