/*
 * Keeps the emitters in a table indexed by id, and the single listener. Most setters only store
 * values: the update pass later sends each active emitter's position and velocity to the sources
 * of its voices, and the listener sends its own in its update. Falloff, emitter pitch and master
 * gain go to the device at once. The update pass also lets go of voices that have ended, which
 * frees their entries for new ones. Emitters and voices point at each other, so both links have to
 * be cleared together.
 */
#include "Files/Sound/Audio_Emitter.h"

#include "Files/Base/Console.h"
#include "Files/Support/DS_Map.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Platform/SlotTable.h"

cARRAY_CLASS<CAudioEmitter> g_AudioEmitters;
CAudioListener* g_AudioListener = nullptr;

namespace {
// The table's length (g_AudioEmitters.Count) is its capacity: slots past the
// ones handed out are null.
int32_t g_emittersHandedOut = 0;
SFreeSlots g_freeEmitters;  // freed emitters, lowest first
constexpr STableGrowth kEmitterGrowth{8, 2};

// Null when the engine is off, the id is out of range or the slot was never filled. It does not
// look at active, so an emitter that has been freed is still found while its object is in the
// table.
CAudioEmitter* Emitter(int32_t id) {
  if (!Audio_EngineOn() || id < 0 || id >= g_AudioEmitters.Count) return nullptr;
  return g_AudioEmitters.Items[id];
}

// Leaves out empty entries, voices with a release count running and voices without a source.
bool Playable(CAudioVoice* v) {
  return v && v->active && v->releaseCounter == 0 && Audio_VoiceSource(v) != 0;
}

}  // namespace

void* CAudioEmitter::operator new(size_t size) { return MEM_ALLOC(size); }
void CAudioEmitter::operator delete(void* p) { MEM_FREE(p); }

// The listener mask is copied from the default at construction; changing the default later does
// not alter this emitter.
CAudioEmitter::CAudioEmitter()
    : x(0), y(0), z(0), vx(0), vy(0), vz(0), active(0), refDistance(100), maxDistance(100000),
      falloffFactor(1), gain(1), pitch(1), listenerMask(g_AudioDefaultListenerMask), voiceCount(0), voices(nullptr) {}

// Only the array of pointers belongs to the emitter, not the voices in it.
CAudioEmitter::~CAudioEmitter() { MEM_FREE(voices); }

// Takes the first entry that is empty or whose voice is inactive, and grows the array only when
// there is none. A voice therefore holds its entry only while it is active. The listener mask is
// copied now, so a later change to the emitter's mask does not reach this voice.
void CAudioEmitter::AddVoice(CAudioVoice* voice) {
  voice->emitter = this;
  voice->listenerMask = listenerMask;
  for (int32_t i = 0; i < voiceCount; ++i) {
    if (!voices[i] || !voices[i]->active) {
      voices[i] = voice;
      return;
    }
  }
  // Grows by one entry at a time, so voiceCount is both the length and the capacity.
  voices = static_cast<CAudioVoice**>(MEM_REALLOC(voices, sizeof(CAudioVoice*) * size_t(voiceCount + 1)));
  voices[voiceCount++] = voice;
}

// Entries are nulled in place and not closed up, so a loop running over the array by index skips
// no voice when one is removed. Loops over voices must expect null entries.
void CAudioEmitter::RemoveVoice(CAudioVoice* voice) {
  for (int32_t i = 0; i < voiceCount; ++i)
    if (voices[i] == voice) voices[i] = nullptr;
  voice->emitter = nullptr;
}

// Touches just the array and never follows the pointers, so the voices' own emitter links stay as
// they were.
void CAudioEmitter::ClearVoices() {
  for (int32_t i = 0; i < voiceCount; ++i) voices[i] = nullptr;
}

void* CAudioListener::operator new(size_t size) { return MEM_ALLOC(size); }
void CAudioListener::operator delete(void* p) { MEM_FREE(p); }

CAudioListener::CAudioListener()
    : x(0), y(0), z(0), vx(0), vy(0), vz(0), orientation{0, 0, -1, 0, 0, 1}, gain(1) {}

