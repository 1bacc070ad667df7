/*
 * Gives each play of a sound a voice bound to one device source, and later finds voices again by
 * id. A play checks the engine, the sound and its group, takes a voice from the table, gives it a
 * fresh id, sets up its source and starts it. Ids from AUDIO_FIRST_VOICE_ID on name one voice;
 * lower ones name a sound, buffer sound or queue and reach its stored values and its voices.
 * Streamed and compressed sounds run through g_OggAudio on the channel numbered by the voice's
 * source index, while others play a library buffer directly on the source.
 */
#include "Files/Sound/Audio_Voice.h"

#include <cmath>
#include <cstdint>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Fade.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Sound.h"

// A released voice keeps its slot and is taken again by a later play, so the slot number and
// sourceIndex stay equal.
cARRAY_CLASS<CAudioVoice> g_AudioVoices;

namespace {

// So low that Audio_AllocVoice prefers a voice in its soft stop when it has to steal one from a
// full table.
constexpr float kSoftStopPriority = -1e9f;

// A half-open range: AUDIO_QUEUE_BASE is a queue id, AUDIO_FIRST_VOICE_ID already a voice id.
bool IsQueueId(int32_t id) { return id >= AUDIO_QUEUE_BASE && id < AUDIO_FIRST_VOICE_ID; }

// Either flag sends the sound through g_OggAudio instead of a library buffer. Null counts as not
// streamed, so the result of a lookup can be passed in unchecked.
bool StreamedSound(const CAudioSound* s) { return s && (s->streamed || s->compressed); }

// A field of the voice for a voice id, else of the sound; `none` when
// there is neither (or the engine is off).
template <class Get>
float VoiceOrSound(int32_t id, float none, Get get) {
  // `get` is compiled for both CAudioVoice and CAudioSound, so callers pass a generic lambda that
  // reads a field both types have.
  if (!Audio_EngineOn()) return none;
  if (id >= AUDIO_FIRST_VOICE_ID) {
    CAudioVoice* v = Audio_FindVoice(id);
    return v ? get(v) : none;
  }
  CAudioSound* sound = Audio_GetSound(id);
  return sound ? get(sound) : none;
}


// OpenAL refuses a negative gain and keeps the one before: the game's
// negative gain is silence.
float Audible(float gain) { return gain > 0 ? gain : 0.0f; }

// The answer of every play: the voice's id once it plays; -1 when its start
// fails (a streamed file not found, no buffer), since the id would name no
// voice that plays.
int32_t StartedVoiceId(CAudioSound* sound, CAudioVoice* voice) {
  if (Audio_StartVoice(sound, voice)) return voice->voiceId;
  // An emitter play has joined the voice to its emitter by now, so a failed start must take it off
  // again.
  if (voice->emitter) voice->emitter->RemoveVoice(voice);
  return -1;
}

// A voice starting a sound: a fresh id, full gain, no fade.
void BeginVoice(CAudioVoice* voice, int32_t soundId, int32_t loop, double priority) {
  voice->voiceId = Audio_TakeVoiceId();
  voice->soundId = soundId;
  voice->looping = loop > 0 ? 1 : 0;
  voice->priority = float(priority);
  voice->gain = 1.0f;
  // A reused record keeps the last voice's pitch otherwise.
  voice->pitch = 1.0f;
  // A fade count left from the record's last play must not carry over into this one.
  voice->fadeFrames = 0;
}

// Writes *result only when it returns false, and the caller then returns that value unchanged. An
// engine that is off gives -1 and an unknown sound 0; a group that is not loaded gives -1 to the
// simple play and 0 to the other two.
bool PlayPrelude(int32_t soundId, bool simple, int32_t* result) {
  if (g_NoAudio || !Audio_EngineOn()) {
    *result = -1;
    return false;
  }
  CAudioSound* sound = Audio_GetSound(soundId);
  if (!sound) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    *result = 0;
    return false;
  }
  if (!AudioGroup_IsLoaded(sound->group)) {
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->group);
    *result = simple ? -1 : 0;
    return false;
  }
  return true;
}

}  // namespace

