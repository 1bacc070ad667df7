// Sounds made from raw PCM in the engine's buffers, play queues that chain
// such pieces on one voice, and recording from capture devices into buffers.
// Finished queue pieces and captured blocks reach scripts as asynchronous
// results, posted by the audio tick.
#pragma once
#include <cstdint>

class CAudioVoice;

// The two sample formats accepted (buffer data types) and the layouts.
constexpr int32_t AUDIO_FORMAT_U8 = 1;
constexpr int32_t AUDIO_FORMAT_S16 = 4;
constexpr int32_t AUDIO_MONO = 0;
constexpr int32_t AUDIO_STEREO = 1;
constexpr int32_t AUDIO_3D = 2;

constexpr int32_t AUDIO_RECORD_RATE = 16000;

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t layout);
int32_t Audio_FreeBufferSound(int32_t id);

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t layout);
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t id);
// Frees the pieces the queue's voice has played (every queued one when
// shutting down) and posts one "Audio Playback" result per piece.
void Audio_QueueCleanup(CAudioVoice* voice, int32_t queueId, bool shutdown);

int32_t Audio_GetRecorderCount();
int32_t Audio_GetRecorderInfo(int32_t i);
int32_t Audio_StartRecording(int32_t i);
int32_t Audio_StopRecording(int32_t r);
// The tick's pass: hands out more than a tenth of a second of captured audio.
void Audio_UpdateRecorders();
// Stops every recorder and empties the device and recorder tables.
void Audio_FreeRecorders();
// Deletes every buffer sound and play queue; their ids are free again.
void Audio_FreeBufferSounds();