// The error is read after each call because reading clears it; that way a message names the call
// that failed. Gain is not sent here, as SetGain passes it on directly.
void CAudioListener::Update() {
  CAudioDevice* device = Audio_Device();
  if (!device->HasContext()) return;
  int32_t err;
  device->ListenerSet3(eAP_Position, x, y, z);
  if ((err = device->GetError()) != 0) DebugConsole->Output("Error setting listener position %d\n", err);
  device->ListenerSet3(eAP_Velocity, vx, vy, vz);
  if ((err = device->GetError()) != 0) DebugConsole->Output("Error setting listener velocity %d\n", err);
  device->ListenerOrientation(orientation);
  if ((err = device->GetError()) != 0) DebugConsole->Output("Error setting listener orientation %d\n", err);
}

void CAudioListener::SetGain(float g) {
  gain = g;
  Audio_Device()->ListenerGain(g);
}

int32_t Audio_CreateEmitter() {
  if (!Audio_EngineOn()) return -1;
  int32_t i = Table_TakeSlot(&g_AudioEmitters.Items, &g_emittersHandedOut, &g_AudioEmitters.Count, &g_freeEmitters,
                             kEmitterGrowth);
  // Bound only after the slot is taken, since that call receives the address of Items and may
  // replace the array.
  CAudioEmitter*& e = g_AudioEmitters.Items[i];
  // An object left in the slot by a freed emitter is used again with its falloff, gain, pitch,
  // mask and position as last set; the constructor's defaults apply only to a new object.
  if (!e) e = new CAudioEmitter();
  e->active = 1;
  return i;
}

// Stops the playable voices, then marks the emitter inactive. The object stays in its slot for
// reuse.
void Audio_FreeEmitter(int32_t id) {
  CAudioEmitter* e = Emitter(id);
  if (!e) return;
  for (int32_t i = 0; i < e->voiceCount; ++i)
    if (Playable(e->voices[i])) Audio_StopSound(e->voices[i]->voiceId);
  // Only an active emitter gives its id back, so freeing twice cannot put the same id on the free
  // list twice.
  if (e->active) g_freeEmitters.Push(id);
  e->active = 0;
}

bool Audio_EmitterExists(int32_t id) {
  if (g_NoAudio) return false;
  CAudioEmitter* e = Emitter(id);
  return e && e->active;
}

// Reaches the sources at the next Audio_UpdateEmitters, as does the velocity.
void Audio_SetEmitterPosition(int32_t id, float x, float y, float z) {
  if (CAudioEmitter* e = Emitter(id)) {
    e->x = x;
    e->y = y;
    e->z = z;
  }
}

void Audio_SetEmitterVelocity(int32_t id, float x, float y, float z) {
  if (CAudioEmitter* e = Emitter(id)) {
    e->vx = x;
    e->vy = y;
    e->vz = z;
  }
}

void Audio_GetEmitterPosition(int32_t id, float* x, float* y, float* z) {
  CAudioEmitter* e = Emitter(id);
  *x = e ? e->x : 0;
  *y = e ? e->y : 0;
  *z = e ? e->z : 0;
}

void Audio_GetEmitterVelocity(int32_t id, float* x, float* y, float* z) {
  CAudioEmitter* e = Emitter(id);
  *x = e ? e->vx : 0;
  *y = e ? e->vy : 0;
  *z = e ? e->vz : 0;
}

// Stores the values and also sends them to voices already playing, because the update pass sends
// only position and velocity.
void Audio_SetEmitterFalloff(int32_t id, float refDistance, float maxDistance, float factor) {
  CAudioEmitter* e = Emitter(id);
  if (!e) return;
  e->refDistance = refDistance;
  e->maxDistance = maxDistance;
  e->falloffFactor = factor;
  CAudioDevice* device = Audio_Device();
  for (int32_t i = 0; i < e->voiceCount; ++i) {
    CAudioVoice* v = e->voices[i];
    uint32_t src = Audio_VoiceSource(v);
    if (!Audio_VoiceIsPlaying(v) || !src) continue;
    device->SourceSetFloat(src, eAP_MaxDistance, maxDistance);
    device->SourceSetFloat(src, eAP_ReferenceDistance, refDistance);
    device->SourceSetFloat(src, eAP_RolloffFactor, factor);
    if (device->GetError() != 0) DebugConsole->Output("Error updating emitter\n");
  }
}