// Multiplies the three gains: voice 0.5, sound 0.8 and emitter 0.5 give 0.2. A negative voice or
// sound gain counts as 0 and silences the product, while a sound that can't be found counts as 1.
float Audio_VoiceGain(const CAudioVoice* v) {
  CAudioSound* sound = Audio_GetSound(v->soundId);
  float soundGain = (sound && !g_NoAudio) ? Audible(sound->gain) : 1.0f;
  float g = Audible(v->gain) * soundGain;
  if (v->emitter) g *= v->emitter->gain;
  return g;
}

// Voices come from the engine's allocator, so new and delete have to stay a matching pair.
void* CAudioVoice::operator new(size_t size) { return MEM_ALLOC(size); }
void CAudioVoice::operator delete(void* p) { MEM_FREE(p); }

// The source index stays -1 until Audio_AllocVoice puts the voice in the table; until then
// Audio_VoiceSource answers 0 for it.
CAudioVoice::CAudioVoice()
    : looping(0),
      active(0),
      releaseCounter(0),
      streamed(0),
      stopping(0),
      sourceIndex(-1),
      voiceId(0),
      soundId(0),
      priority(1.0f),
      pitch(1.0f),
      gain(1.0f),
      gainStep(0),
      fadeFrames(0),
      listenerMask(g_AudioDefaultListenerMask),
      emitter(nullptr) {}

// Takes null and any index outside the pool. Callers test for 0 before they touch the device,
// which lets the voice bookkeeping run without sources.
uint32_t Audio_VoiceSource(const CAudioVoice* voice) {
  if (!voice || voice->sourceIndex < 0 || voice->sourceIndex >= g_AudioSourceCount || !g_AudioSources) return 0;
  return g_AudioSources[voice->sourceIndex];
}

int32_t Audio_TakeVoiceId() {
  // Past the largest 32-bit id the count starts again above the sound and queue
  // ids, passing any id a voice still holds.
  for (;;) {
    int32_t id = g_AudioNextVoiceId;
    // The next id is chosen by comparison before adding, so the signed count never overflows:
    // INT32_MAX itself is handed out, and AUDIO_FIRST_VOICE_ID + 1 follows it.
    g_AudioNextVoiceId = id == INT32_MAX ? AUDIO_FIRST_VOICE_ID + 1 : id + 1;
    if (!Audio_FindVoice(id)) return id;
  }
}

CAudioVoice* Audio_FindVoice(int32_t voiceId) {
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) {
    CAudioVoice* v = g_AudioVoices.Items[i];
    // A voice stopped at once is gone for the game, though its worker may
    // still be ending its stream.
    if (v && v->active && v->releaseCounter == 0 && !v->stopping && v->voiceId == voiceId) return v;
  }
  return nullptr;
}

// Unlike Audio_FindVoice this also finds inactive voices, which is how a queue that holds pieces
// but has not started yet is reached. With several voices on one sound, the lowest slot wins.
CAudioVoice* Audio_FindVoiceBySound(int32_t soundId) {
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) {
    CAudioVoice* v = g_AudioVoices.Items[i];
    if (v && v->releaseCounter == 0 && v->soundId == soundId) return v;
  }
  return nullptr;
}

// A paused voice counts as playing. Null is allowed, because AnyVoice passes on whatever
// Audio_FindVoice returns.
bool Audio_VoiceIsPlaying(CAudioVoice* voice) {
  if (!voice || !voice->active || voice->stopping) return false;
  CAudioSound* sound = Audio_GetSound(voice->soundId);
  if (!sound) return false;
  // A stream's source may not have been started by its worker yet, so the voice's own flags decide
  // and the source state is not asked.
  if (StreamedSound(sound)) return true;
  uint32_t src = Audio_VoiceSource(voice);
  if (!src) return false;
  EAudioSourceState st = Audio_Device()->SourceState(src);
  return st == eASS_Playing || st == eASS_Paused;
}

