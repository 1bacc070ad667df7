/*
 * Creates and destroys the pool of device sources, holds the engine's global switches and counts,
 * and runs the per-frame update. Audio_Init makes the pool, and changing the channel count tears
 * it down and builds another. The Ogg workers are tied to the pool, so they are shut down before
 * the sources go and set up again with the new count. Audio_Tick then drives groups, listener,
 * streams, fades, voices, emitters, recorders and queues in a fixed order.
 */
#include "Files/Sound/Audio_Main.h"

#include "Files/Base/Console.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Fade.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Platform/MemoryManager.h"

uint8_t g_NoAudio = 0;
uint32_t* g_AudioSources = nullptr;
int32_t g_AudioSourceCount = 128;
// One less than the sources until the pool is made: Audio_Init asks for 127 + 1 = 128, and
// Audio_CreateSources then sets both counts to what it got.
int32_t g_AudioChannelCount = 127;
uint32_t g_AudioDefaultListenerMask = 1;
int32_t g_AudioNextVoiceId = AUDIO_FIRST_VOICE_ID + 1;

namespace {

constexpr int32_t kOggWorkers = 4;
constexpr int32_t kMaxSources = 4096;
// The count the present pool was asked for: the device may have made fewer,
// and asking for the same again changes nothing.
int32_t g_askedSources = 128;

// Buffers are detached first, since OpenAL will not delete a buffer that a source still holds.
// g_AudioSourceCount must still be the count this pool was made with.
void DeleteSources() {
  if (!g_AudioSources) return;
  CAudioDevice* device = Audio_Device();
  for (int32_t i = 0; i < g_AudioSourceCount; ++i) device->SourceSetInt(g_AudioSources[i], eAP_Buffer, 0);
  device->DeleteSources(g_AudioSourceCount, g_AudioSources);
  MEM_FREE(g_AudioSources);
  g_AudioSources = nullptr;
}

void FadeSounds(cARRAY_CLASS<CAudioSound>& table) {
  for (int32_t i = 0; i < table.Count; ++i) {
    if (CAudioSound* s = table.Items[i]) Audio_StepFade(s);
  }
}

}  // namespace

namespace {
bool g_engineOn = false;
}  // namespace

bool Audio_EngineOn() { return g_engineOn; }
void Audio_SetEngine(bool on) { g_engineOn = on; }

void Audio_CheckALError(const char* context) {
  CAudioDevice* device = Audio_Device();
  int32_t err = device->GetError();
  if (err == 0) return;
  if (context)
    DebugConsole->Output("OpenAL error: %d (%s)\n", err, context);
  else
    DebugConsole->Output("OpenAL error: %d\n", err);
}

STARTUP_CODE void Audio_Init() {
  if (g_NoAudio) {
    // Turning the engine off here makes the later Audio_EngineOn tests fail too.
    Audio_SetEngine(false);
    return;
  }
  if (!Audio_EngineOn()) return;
  if (!g_AudioListener) g_AudioListener = new CAudioListener();
  Audio_CreateSources(g_AudioChannelCount + 1);
  CAudioDevice* device = Audio_Device();
  device->SetDistanceModel(1);
  g_AudioListener->x = g_AudioListener->y = g_AudioListener->z = 0;
  // Looks along +z with +y up. The listener's fields get the same values as the device, because
  // every tick sends them again.
  const float orientation[6] = {0, 0, 1, 0, 1, 0};
  for (int i = 0; i < 6; ++i) g_AudioListener->orientation[i] = orientation[i];
  device->ListenerSet3(eAP_Position, 0, 0, 0);
  device->ListenerOrientation(orientation);
  Audio_CheckALError("Audio_Init");
}

// Any earlier pool must already be deleted, as the pointer is overwritten. The block keeps the
// size first asked for, which is enough for the smaller counts tried later: 256, then 128, then
// 64.
void Audio_CreateSources(int32_t n) {
  CAudioDevice* device = Audio_Device();
  g_askedSources = n;
  // A script's count is not trusted with memory: no device makes more.
  if (n > kMaxSources) n = kMaxSources;
  g_AudioSources = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * size_t(n)));
  device->GenSources(n, g_AudioSources);
  int32_t err = device->GetError();
  if (err != 0) DebugConsole->Output("Error creating audio sources %d\n", err);
  // The device makes all it is asked for or none: ask for fewer until it
  // makes them, so the game keeps its sound.
  while (err != 0 && n > 2) {
    n /= 2;
    device->GenSources(n, g_AudioSources);
    err = device->GetError();
  }
  g_AudioSourceCount = n;
  g_OggAudio.Init(kOggWorkers, n);
  g_AudioChannelCount = n;
  Audio_CheckALError("Audio_CreateSources");
}