// A negative gain is ignored and the old one kept, unlike the master gain, which is raised to 0.
// No source is touched here.
void Audio_SetEmitterGain(int32_t id, float gain) {
  if (g_NoAudio || gain < 0) return;
  if (CAudioEmitter* e = Emitter(id)) e->gain = gain;
}

float Audio_GetEmitterGain(int32_t id) {
  CAudioEmitter* e = Emitter(id);
  return e ? e->gain : 0;
}

void Audio_SetEmitterPitch(int32_t id, float pitch) {
  if (g_NoAudio || pitch < 0) return;
  CAudioEmitter* e = Emitter(id);
  if (!e) return;
  e->pitch = pitch;
  for (int32_t i = 0; i < e->voiceCount; ++i) {
    CAudioVoice* v = e->voices[i];
    if (!Playable(v)) continue;
    CAudioSound* sound = Audio_GetSound(v->soundId);
    // The source gets the product of both pitches: emitter pitch 1.5 on a sound with pitch 2 plays
    // at 3.
    if (sound) Audio_Device()->SourceSetFloat(Audio_VoiceSource(v), eAP_Pitch, pitch * sound->pitch);
  }
}

float Audio_GetEmitterPitch(int32_t id) {
  CAudioEmitter* e = Emitter(id);
  return e ? e->pitch : 1;
}

uint32_t Audio_GetEmitterListenerMask(int32_t id) {
  CAudioEmitter* e = Emitter(id);
  return e ? e->listenerMask : 1;
}

void Audio_SetEmitterListenerMask(int32_t id, uint32_t mask) {
  if (CAudioEmitter* e = Emitter(id)) e->listenerMask = mask;
}

// For each voice of an active emitter, decides whether it is still live, then either moves its
// source or releases the voice. Voices of a freed emitter are no longer visited.
void Audio_UpdateEmitters() {
  CAudioDevice* device = Audio_Device();
  for (int32_t i = 0; i < g_AudioEmitters.Count; ++i) {
    CAudioEmitter* e = g_AudioEmitters.Items[i];
    if (!e || !e->active) continue;
    for (int32_t k = 0; k < e->voiceCount; ++k) {
      CAudioVoice* v = e->voices[k];
      if (!v) continue;
      CAudioSound* sound = Audio_GetSound(v->soundId);
      uint32_t src = Audio_VoiceSource(v);
      bool live = false;
      if (v->active && sound) {
        // For these sounds the active flag alone decides, whatever state the source is in, so a
        // source that has stopped does not release the voice here.
        if (sound->streamed || sound->compressed) {
          live = true;
        } else if (src) {
          EAudioSourceState st = device->SourceState(src);
          // Paused counts as live so that the voice can resume; initial and stopped count as
          // ended.
          live = st == eASS_Playing || st == eASS_Paused;
        }
      }
      if (live) {
        if (src) {
          device->SourceSet3(src, eAP_Position, e->x, e->y, e->z);
          device->SourceSet3(src, eAP_Velocity, e->vx, e->vy, e->vz);
          if (device->GetError() != 0) DebugConsole->Output("Error updating emitter\n");
        }
        continue;
      }
      // Both links are cut: the voice forgets the emitter, and the nulled entry can be taken by
      // AddVoice.
      v->active = 0;
      v->releaseCounter = 0;
      v->stopping = 0;
      v->emitter = nullptr;
      e->voices[k] = nullptr;
      // Its source has ended: a buffer left on it could not be deleted later
      // (a freed buffer sound, an unloaded group) and would stay for good.
      if (src) device->SourceSetInt(src, eAP_Buffer, 0);
    }
  }
}