bool Audio_VoiceIsPaused(CAudioVoice* voice) {
  if (!voice || !voice->active) return false;
  // A stream's pause is its channel's flag: the worker may not have started
  // the source yet, or be seeking on it.
  if (voice->streamed) return !voice->stopping && g_OggAudio.IsPaused(voice->sourceIndex);
  uint32_t src = Audio_VoiceSource(voice);
  return src && Audio_Device()->SourceState(src) == eASS_Paused;
}

// A voice id tests that voice alone; any other id is true as soon as one voice of the sound passes
// the test.
static bool AnyVoice(int32_t id, bool (*test)(CAudioVoice*)) {
  if (g_NoAudio || !Audio_EngineOn()) return false;
  if (id >= AUDIO_FIRST_VOICE_ID) return test(Audio_FindVoice(id));
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) {
    CAudioVoice* v = g_AudioVoices.Items[i];
    // A voice in its soft stop is silent and gone for the game, as its own id says.
    if (v && v->soundId == id && v->releaseCounter == 0 && test(v)) return true;
  }
  return false;
}

bool Audio_IsPlaying(int32_t id) { return AnyVoice(id, Audio_VoiceIsPlaying); }
bool Audio_IsPaused(int32_t id) { return AnyVoice(id, Audio_VoiceIsPaused); }

// Looks for a voice in a fixed order: the one the queue already has, a free or finished one, a new
// one while the table is below the channel count, and last the one with the lowest priority under
// the caller's. Returns null when none gives way, which the play functions turn into -1. The voice
// still carries its old fields, so BeginVoice must follow.
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
  if (g_NoAudio) return nullptr;
  bool s = StreamedSound(Audio_GetSound(soundId));
  CAudioDevice* device = Audio_Device();
  // A queue keeps to one voice, since its pieces wait on that voice's source; a second voice would
  // start a source without them.
  if (IsQueueId(soundId)) {
    CAudioVoice* v = Audio_FindVoiceBySound(soundId);
    if (v) return v;
  }
  int32_t present = g_AudioVoices.Count;
  for (int32_t i = 0; i < present; ++i) {
    CAudioVoice* v = g_AudioVoices.Items[i];
    uint32_t src = Audio_VoiceSource(v);
    // Pieces still sit on this queue's source, perhaps before its first play, so the voice is not
    // free even when it is inactive.
    if (IsQueueId(v->soundId) && src && device->SourceGetInt(src, eAP_BuffersQueued) > 0) continue;
    if (!v->active) return v;
    if (!v->streamed) {
      // A sound that ran to its end may still have its voice marked active; the source state shows
      // that it is over. A voice without a source counts as stopped.
      EAudioSourceState st = src ? device->SourceState(src) : eASS_Stopped;
      if (st == eASS_Stopped || st == eASS_Initial) {
        // Released while soundId still names the old sound, because the queue cleanup is given
        // that id.
        Audio_ReleaseVoice(v);
        return v;
      }
      continue;
    }
    // The worker may still be ending the old stream on this source, so only another stream may
    // take the voice over; a plain sound would meet the worker there.
    if (v->stopping && s) {
      if (v->emitter) v->emitter->RemoveVoice(v);
      return v;
    }
  }
  if (g_AudioVoices.Count < g_AudioChannelCount) {
    CAudioVoice* v = new CAudioVoice();
    int32_t at = g_AudioVoices.Count;
    g_AudioVoices.setLength(at + 1);
    g_AudioVoices.Items[at] = v;
    v->sourceIndex = at;
    return v;
  }
  CAudioVoice* lowest = nullptr;
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) {
    CAudioVoice* v = g_AudioVoices.Items[i];
    // An immediate stop of a stream only asks the channel to stop, so its source is not free at
    // once for a plain sound.
    if (v->streamed && !s) continue;
    // The priority must be strictly lower. With voices at 5, 2 and 8, a play at 3 takes the one at
    // 2, but a play at 2 takes none.
    if (v->priority < priority && (!lowest || v->priority < lowest->priority)) lowest = v;
  }
  if (lowest) {
    Audio_StopVoice(lowest, true);
    return lowest;
  }
  return nullptr;
}