void Audio_SetChannelCount(int32_t n) {
  if (!Audio_EngineOn()) return;
  if (n < 2) n = 2;
  // If 256 were asked for and the device made 128, asking for either number again leaves the pool
  // and its playing voices alone.
  if (n == g_AudioSourceCount || n == g_askedSources) return;
  DebugConsole->Output("Audio setting channel count to %d\n", n);
  // The order matters: voices stop while their sources exist, the workers end before the source
  // names they use are deleted, and the emitters forget their voices before the voice table is
  // emptied.
  Audio_StopAll(true);
  g_OggAudio.Shutdown();
  DeleteSources();
  Audio_ClearEmitterVoices();
  g_AudioVoices.setLength(0);
  Audio_CreateSources(n);
}

STARTUP_CODE void Audio_Shutdown() {
  if (!Audio_EngineOn()) return;
  Audio_StopAll(true);
  g_OggAudio.Shutdown();
  // Waits for the group loaders, which walk g_AudioSounds, so it has to come before that table is
  // emptied.
  AudioGroup_Destroy();
  Audio_FreeRecorders();
  Audio_ClearEmitterVoices();
  DeleteSources();
  g_AudioSounds.setLength(0);
  g_AudioVoices.setLength(0);
  g_AudioSoundNames.setLength(0);
  Audio_FreeBufferSounds();
}

void Audio_ResetState() {
  AudioGroup_Destroy();
  g_OggAudio.Shutdown();
  Audio_FreeRecorders();
  // Runs before the counts are reset below, because it deletes g_AudioSourceCount sources.
  DeleteSources();
  Audio_FreeSounds();
  g_AudioVoices.setLength(0);
  Audio_FreeEmitters();
  g_AudioSourceCount = 128;
  g_askedSources = 128;
  g_AudioChannelCount = 127;
  g_AudioDefaultListenerMask = 1;
  g_AudioNextVoiceId = AUDIO_FIRST_VOICE_ID + 1;
}

int32_t Audio_UsesEngine() { return Audio_EngineOn() ? 1 : 0; }

void Audio_SetFalloffModel(int32_t model) {
  if (g_NoAudio) return;
  if (model < 0 || model > 6) {
    DebugConsole->Output("Attempting to set audio falloff to unknown model\n");
    return;
  }
  Audio_Device()->SetDistanceModel(model);
}

// At speed 60 a frame is 1000 / 60 = 16 ms, so 1000 ms take 62 frames. Speeds above 1000 would
// give 0 ms and are held at 1. The result is at least 1, which Audio_StartFade needs for its
// division.
int32_t Audio_FadeFrames(int32_t ms) {
  int32_t speed = (Run_CurrentRoom && Run_CurrentRoom->speed > 0) ? Run_CurrentRoom->speed : 30;
  int32_t frameMs = 1000 / speed;
  if (frameMs < 1) frameMs = 1;
  int32_t frames = ms / frameMs;
  return frames < 1 ? 1 : frames;
}

void Audio_Tick() {
  if (!Audio_EngineOn()) return;
  AudioGroup_Update();
  if (g_AudioListener) g_AudioListener->Update();
  Audio_CheckALError("Audio_Tick Start");
  g_OggAudio.Update();
  // Sounds, buffer sounds and queues step their fades before the voice gains are sent below.
  FadeSounds(g_AudioSounds);
  FadeSounds(g_AudioBufferSounds);
  FadeSounds(g_AudioQueues);
  CAudioDevice* device = Audio_Device();
  // Voices added during the loop wait for the next tick; the second test in the loop covers a
  // table that shrinks.
  int32_t present = g_AudioVoices.Count;
  for (int32_t i = 0; i < present && i < g_AudioVoices.Count; ++i) {
    CAudioVoice* v = g_AudioVoices.Items[i];
    // A stopped queue that never played has an inactive voice with a release
    // count: it is released like any other, or its pieces are never given back.
    if (v->releaseCounter > 0) {
      // A count of 1 becomes 2 on this tick and 3 on the next, when the voice is stopped for good.
      if (++v->releaseCounter > 2) Audio_StopVoice(v, true);
      continue;
    }
    if (!v->active) continue;
    Audio_StepFade(v);
    uint32_t src = Audio_VoiceSource(v);
    if (!src) continue;
    device->SourceSetFloat(src, eAP_Gain, Audio_VoiceGain(v));
  }
  Audio_UpdateEmitters();
  Audio_UpdateRecorders();
  for (int32_t i = 0; i < g_AudioQueues.Count; ++i) {
    if (!g_AudioQueues.Items[i]) continue;
    int32_t id = AUDIO_QUEUE_BASE + i;
    if (CAudioVoice* v = Audio_FindVoiceBySound(id)) Audio_QueueCleanup(v, id, false);
  }
  Audio_CheckALError("Audio_Tick End");
}