void Audio_ClearEmitterVoices() {
  for (int32_t i = 0; i < g_AudioEmitters.Count; ++i)
    if (g_AudioEmitters.Items[i]) g_AudioEmitters.Items[i]->ClearVoices();
}

// There is one listener, index 0; other indexes are ignored here and in the functions below. The
// values wait for the listener's Update.
void Audio_SetListenerPosition(int32_t index, float x, float y, float z) {
  if (index != 0 || !g_AudioListener) return;
  g_AudioListener->x = x;
  g_AudioListener->y = y;
  g_AudioListener->z = z;
}

void Audio_SetListenerVelocity(int32_t index, float x, float y, float z) {
  if (index != 0 || !g_AudioListener) return;
  g_AudioListener->vx = x;
  g_AudioListener->vy = y;
  g_AudioListener->vz = z;
}

void Audio_SetListenerOrientation(int32_t index, float ax, float ay, float az, float ux, float uy, float uz) {
  if (index != 0 || !g_AudioListener) return;
  float* o = g_AudioListener->orientation;
  // The first three values are the look-at vector, the last three the up vector.
  o[0] = ax, o[1] = ay, o[2] = az, o[3] = ux, o[4] = uy, o[5] = uz;
}

int32_t Audio_GetListenerData(int32_t index) {
  if (index != 0 || !g_AudioListener) return -1;
  const CAudioListener* l = g_AudioListener;
  const float* o = l->orientation;
  // Each entry is a key, a number and a string; a null string means the number is the value.
  return DsMap_CreateFromArgs(12, "x", double(l->x), nullptr, "y", double(l->y), nullptr, "z", double(l->z), nullptr,
                              "vx", double(l->vx), nullptr, "vy", double(l->vy), nullptr, "vz", double(l->vz), nullptr,
                              "lookat_x", double(o[0]), nullptr, "lookat_y", double(o[1]), nullptr, "lookat_z",
                              double(o[2]), nullptr, "up_x", double(o[3]), nullptr, "up_y", double(o[4]), nullptr,
                              "up_z", double(o[5]), nullptr);
}

void Audio_SetMasterGain(int32_t index, float gain) {
  if (g_NoAudio || !Audio_EngineOn() || index != 0 || !g_AudioListener) return;
  // Negative gains become 0, and the result is sent to the device immediately.
  g_AudioListener->SetGain(gain < 0 ? 0 : gain);
}

float Audio_GetMasterGain(int32_t index) {
  if (index != 0 || !g_AudioListener) return 0;
  return g_AudioListener->gain;
}

int32_t Audio_GetListenerInfo(int32_t index) {
  if (index != 0) return -1;
  return DsMap_CreateFromArgs(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

int32_t Audio_GetListenerCount() { return 1; }

uint32_t Audio_GetDefaultListenerMask() { return g_AudioDefaultListenerMask; }
void Audio_SetDefaultListenerMask(uint32_t mask) { g_AudioDefaultListenerMask = mask; }

// Answers 1 when the engine is off, the id is below the voice range or no such voice is found.
uint32_t Audio_GetVoiceListenerMask(int32_t id) {
  if (g_NoAudio || !Audio_EngineOn() || id < AUDIO_FIRST_VOICE_ID) return 1;
  CAudioVoice* v = Audio_FindVoice(id);
  return v ? v->listenerMask : 1;
}

// Changes this voice alone; its emitter keeps its own mask.
void Audio_SetVoiceListenerMask(int32_t id, uint32_t mask) {
  if (g_NoAudio || !Audio_EngineOn() || id < AUDIO_FIRST_VOICE_ID) return;
  if (CAudioVoice* v = Audio_FindVoice(id)) v->listenerMask = mask;
}

STARTUP_CODE void Audio_FreeEmitters() {
  // The count of slots handed out and the free list must be reset along with the table, or ids
  // from the old table would be given out again.
  g_AudioEmitters.setLength(0);
  g_emittersHandedOut = 0;
  g_freeEmitters.Clear();
  delete g_AudioListener;
  // Nulled because the listener functions test this pointer before use.
  g_AudioListener = nullptr;
}