// Starts the voice's source or its stream channel, and marks the voice active only when that start
// was not refused. Gain, pitch and position must be set before, since the sound may be heard from
// here on.
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice) {
  if (g_NoAudio || !sound || !voice) return false;
  CAudioDevice* device = Audio_Device();
  uint32_t src = Audio_VoiceSource(voice);
  // The pieces are already queued on the source, so there is no buffer to attach and no loop flag
  // to set.
  if (sound->playQueue) {
    if (src) device->SourcePlay(src);
  } else if (!StreamedSound(sound)) {
    // A buffer of 0 is not prepared and -1 means none, so neither can be played.
    if (sound->buffer <= 0 || !src) return false;
    device->SourceSetInt(src, eAP_Buffer, sound->buffer);
    if (device->GetError() != 0) DebugConsole->Output("Error setting sample buffer\n");
    device->SourceSetInt(src, eAP_Looping, voice->looping ? 1 : 0);
    if (sound->trackPosition > 0) {
      device->SourceSetFloat(src, eAP_SecOffset, sound->trackPosition);
      Audio_CheckALError("set track position offset failed");
    }
    device->SourcePlay(src);
  } else {
    // Without a source (no sound device) nothing would ever end the stream.
    if (!src) return false;
    // The path is looked up once and kept in the record; compressed sounds that are not streamed
    // skip the search.
    if (sound->streamed && !sound->resolvedPath) g_OggAudio.FindFile(sound);
    if (!g_OggAudio.PlaySound(voice->sourceIndex, sound, voice->looping != 0, sound->trackPosition)) return false;
  }
  voice->stopping = 0;
  voice->streamed = StreamedSound(sound) ? 1 : 0;
  voice->active = 1;
  return true;
}

// Plays without a place in the world. The source keeps its settings from the play before, so each
// one that matters here is written again.
int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop) {
  int32_t result;
  if (!PlayPrelude(soundId, true, &result)) return result;
  CAudioSound* sound = Audio_GetSound(soundId);
  CAudioVoice* voice = Audio_AllocVoice(soundId, float(priority));
  if (!voice) return -1;
  CAudioDevice* device = Audio_Device();
  uint32_t src = Audio_VoiceSource(voice);
  // Audio_AllocVoice returns the queue's own voice even while it plays. Refusing before BeginVoice
  // leaves the running queue its id, gain and priority.
  if (sound->playQueue && src && device->SourceState(src) == eASS_Playing) return -1;
  // Reading the error also clears it, so an older error is not reported as this play's failure
  // below.
  if (device->GetError() != 0) DebugConsole->Output("Error before playing sample %d\n", soundId);
  BeginVoice(voice, soundId, loop, priority);
  voice->listenerMask = g_AudioDefaultListenerMask;
  if (src) {
    device->SourceSetFloat(src, eAP_MaxDistance, AUDIO_NONPOSITIONAL_MAX_DISTANCE);
    device->SourceSetFloat(src, eAP_Gain, Audible(sound->gain));
    device->SourceSetFloat(src, eAP_Pitch, sound->pitch);
    // Position 0,0,0 relative to the listener moves along with it, so the sound stays centred and
    // does not fade with distance.
    device->SourceSetInt(src, eAP_SourceRelative, 1);
    device->SourceSet3(src, eAP_Position, 0, 0, 0);
    device->SourceSet3(src, eAP_Velocity, 0, 0, 0);
  }
  int32_t id = StartedVoiceId(sound, voice);
  if (device->GetError() != 0) DebugConsole->Output("Error playing simple sound %d\n", soundId);
  return id;
}

