/*
 * Gives scripts their sound functions, in sets that sit on different back ends. The audio_
 * handlers turn arguments into numbers, ids or masks with the small readers at the top and pass
 * them to the Audio_ and AudioGroup_ calls. The sound_ handlers look up a CSound and drive the
 * SoundSlot_ calls with its file name and play handle, and the cd_ handlers forward to CDAudio_.
 * Handlers that return a value and check strictly store their failure answer first, then call
 * Builtin_CheckArgs. InitSoundFunctions registers them all in the order of kSoundEntries.
 */
#include "Files/Function/Function_Sound.h"

#include <cmath>
#include <cstdint>

#include "Files/Code/Code_Builtin.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Linux/Sound_MP3.h"
#include "Files/Sound/Sound_Device.h"
#include "Files/Sound/Sound_Legacy.h"

namespace {

// The number a real-taking argument gives; other kinds, and arguments past the count, give 0.
double Real(const ScriptValue* args, int32_t argc, int32_t i) { return i < argc ? Argument_GetNumber(args, i) : 0.0; }

// Ids round to the nearest integer, ties to even, held at the 32-bit limits;
// NaN names nothing (the lowest integer), never sound or voice 0.
int32_t Id(const ScriptValue* args, int32_t argc, int32_t i) { return Value_RoundClampInt32(Real(args, argc, i)); }

float Single(const ScriptValue* args, int32_t argc, int32_t i) { return float(Real(args, argc, i)); }

// Used by the listener mask and listener info handlers. It reads through Argument_GetInt and not
// through the rounding and clamping of Id, so swapping the two can change how a fractional or very
// large argument is taken. An argument past the count gives 0.
int32_t Int(const ScriptValue* args, int32_t argc, int32_t i) { return i < argc ? Argument_GetInt(args, i) : 0; }

// Listener masks are 32-bit words read as colours are (rounded, modulo 2^32),
// so -1 and 4294967295 are the same mask and a mask read back sets the same.
uint32_t Mask(const ScriptValue* args, int32_t argc, int32_t i) { return Argument_GetColourIfGiven(argc, args, i); }
// A double holds each 32-bit value exactly, so no bit is lost and a full mask comes back as
// 4294967295, not as -1.
void SetMask(ScriptValue* r, uint32_t mask) { Result_SetReal(r, double(mask)); }

// Expected kinds for Builtin_CheckArgs, which reads one entry for each argument. The longest check
// made here covers six arguments; one for more than nine would need a longer table.
const uint32_t kReals[9] = {VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL,
                            VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL};

// These macros expand to the names args and argc, so they work only where both are in scope, as in
// a BUILTIN body. Each use converts the argument again, and the form chosen decides the value: for
// 2.6, A gives 2.6 and ID gives 3.
#define A(i) Real(args, argc, i)
#define ID(i) Id(args, argc, i)
#define S(i) Single(args, argc, i)

// This handler and the next two take no listener number and act on listener 0. The
// audio_listener_set_ handlers further down take the number first, so their coordinates start one
// argument later.
BUILTIN(F_AudioListenerPosition) { Audio_SetListenerPosition(0, float(A(0)), float(A(1)), float(A(2))); }
BUILTIN(F_AudioListenerVelocity) { Audio_SetListenerVelocity(0, float(A(0)), float(A(1)), float(A(2))); }
BUILTIN(F_AudioListenerOrientation) {
  Audio_SetListenerOrientation(0, float(A(0)), float(A(1)), float(A(2)), float(A(3)), float(A(4)), float(A(5)));
}
BUILTIN(F_AudioEmitterPosition) { Audio_SetEmitterPosition(ID(0), float(A(1)), float(A(2)), float(A(3))); }
BUILTIN(F_AudioEmitterVelocity) { Audio_SetEmitterVelocity(ID(0), float(A(1)), float(A(2)), float(A(3))); }
BUILTIN(F_AudioSystem) { Result_SetReal(result, Audio_UsesEngine()); }
BUILTIN(F_AudioEmitterCreate) { Result_SetReal(result, Audio_CreateEmitter()); }
BUILTIN(F_AudioEmitterFree) { Audio_FreeEmitter(ID(0)); }
BUILTIN(F_AudioPlaySound) {
  // Stored before the check, so a call with the wrong count or kinds answers -1 and starts
  // nothing.
  Result_SetReal(result, -1);
  if (!Builtin_CheckArgs(argc, args, 3, kReals)) return;
  Result_SetReal(result, Audio_PlaySimpleSound(ID(0), A(1), ID(2)));
}
// There is no strict check here, unlike audio_play_sound, so the readers decide what a bad
// argument means and a missing one counts as 0.
BUILTIN(F_AudioPlaySoundOn) { Result_SetReal(result, Audio_PlaySound(ID(0), ID(1), ID(2), A(3))); }
BUILTIN(F_AudioPlaySoundAt) {
  // Only arguments 0 and 7 are rounded to integers. The other seven stay doubles and are passed on
  // unrounded.
  Result_SetReal(result, Audio_PlaySoundAt(ID(0), A(1), A(2), A(3), A(4), A(5), A(6), ID(7), A(8)));
}
BUILTIN(F_AudioFalloffSetModel) { Audio_SetFalloffModel(ID(0)); }
BUILTIN(F_AudioStopSound) { Audio_StopSound(ID(0)); }
BUILTIN(F_AudioPauseSound) { Audio_PauseSound(ID(0)); }
BUILTIN(F_AudioResumeSound) { Audio_ResumeSound(ID(0)); }
BUILTIN(F_AudioPauseAll) { Audio_PauseAll(); }
BUILTIN(F_AudioResumeAll) { Audio_ResumeAll(); }
BUILTIN(F_AudioIsPlaying) { Result_SetReal(result, Audio_IsPlaying(ID(0)) ? 1 : 0); }
BUILTIN(F_AudioIsPaused) { Result_SetReal(result, Audio_IsPaused(ID(0)) ? 1 : 0); }
BUILTIN(F_AudioExists) { Result_SetReal(result, Audio_Exists(ID(0)) ? 1 : 0); }
// Acts on listener 0; audio_set_master_gain takes the listener number as its first argument.
BUILTIN(F_AudioMasterGain) { Audio_SetMasterGain(0, float(A(0))); }
BUILTIN(F_AudioEmitterExists) { Result_SetReal(result, Audio_EmitterExists(ID(0)) ? 1 : 0); }
BUILTIN(F_AudioGetType) { Result_SetReal(result, Audio_GetType(ID(0))); }
BUILTIN(F_AudioEmitterGain) { Audio_SetEmitterGain(ID(0), float(A(1))); }
BUILTIN(F_AudioEmitterPitch) { Audio_SetEmitterPitch(ID(0), float(A(1))); }
BUILTIN(F_AudioEmitterFalloff) { Audio_SetEmitterFalloff(ID(0), float(A(1)), float(A(2)), float(A(3))); }
BUILTIN(F_AudioChannelNum) { Audio_SetChannelCount(ID(0)); }
// The music handlers print a line and touch no audio state. Their rows still hold places in
// kSoundEntries, so removing one would shift the id of each built-in after it.
BUILTIN(F_AudioPlayMusic) { DebugConsole->Output("audio_play_music :: deprecated function\n"); }
BUILTIN(F_AudioStopMusic) { DebugConsole->Output("audio_stop_music :: deprecated function\n"); }
BUILTIN(F_AudioPauseMusic) { DebugConsole->Output("audio_pause_music :: deprecated function\n"); }
BUILTIN(F_AudioResumeMusic) { DebugConsole->Output("audio_resume_music :: deprecated function\n"); }
BUILTIN(F_AudioMusicIsPlaying) {
  DebugConsole->Output("audio_music_is_playing :: deprecated function\n");
  // This one is a query, so it also stores an answer: a script that tests it sees that no music is
  // playing.
  Result_SetReal(result, 0);
}
BUILTIN(F_AudioMusicGain) { DebugConsole->Output("audio_music_gain :: deprecated function\n"); }
// The gain keeps its fraction as a float, while the third argument is rounded to a whole number.
BUILTIN(F_AudioSoundGain) { Audio_SetGain(ID(0), S(1), ID(2)); }
BUILTIN(F_AudioSoundPitch) { Audio_SetPitch(ID(0), S(1)); }
BUILTIN(F_AudioStopAll) { Audio_StopAll(false); }
BUILTIN(F_AudioSoundLength) { Result_SetReal(result, Audio_GetSoundLength(ID(0))); }
BUILTIN(F_AudioEmitterGetGain) { Result_SetReal(result, Audio_GetEmitterGain(ID(0))); }
BUILTIN(F_AudioEmitterGetPitch) { Result_SetReal(result, Audio_GetEmitterPitch(ID(0))); }

// One body serves six queries. Velocity picks the getter, which is handed all three components,
// and Component picks the one returned, so audio_emitter_get_vy is the pair 1 and true and returns
// v[1]. Component indexes a three-element array and must stay within 0 to 2.
template <int Component, bool Velocity>
BUILTIN(F_AudioEmitterGet) {
  float v[3];
  if (Velocity)
    Audio_GetEmitterVelocity(ID(0), &v[0], &v[1], &v[2]);
  else
    Audio_GetEmitterPosition(ID(0), &v[0], &v[1], &v[2]);
  Result_SetReal(result, v[Component]);
}

BUILTIN(F_AudioListenerSetPosition) {
  // Argument 0 is the listener number, so the three coordinates are arguments 1 to 3.
  Audio_SetListenerPosition(ID(0), float(A(1)), float(A(2)), float(A(3)));
}
BUILTIN(F_AudioListenerSetVelocity) {
  Audio_SetListenerVelocity(ID(0), float(A(1)), float(A(2)), float(A(3)));
}
BUILTIN(F_AudioListenerSetOrientation) {
  Audio_SetListenerOrientation(ID(0), float(A(1)), float(A(2)), float(A(3)), float(A(4)), float(A(5)), float(A(6)));
}
BUILTIN(F_AudioListenerGetData) { Result_SetReal(result, Audio_GetListenerData(ID(0))); }
BUILTIN(F_AudioSetMasterGain) { Audio_SetMasterGain(ID(0), float(A(1))); }
BUILTIN(F_AudioGetMasterGain) { Result_SetReal(result, Audio_GetMasterGain(ID(0))); }
BUILTIN(F_AudioSoundGetGain) { Result_SetReal(result, Audio_GetGain(ID(0))); }
BUILTIN(F_AudioSoundGetPitch) { Result_SetReal(result, Audio_GetPitch(ID(0))); }
BUILTIN(F_AudioGetName) { Result_SetString(result, Audio_GetName(ID(0))); }
BUILTIN(F_AudioSoundSetTrackPosition) { Audio_SetTrackPosition(ID(0), S(1)); }
BUILTIN(F_AudioSoundGetTrackPosition) { Result_SetReal(result, Audio_GetTrackPos(ID(0))); }
// The group calls that answer yes or no are turned into 1 or 0 here, since scripts receive them as
// reals.
BUILTIN(F_AudioGroupLoad) { Result_SetReal(result, AudioGroup_LoadGroup(ID(0)) ? 1 : 0); }
BUILTIN(F_AudioGroupUnload) { Result_SetReal(result, AudioGroup_Unload(ID(0)) ? 1 : 0); }
BUILTIN(F_AudioGroupIsLoaded) { Result_SetReal(result, AudioGroup_IsLoaded(ID(0)) ? 1 : 0); }
BUILTIN(F_AudioGroupLoadProgress) { Result_SetReal(result, AudioGroup_GetProgress(ID(0))); }
BUILTIN(F_AudioGroupName) { Result_SetString(result, AudioGroup_GetName(ID(0))); }
BUILTIN(F_AudioGroupStopAll) { Audio_StopGroup(ID(0)); }
BUILTIN(F_AudioGroupSetGain) {
  // No failure answer is stored first, because this handler returns nothing: a bad call is
  // reported and the gain is left alone.
  if (!Builtin_CheckArgs(argc, args, 3, kReals)) return;
  Audio_GroupSetGain(ID(0), S(1), ID(2));
}
// The older interface's sound built-ins. The first group is silent while the
// audio engine or no-audio is on; both groups report a sound that is not there.
CSound* LegacySound(const ScriptValue* args, int32_t argc, bool report = true) {
  // Callers must test for null whatever report says. Passing false suits queries, where a missing
  // sound is an ordinary case and not a script error.
  CSound* s = Sound_Get(Id(args, argc, 0));
  if (!s && report) Error_Report("Sound does not exist.", false);
  return s;
}
// Either condition is enough. The gated handlers test this before looking up the sound, so while
// it holds they report no missing sound and leave the result as it was on entry.
bool LegacyOff() { return Audio_EngineOn() || g_NoAudio; }

// sound_play and sound_loop.
template <bool kLoop>
BUILTIN(F_SoundStart) {
  if (LegacyOff()) return;
  if (CSound* s = LegacySound(args, argc)) {
    // The handle is fetched first because both slot calls below need it to name the same slot.
    int32_t h = s->GetHandle();
    SoundSlot_Play(s->fileName, h, kLoop, s->folder);
    // SoundSlot_Play is given no volume, so the level kept on the sound is applied to the slot
    // straight after starting it.
    SoundSlot_SetVolume(h, s->volume, 1);
  }
}
BUILTIN(F_SoundStop) {
  if (LegacyOff()) return;
  if (CSound* s = LegacySound(args, argc)) SoundSlot_Stop(s->fileName, s->GetHandle());
}
BUILTIN(F_SoundStopAll) {
  if (LegacyOff()) return;
  SoundSlot_StopAll();
}
BUILTIN(F_SoundIsPlaying) {
  if (LegacyOff()) return;
  CSound* s = LegacySound(args, argc, false);
  // The null test comes first, so a missing sound answers 0 and is never dereferenced. The
  // conditional applies to the whole of the && expression.
  Result_SetReal(result, s && SoundSlot_IsPlaying(s->fileName, s->GetHandle()) ? 1 : 0);
}
BUILTIN(F_SoundVolume) {
  if (LegacyOff()) return;
  if (CSound* s = LegacySound(args, argc)) {
    // The level is kept on the sound, so a later sound_play or sound_loop starts with it, and is
    // then sent to the slot so that a sound already playing changes too.
    s->volume = A(1);
    SoundSlot_SetVolume(s->GetHandle(), s->volume, 1);
  }
}
BUILTIN(F_SoundFade) {
  if (LegacyOff()) return;
  // Only the slot is changed and the stored volume is not. With a stored level of 0.8 and a fade
  // to 0, the next sound_play is back at 0.8. The third argument takes the place of the fixed 1
  // that sound_volume passes.
  if (CSound* s = LegacySound(args, argc)) SoundSlot_SetVolume(s->GetHandle(), A(1), ID(2));
}
// Built-ins that only make the play handle.
template <bool Gated>
BUILTIN(F_SoundHandleOnly) {
  // The ungated form looks up the sound and makes its handle even while the older interface is
  // off. The table uses it for sound_3d_set_sound_velocity, sound_3d_set_sound_distance and
  // sound_3d_set_sound_cone.
  if (Gated && LegacyOff()) return;
  // The returned handle is dropped because the call is made for its effect on the sound. The
  // arguments after the first are not read.
  if (CSound* s = LegacySound(args, argc)) s->GetHandle();
}
// Shared by sound_background_tempo and sound_set_search_directory. The call is accepted, but no
// argument is read, no sound is looked up and no result is stored.
BUILTIN(F_SoundNothing) {}
BUILTIN(F_SoundGlobalVolume) {
  if (LegacyOff()) return;
  SoundSystem_SetMasterVolume(A(0));
}

// The disc handlers do not consult LegacyOff, so they reach CDAudio_ whether or not the audio
// engine is on. Their numeric arguments go through the same rounding reader as ids, and a missing
// one counts as 0.
BUILTIN(F_CdInit) { CDAudio_Init(); }
BUILTIN(F_CdPresent) { Result_SetReal(result, CDAudio_IsPresent() ? 1 : 0); }
BUILTIN(F_CdNumber) { Result_SetReal(result, CDAudio_GetTrackCount()); }
BUILTIN(F_CdPlaying) { Result_SetReal(result, CDAudio_IsPlaying() ? 1 : 0); }
BUILTIN(F_CdPaused) { Result_SetReal(result, CDAudio_IsPaused() ? 1 : 0); }
BUILTIN(F_CdTrack) { Result_SetReal(result, CDAudio_GetTrack()); }
BUILTIN(F_CdLength) { Result_SetReal(result, CDAudio_GetLength()); }
BUILTIN(F_CdTrackLength) { Result_SetReal(result, CDAudio_GetTrackLength(ID(0))); }
BUILTIN(F_CdPosition) { Result_SetReal(result, CDAudio_GetPosition()); }
BUILTIN(F_CdTrackPosition) { Result_SetReal(result, CDAudio_GetTrackPosition()); }
BUILTIN(F_CdPlay) { CDAudio_Play(ID(0), ID(1)); }
BUILTIN(F_CdStop) { CDAudio_Stop(); }
BUILTIN(F_CdPause) { CDAudio_Pause(); }
BUILTIN(F_CdResume) { CDAudio_Resume(); }
BUILTIN(F_CdSetPosition) { CDAudio_SetPosition(ID(0)); }
BUILTIN(F_CdSetTrackPosition) { CDAudio_SetTrackPosition(ID(0)); }
BUILTIN(F_CdOpenDoor) { CDAudio_OpenDoor(); }
BUILTIN(F_CdCloseDoor) { CDAudio_CloseDoor(); }
// No multimedia command interpreter here: every command gets the empty answer.
BUILTIN(F_MciCommand) { Result_SetString(result, ""); }

BUILTIN(F_AudioCreateBufferSound) {
  // Creating calls use -1 as their failure answer. All six arguments must be reals, and each is
  // then rounded to an integer.
  Result_SetReal(result, -1);
  if (!Builtin_CheckArgs(argc, args, 6, kReals)) return;
  Result_SetReal(result, Audio_CreateBufferSound(ID(0), ID(1), ID(2), ID(3), ID(4), ID(5)));
}
BUILTIN(F_AudioFreeBufferSound) { Result_SetReal(result, Audio_FreeBufferSound(ID(0))); }
BUILTIN(F_AudioCreatePlayQueue) {
  Result_SetReal(result, -1);
  if (!Builtin_CheckArgs(argc, args, 3, kReals)) return;
  Result_SetReal(result, Audio_CreatePlayQueue(ID(0), ID(1), ID(2)));
}
BUILTIN(F_AudioFreePlayQueue) {
  // The failure answer is 0 here and in audio_queue_sound, unlike the -1 used by the calls that
  // create something.
  Result_SetReal(result, 0);
  if (!Builtin_CheckArgs(argc, args, 1, kReals)) return;
  Result_SetReal(result, Audio_FreePlayQueue(ID(0)));
}
BUILTIN(F_AudioQueueSound) {
  Result_SetReal(result, 0);
  if (!Builtin_CheckArgs(argc, args, 4, kReals)) return;
  Result_SetReal(result, Audio_QueueSound(ID(0), ID(1), ID(2), ID(3)));
}
BUILTIN(F_AudioStartRecording) {
  // The recording calls that take an argument go back to -1 for a bad argument list, so a script
  // can tell that from an answer of 0.
  Result_SetReal(result, -1);
  if (!Builtin_CheckArgs(argc, args, 1, kReals)) return;
  Result_SetReal(result, Audio_StartRecording(ID(0)));
}
BUILTIN(F_AudioStopRecording) {
  Result_SetReal(result, -1);
  if (!Builtin_CheckArgs(argc, args, 1, kReals)) return;
  Result_SetReal(result, Audio_StopRecording(ID(0)));
}
BUILTIN(F_AudioGetRecorderCount) { Result_SetReal(result, Audio_GetRecorderCount()); }
BUILTIN(F_AudioGetRecorderInfo) {
  Result_SetReal(result, -1);
  if (!Builtin_CheckArgs(argc, args, 1, kReals)) return;
  Result_SetReal(result, Audio_GetRecorderInfo(ID(0)));
}
BUILTIN(F_AudioSoundGetListenerMask) { SetMask(result, Audio_GetVoiceListenerMask(Int(args, argc, 0))); }
BUILTIN(F_AudioSoundSetListenerMask) {
  // Read into a local first because C++ does not fix the order in which the arguments of one call
  // are evaluated. This way the id is converted before the mask. The emitter version below does
  // the same.
  int32_t id = Int(args, argc, 0);
  Audio_SetVoiceListenerMask(id, Mask(args, argc, 1));
}
BUILTIN(F_AudioEmitterGetListenerMask) {
  SetMask(result, Audio_GetEmitterListenerMask(Int(args, argc, 0)));
}
BUILTIN(F_AudioEmitterSetListenerMask) {
  int32_t id = Int(args, argc, 0);
  Audio_SetEmitterListenerMask(id, Mask(args, argc, 1));
}
BUILTIN(F_AudioGetListenerMask) { SetMask(result, Audio_GetDefaultListenerMask()); }
// Sets the default mask, so there is no voice or emitter id and the mask is argument 0.
BUILTIN(F_AudioSetListenerMask) { Audio_SetDefaultListenerMask(Mask(args, argc, 0)); }
BUILTIN(F_AudioGetListenerInfo) { Result_SetReal(result, Audio_GetListenerInfo(Int(args, argc, 0))); }
BUILTIN(F_AudioGetListenerCount) { Result_SetReal(result, Audio_GetListenerCount()); }

// The area's fixed order: a built-in's id is its place in the whole table.
const SBuiltinEntry kSoundEntries[] = {
    {"sound_play", F_SoundStart<false>, 1},
    {"sound_loop", F_SoundStart<true>, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundHandleOnly<true>, 2},
    {"sound_background_tempo", F_SoundNothing, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundNothing, 1},
    {"sound_effect_set", F_SoundHandleOnly<true>, 2},
    {"sound_effect_chorus", F_SoundHandleOnly<true>, 8},
    {"sound_effect_compressor", F_SoundHandleOnly<true>, 7},
    {"sound_effect_echo", F_SoundHandleOnly<true>, 6},
    {"sound_effect_flanger", F_SoundHandleOnly<true>, 8},
    {"sound_effect_gargle", F_SoundHandleOnly<true>, 3},
    {"sound_effect_equalizer", F_SoundHandleOnly<true>, 4},
    {"sound_effect_reverb", F_SoundHandleOnly<true>, 5},
    {"sound_3d_set_sound_position", F_SoundHandleOnly<true>, 4},
    {"sound_3d_set_sound_velocity", F_SoundHandleOnly<false>, 4},
    {"sound_3d_set_sound_distance", F_SoundHandleOnly<false>, 3},
    {"sound_3d_set_sound_cone", F_SoundHandleOnly<false>, 7},
    {"cd_init", F_CdInit, 0},
    {"cd_present", F_CdPresent, 0},
    {"cd_number", F_CdNumber, 0},
    {"cd_playing", F_CdPlaying, 0},
    {"cd_paused", F_CdPaused, 0},
    {"cd_track", F_CdTrack, 0},
    {"cd_length", F_CdLength, 0},
    {"cd_track_length", F_CdTrackLength, 1},
    {"cd_position", F_CdPosition, 0},
    {"cd_track_position", F_CdTrackPosition, 0},
    {"cd_play", F_CdPlay, 2},
    {"cd_stop", F_CdStop, 0},
    {"cd_pause", F_CdPause, 0},
    {"cd_resume", F_CdResume, 0},
    {"cd_set_position", F_CdSetPosition, 1},
    {"cd_set_track_position", F_CdSetTrackPosition, 1},
    {"cd_open_door", F_CdOpenDoor, 0},
    {"cd_close_door", F_CdCloseDoor, 0},
    {"MCI_command", F_MciCommand, 1},
    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
    {"audio_emitter_get_x", F_AudioEmitterGet<0, false>, 1},
    {"audio_emitter_get_y", F_AudioEmitterGet<1, false>, 1},
    {"audio_emitter_get_z", F_AudioEmitterGet<2, false>, 1},
    {"audio_emitter_get_vx", F_AudioEmitterGet<0, true>, 1},
    {"audio_emitter_get_vy", F_AudioEmitterGet<1, true>, 1},
    {"audio_emitter_get_vz", F_AudioEmitterGet<2, true>, 1},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    {"audio_start_recording", F_AudioStartRecording, 1},
    {"audio_stop_recording", F_AudioStopRecording, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
};

// Ids depend on position, so a row gained or lost must not go unnoticed: the build stops until
// this number is changed as well. Two swapped rows keep the count and are not caught.
static_assert(sizeof(kSoundEntries) / sizeof(kSoundEntries[0]) == 122, "the sound area has 122 built-ins");

}  // namespace

// Strict check shared by handlers that must not convert bad arguments. The kinds array needs at
// least expected entries. Kinds must match exactly, so an integer where a real is expected is
// refused and not converted. On false the error has already been reported, and the caller should
// just return with the answer it has stored.
bool Builtin_CheckArgs(int32_t argc, const ScriptValue* args, int32_t expected, const uint32_t* kinds) {
  // The count is compared first, which keeps the loop below from reading kinds past the expected
  // entries. Two arguments where three are expected give a count error, and their kinds are not
  // looked at.
  if (argc != expected) {
    Error_Report("Illegal argument count", false);
    return false;
  }
  for (int32_t i = 0; i < argc; ++i) {
    if (args[i].kind != kinds[i]) {
      // Stops at the first mismatch, so a call with several wrong arguments gives one report.
      Error_Report("Illegal argument type", false);
      return false;
    }
  }
  return true;
}

// Passes the table on whole and in order, because the place of each row decides the id of its
// built-in. This area must therefore also keep its place among the other areas that are
// registered.
STARTUP_CODE void InitSoundFunctions() {
  Builtin_AddAll(kSoundEntries);
}