// Plays at a fixed point with its own distance settings and no emitter, so nothing here moves the
// sound after it starts.
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double refDistance, double maxDistance,
                          double factor, int32_t loop, double priority) {
  int32_t result;
  if (!PlayPrelude(soundId, false, &result)) return result;
  CAudioSound* sound = Audio_GetSound(soundId);
  CAudioVoice* voice = Audio_AllocVoice(soundId, float(priority));
  if (!voice) return -1;
  BeginVoice(voice, soundId, loop, priority);
  CAudioDevice* device = Audio_Device();
  uint32_t src = Audio_VoiceSource(voice);
  if (device->GetError() != 0) DebugConsole->Output("Error prior to playing sample\n");
  if (src) {
    // Takes the source back to world coordinates, as its last play may have been a simple one
    // relative to the listener.
    device->SourceSetInt(src, eAP_SourceRelative, 0);
    device->SourceSetFloat(src, eAP_Gain, Audible(sound->gain));
    device->SourceSetFloat(src, eAP_Pitch, sound->pitch);
    if (device->GetError() != 0) DebugConsole->Output("Error setting sample buffer\n");
    device->SourceSetFloat(src, eAP_MaxDistance, float(maxDistance));
    if (device->GetError() != 0) DebugConsole->Output("Error playing sample\n");
    device->SourceSetFloat(src, eAP_ReferenceDistance, float(refDistance));
    device->SourceSetFloat(src, eAP_RolloffFactor, float(factor));
    device->SourceSet3(src, eAP_Position, float(x), float(y), float(z));
    device->SourceSet3(src, eAP_Velocity, 0, 0, 0);
    if (device->GetError() != 0) DebugConsole->Output("Error updating sample position\n");
  }
  return StartedVoiceId(sound, voice);
}

// Plays on an emitter, which supplies the position, velocity and distance settings. The emitter is
// checked before the sound, so a bad emitter gives -1 even when the sound is unknown too.
int32_t Audio_PlaySound(int32_t emitterId, int32_t soundId, int32_t loop, double priority) {
  if (g_NoAudio || !Audio_EngineOn()) return -1;
  CAudioDevice* device = Audio_Device();
  if (device->GetError() != 0) DebugConsole->Output("Error prior to playing sample 2 %d\n", soundId);
  if (emitterId < 0 || emitterId >= g_AudioEmitters.Count) return -1;
  CAudioEmitter* emitter = g_AudioEmitters.Items[emitterId];
  if (!emitter || !emitter->active) {
    DebugConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterId);
    return -1;
  }
  int32_t result;
  if (!PlayPrelude(soundId, false, &result)) return result;
  CAudioSound* sound = Audio_GetSound(soundId);
  CAudioVoice* voice = Audio_AllocVoice(soundId, float(priority));
  if (!voice) return -1;
  BeginVoice(voice, soundId, loop, priority);
  // Joined before the start, so that StartedVoiceId can undo it in one place when the start fails.
  emitter->AddVoice(voice);
  uint32_t src = Audio_VoiceSource(voice);
  if (device->GetError() != 0) DebugConsole->Output("Error prior to playing sample %d\n", soundId);
  if (src) {
    device->SourceSetInt(src, eAP_SourceRelative, 0);
    device->SourceSetFloat(src, eAP_MaxDistance, emitter->maxDistance);
    // The emitter scales the sound: gains 0.5 and 0.8 give 0.4 here, and pitches 2 and 0.5 give 1
    // below. The voice's own gain is left out because BeginVoice has just set it to 1.
    device->SourceSetFloat(src, eAP_Gain, emitter->gain * Audible(sound->gain));
    device->SourceSetFloat(src, eAP_Pitch, emitter->pitch * sound->pitch);
    device->SourceSetFloat(src, eAP_ReferenceDistance, emitter->refDistance);
    device->SourceSetFloat(src, eAP_RolloffFactor, emitter->falloffFactor);
    device->SourceSet3(src, eAP_Position, emitter->x, emitter->y, emitter->z);
    device->SourceSet3(src, eAP_Velocity, emitter->vx, emitter->vy, emitter->vz);
  }
  int32_t id = StartedVoiceId(sound, voice);
  if (device->GetError() != 0) DebugConsole->Output("Error playing sample %d\n", soundId);
  return id;
}

// A soft stop mutes the voice and starts its release count, leaving the source running. An
// immediate stop ends a plain source and releases the voice here, but for a stream it only signals
// the channel and leaves the voice marked as stopping.
void Audio_StopVoice(CAudioVoice* voice, bool immediate) {
  if (g_NoAudio || !voice) return;
  // An inactive voice has nothing to stop unless it belongs to a queue, whose pieces still have to
  // be given up.
  if (!voice->active && !IsQueueId(voice->soundId)) return;
  CAudioDevice* device = Audio_Device();
  uint32_t src = Audio_VoiceSource(voice);
  if (!immediate) {
    // A voice stopping at once is gone already; a count left on it would end
    // the next play that takes it over.
    if (voice->releaseCounter > 0 || voice->stopping) return;
    voice->gain = 0;
    voice->releaseCounter = 1;
    voice->priority = kSoftStopPriority;
    // Muted directly, because Audio_UpdateVoiceGain skips a voice once its release count is set.
    // That also keeps a running fade from making it heard again.
    if (src) device->SourceSetFloat(src, eAP_Gain, 0);
    return;
  }
  voice->stopping = 1;
  if (StreamedSound(Audio_GetSound(voice->soundId))) {
    voice->releaseCounter = 0;
    g_OggAudio.StopChannel(voice->sourceIndex);
    return;
  }
  // The stop comes before the release, since OpenAL refuses to detach the buffer of a source that
  // is still playing.
  if (src) device->SourceStop(src);
  int32_t err = device->GetError();
  if (err != 0) DebugConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, err);
  Audio_ReleaseVoice(voice);
}

// Frees the voice for the next play but leaves its slot, id and sound id in place. The source must
// have stopped by now.
void Audio_ReleaseVoice(CAudioVoice* voice) {
  if (!voice) return;
  voice->active = 0;
  voice->releaseCounter = 0;
  voice->stopping = 0;
  if (voice->emitter) voice->emitter->RemoveVoice(voice);
  voice->emitter = nullptr;
  // Runs before the detach below, which would itself empty the source's queue.
  Audio_QueueCleanup(voice, voice->soundId, true);
  uint32_t src = Audio_VoiceSource(voice);
  // OpenAL won't delete a buffer that is still attached to a source, so the detach lets the
  // sound's buffer be freed later.
  if (src) Audio_Device()->SourceSetInt(src, eAP_Buffer, 0);
}

namespace {
// A voice id names that voice (null when gone); any other id every voice of the sound.
template <class Act>
void ForEachVoiceOf(int32_t id, Act act) {
  // `act` must accept null, as Audio_StopVoice and PauseOrResume do.
  if (id >= AUDIO_FIRST_VOICE_ID) {
    act(Audio_FindVoice(id));
    return;
  }
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i)
    if (g_AudioVoices.Items[i]->soundId == id) act(g_AudioVoices.Items[i]);
}
}  // namespace

// Stops softly, so the ids are gone for the game at once while the sources are ended afterwards.
void Audio_StopSound(int32_t id) {
  if (g_NoAudio || !Audio_EngineOn()) return;
  if (id >= AUDIO_FIRST_VOICE_ID && !Audio_FindVoice(id)) {
    // The voice of a queue that never played is inactive, yet holds its pieces.
    for (int32_t i = 0; i < g_AudioVoices.Count; ++i) {
      CAudioVoice* v = g_AudioVoices.Items[i];
      if (!v->active && v->voiceId == id && IsQueueId(v->soundId)) Audio_StopVoice(v, false);
    }
    return;
  }
  ForEachVoiceOf(id, [](CAudioVoice* v) { Audio_StopVoice(v, false); });
}

void Audio_StopAll(bool immediate) {
  if (g_NoAudio || !Audio_EngineOn()) return;
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) Audio_StopVoice(g_AudioVoices.Items[i], immediate);
}

// Streams are paused by their channel, other sounds on the source itself. Null and inactive voices
// are passed over.
static void PauseOrResume(CAudioVoice* voice, bool pause) {
  if (g_NoAudio || !voice || !voice->active) return;
  CAudioSound* sound = Audio_GetSound(voice->soundId);
  if (!sound) return;
  if (StreamedSound(sound)) {
    if (pause)
      g_OggAudio.Pause(voice->sourceIndex);
    else
      g_OggAudio.Resume(voice->sourceIndex);
    return;
  }
  uint32_t src = Audio_VoiceSource(voice);
  if (!src) return;
  CAudioDevice* device = Audio_Device();
  // Resuming is a play call, which would restart a source that is already playing and replay one
  // that has ended; hence only a paused source is resumed and only a playing one paused.
  if (device->SourceState(src) != (pause ? eASS_Playing : eASS_Paused)) return;
  if (pause)
    device->SourcePause(src);
  else
    device->SourcePlay(src);
  int32_t err = device->GetError();
  if (err != 0)
    DebugConsole->Output(pause ? "Error pausing sound %d error code %d\n" : "Error resuming sound %d error code %d\n",
                         voice->soundId, err);
}

void Audio_PauseVoice(CAudioVoice* voice) { PauseOrResume(voice, true); }
void Audio_ResumeVoice(CAudioVoice* voice) { PauseOrResume(voice, false); }

static void PauseOrResumeId(int32_t id, bool pause) {
  if (g_NoAudio || !Audio_EngineOn()) return;
  ForEachVoiceOf(id, [pause](CAudioVoice* v) { PauseOrResume(v, pause); });
}

void Audio_PauseSound(int32_t id) { PauseOrResumeId(id, true); }
void Audio_ResumeSound(int32_t id) { PauseOrResumeId(id, false); }

void Audio_PauseAll() {
  if (g_NoAudio || !Audio_EngineOn()) return;
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) PauseOrResume(g_AudioVoices.Items[i], true);
}

void Audio_ResumeAll() {
  if (g_NoAudio || !Audio_EngineOn()) return;
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) PauseOrResume(g_AudioVoices.Items[i], false);
}

// The source is updated here only when Audio_StartFade returns true; otherwise the device keeps
// the gain it has.
void Audio_VoiceFade(CAudioVoice* voice, float gain, int32_t ms) {
  if (g_NoAudio || !voice) return;
  if (Audio_StartFade(voice, gain, ms)) Audio_UpdateVoiceGain(voice);
}

// Leaves a voice in its soft stop alone, so that it stays silent until it is released.
void Audio_UpdateVoiceGain(CAudioVoice* voice) {
  if (!voice || !voice->active || voice->releaseCounter != 0) return;
  uint32_t src = Audio_VoiceSource(voice);
  if (src) Audio_Device()->SourceSetFloat(src, eAP_Gain, Audio_VoiceGain(voice));
}

// A voice id changes that voice's own gain. A sound id changes the sound's gain and then
// recomputes its voices: a sound set to 0.5 under a voice at 0.8 puts 0.4 on the source, before
// any emitter gain.
void Audio_SetGain(int32_t id, float gain, int32_t ms) {
  if (g_NoAudio || !Audio_EngineOn()) return;
  if (id >= AUDIO_FIRST_VOICE_ID) {
    Audio_VoiceFade(Audio_FindVoice(id), gain, ms);
    return;
  }
  CAudioSound* sound = Audio_GetSound(id);
  if (!sound || !Audio_StartFade(sound, gain, ms)) return;
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) {
    CAudioVoice* v = g_AudioVoices.Items[i];
    if (v->soundId == id) Audio_UpdateVoiceGain(v);
  }
}

// Gives the stored gain of the voice or sound alone, not the product that the source gets.
float Audio_GetGain(int32_t id) {
  return VoiceOrSound(id, 0.0f, [](const auto* x) { return x->gain; });
}

void Audio_SetPitch(int32_t id, float pitch) {
  if (g_NoAudio || !Audio_EngineOn()) return;
  // OpenAL needs a pitch above zero, so 0 or a negative value becomes 0.0039.
  if (pitch < 0.0039f) pitch = 0.0039f;
  if (pitch > 256.0f) pitch = 256.0f;
  CAudioDevice* device = Audio_Device();
  if (id >= AUDIO_FIRST_VOICE_ID) {
    CAudioVoice* v = Audio_FindVoice(id);
    if (!v) return;
    v->pitch = pitch;
    uint32_t src = Audio_VoiceSource(v);
    if (src) device->SourceSetFloat(src, eAP_Pitch, pitch);
    return;
  }
  CAudioSound* sound = Audio_GetSound(id);
  if (sound) sound->pitch = pitch;
  // Voices already playing follow the sound's new pitch, scaled by their emitter: 2 on an emitter
  // at 0.5 gives 1.
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) {
    CAudioVoice* v = g_AudioVoices.Items[i];
    if (!v->active || v->releaseCounter != 0 || v->soundId != id) continue;
    uint32_t src = Audio_VoiceSource(v);
    if (src) device->SourceSetFloat(src, eAP_Pitch, v->emitter ? pitch * v->emitter->pitch : pitch);
  }
}

float Audio_GetPitch(int32_t id) {
  return VoiceOrSound(id, 1.0f, [](const auto* x) { return x->pitch; });
}

// For a sound id this sets where later plays start and leaves running voices alone; for a voice id
// it moves that play.
void Audio_SetTrackPosition(int32_t id, float seconds) {
  if (g_NoAudio || !Audio_EngineOn()) return;
  if (seconds < 0) seconds = 0;
  if (IsQueueId(id)) {
    DebugConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
    return;
  }
  if (id < AUDIO_FIRST_VOICE_ID) {
    if (id < 0) return;
    CAudioSound* sound = Audio_GetSound(id);
    // A start at or past the end is ignored and the old one stays: 12 seconds on a 10 second sound
    // changes nothing.
    if (sound && seconds < Audio_GetSoundLength(id)) sound->trackPosition = seconds;
    return;
  }
  CAudioVoice* v = Audio_FindVoice(id);
  if (!v) return;
  CAudioSound* sound = Audio_GetSound(v->soundId);
  if (!sound) return;
  if (StreamedSound(sound)) {
    g_OggAudio.SetPosition(v->sourceIndex, seconds);
  } else if (Audio_VoiceIsPlaying(v)) {
    uint32_t src = Audio_VoiceSource(v);
    if (src) Audio_Device()->SourceSetFloat(src, eAP_SecOffset, seconds);
    Audio_CheckALError("Set track position failed");
  }
}

// A sound id gives its stored start position, while a voice or queue id gives the place of the
// running play. Anything that can't be found gives 0.
float Audio_GetTrackPos(int32_t id) {
  CAudioVoice* v = nullptr;
  if (id >= AUDIO_FIRST_VOICE_ID) {
    v = Audio_FindVoice(id);
  } else if (IsQueueId(id)) {
    v = Audio_FindVoiceBySound(id);
  } else if (id >= 0) {
    CAudioSound* sound = Audio_GetSound(id);
    return sound ? sound->trackPosition : 0;
  } else {
    return 0;
  }
  if (!v) return 0;
  CAudioSound* sound = Audio_GetSound(v->soundId);
  if (!sound) return 0;
  uint32_t src = Audio_VoiceSource(v);
  CAudioDevice* device = Audio_Device();
  if (!StreamedSound(sound)) return src ? device->SourceGetFloat(src, eAP_SecOffset) : 0;
  if (v->stopping || !src) return 0;
  // The rate of a streamed file may be unknown until the file has been read. If it is still unset
  // afterwards, no position can be worked out.
  if (sound->sampleRate == 0) g_OggAudio.ResolveFile(sound);
  if (sound->sampleRate < 1) return 0;
  int32_t channels = sound->channels > 0 ? sound->channels : 1;
  // The second argument is the number of samples per channel in one half buffer, at two bytes a
  // sample: 8000 bytes in stereo would hold 2000.
  float pos = g_OggAudio.Position(v->sourceIndex, OGG_HALF_BYTES / (2 * channels), sound->sampleRate);
  Audio_CheckALError("Audio_GetTrackPos");
  // With a length of 10 seconds, a position of 25 becomes 5 for a looping voice and 10 for any
  // other. An unknown length of -1 leaves it as it is.
  if (sound->length > 0 && pos > sound->length) pos = v->looping ? std::fmod(pos, sound->length) : sound->length;
  return pos;
}
