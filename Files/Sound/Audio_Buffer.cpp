#include "Files/Sound/Audio_Buffer.h"

#include <cstdint>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Platform/cARRAY_CLASS.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Support/DS_Map.h"
#include "Files/Support/Support_Async.h"
#include "Platform/MemoryManager.h"
#include "Platform/SlotTable.h"

namespace {

struct SRecordingDevice {
  static void* operator new(size_t size) { return MEM_ALLOC(size); }
  static void operator delete(void* p) { MEM_FREE(p); }
  ~SRecordingDevice() { MEM_FREE(name); }
  char* name = nullptr;
};

struct SRecorder {
  static void* operator new(size_t size) { return MEM_ALLOC(size); }
  static void operator delete(void* p) { MEM_FREE(p); }
  ~SRecorder() { MEM_FREE(deviceName); }
  int32_t sampleRate = 0;
  int32_t format = 0;
  char* deviceName = nullptr;
  uint8_t recording = 0;
  uint64_t capture = 0;
};

cARRAY_CLASS<SRecordingDevice> g_devices;
cARRAY_CLASS<SRecorder> g_recorders;
uint32_t g_queueOrder = 0;  // places handed to queued pieces, in queueing order

bool IsQueueId(int32_t id) { return id >= AUDIO_QUEUE_BASE && id < AUDIO_FIRST_VOICE_ID; }

int32_t ClampRate(int32_t rate) { return rate < 1000 ? 1000 : rate > 48000 ? 48000 : rate; }

// The slots of a table whose length (Count) is its capacity: the ones past
// those handed out are null, the emptied ones below are filed free.
struct SSoundSlots {
  int32_t handedOut;
  SFreeSlots free;
};
SSoundSlots g_bufferSoundSlots, g_queueSlots, g_recorderSlots;

// The lowest empty slot below `limit` (past it the ids are another table's),
// or -1 when every one is taken. The table doubles, from 16.
template <typename Table>
int32_t TakeSlot(Table& table, SSoundSlots& slots, int32_t limit) {
  if (slots.free.Count() == 0 && slots.handedOut >= limit) return -1;
  return Table_TakeSlot(&table.Items, &slots.handedOut, &table.Count, &slots.free, STableGrowth{16, 1, limit});
}

template <typename Table>
void ReleaseSlot(Table& table, SSoundSlots& slots, int32_t slot) {
  table.Items[slot] = nullptr;
  slots.free.Push(slot);
}

template <typename Table>
void FreeTable(Table& table, SSoundSlots& slots) {
  table.setLength(0);
  slots.handedOut = 0;
  slots.free.Clear();
}

void ReportAL(const char* context) {
  CAudioDevice* device = Audio_Device();
  int32_t e = device->GetError();
  if (e) DebugConsole->Output("OpenAL error: %d (%s)\n", e, context);
}

// The recording-device record of index i; null for an empty or missing one.
SRecordingDevice* DeviceAt(int32_t i) { return i >= 0 && i < g_devices.Count ? g_devices.Items[i] : nullptr; }

}  // namespace

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t layout) {
  if (g_NoAudio || !Audio_EngineOn()) return -1;
  if (format != AUDIO_FORMAT_U8 && format != AUDIO_FORMAT_S16) {
    Error_Show("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  IBuffer* b = Buffer_Get(bufferId);
  if (!b) {
    DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
    return -1;
  }
  if (b->usedSize <= 0) {
    DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
    return -1;
  }
  rate = ClampRate(rate);
  if (layout < AUDIO_MONO || layout > AUDIO_3D) {
    Error_Show("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3D", false);
    return -1;
  }
  if (offset < 0) offset = 0;
  int32_t used = b->usedSize < b->size ? b->usedSize : b->size;
  // Negative lengths and sums past the data are refused the same way.
  if (length < 0 || int64_t(offset) + int64_t(length) > used) {
    DebugConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                         offset, length);
    return -1;
  }
  if (length == 0) length = used - offset;
  if (length == 0) {
    DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
    return -1;
  }
  int32_t slot = TakeSlot(g_AudioBufferSounds, g_bufferSoundSlots, AUDIO_QUEUE_BASE - AUDIO_BUFFER_SOUND_BASE);
  if (slot < 0) {
    DebugConsole->Output("audio_create_buffer_sound: all %d buffer sounds are in use\n",
                         AUDIO_QUEUE_BASE - AUDIO_BUFFER_SOUND_BASE);
    return -1;
  }
  CAudioSound* s = new CAudioSound();
  g_AudioBufferSounds.Items[slot] = s;
  int32_t channels = layout == AUDIO_STEREO ? 2 : 1;
  int32_t bytesPerSample = format == AUDIO_FORMAT_S16 ? 2 : 1;
  CAudioDevice* device = Audio_Device();
  uint32_t name = 0;
  device->GenBuffers(1, &name);
  ReportAL("Audio_CreateBufferSound(1)");
  // Whole sample frames only: a trailing partial frame is not the library's to read.
  int32_t frame = channels * bytesPerSample;
  device->BufferDataBits(name, channels, bytesPerSample * 8, b->data + offset, length - length % frame, rate);
  ReportAL("Audio_CreateBufferSound(2)");
  s->buffer = int32_t(name);
  s->channels = channels;
  s->sampleRate = rate;
  s->length = float(length) / float(rate * channels * bytesPerSample);
  s->sourceBuffer = bufferId;
  s->sourceSerial = Buffer_GetSerial(bufferId);
  b->useCount++;
  return AUDIO_BUFFER_SOUND_BASE + slot;
}

int32_t Audio_FreeBufferSound(int32_t id) {
  int32_t slot = id - AUDIO_BUFFER_SOUND_BASE;
  if (id < AUDIO_BUFFER_SOUND_BASE || slot >= g_AudioBufferSounds.Count || !g_AudioBufferSounds.Items[slot]) return 0;
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) {
    CAudioVoice* v = g_AudioVoices.Items[i];
    if (v && v->soundId == id) Audio_StopVoice(v, true);
  }
  CAudioSound* s = g_AudioBufferSounds.Items[slot];
  // Only the buffer it was made from: a slot reused since then is another buffer.
  IBuffer* b = Buffer_Get(s->sourceBuffer);
  if (b && Buffer_GetSerial(s->sourceBuffer) == s->sourceSerial && b->useCount > 0) b->useCount--;
  delete s;
  ReleaseSlot(g_AudioBufferSounds, g_bufferSoundSlots, slot);
  return 1;
}

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t layout) {
  if (g_NoAudio || !Audio_EngineOn()) return -1;
  if (layout < AUDIO_MONO || layout > AUDIO_3D) {
    Error_Show("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3D", false);
    return -1;
  }
  rate = ClampRate(rate);
  if (format != AUDIO_FORMAT_U8 && format != AUDIO_FORMAT_S16) {
    Error_Show("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  int32_t slot = TakeSlot(g_AudioQueues, g_queueSlots, AUDIO_FIRST_VOICE_ID - AUDIO_QUEUE_BASE);
  if (slot < 0) {
    DebugConsole->Output("audio_create_play_queue: all %d play queues are in use\n",
                         AUDIO_FIRST_VOICE_ID - AUDIO_QUEUE_BASE);
    return -1;
  }
  CAudioSound* q = new CAudioSound();
  q->sampleRate = rate;
  q->buffer = 0;
  q->queueFormat = format;
  q->channels = 1;
  q->length = 0;
  q->queueChannels = layout;
  q->playQueue = 1;
  g_AudioQueues.Items[slot] = q;
  return AUDIO_QUEUE_BASE + slot;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length) {
  if (g_NoAudio || !Audio_EngineOn()) return -1;
  CAudioSound* q = IsQueueId(queueId) ? Audio_GetSound(queueId) : nullptr;
  if (!q) {
    DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  int32_t sid = Audio_CreateBufferSound(bufferId, q->queueFormat, q->sampleRate, offset, length, q->queueChannels);
  CAudioSound* piece = sid >= AUDIO_BUFFER_SOUND_BASE ? Audio_GetSound(sid) : nullptr;
  if (!piece) {
    DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", sid);
    return -1;
  }
  CAudioDevice* device = Audio_Device();
  CAudioVoice* v = Audio_FindVoiceBySound(queueId);
  bool queuesVoice = v != nullptr;
  if (!v) {
    v = Audio_AllocVoice(queueId, 10.0f);
    if (!v) {
      // Nothing will ever play or release the piece: it must not keep the buffer.
      Audio_FreeBufferSound(sid);
      return -1;
    }
    v->voiceId = Audio_TakeVoiceId();
    v->soundId = queueId;
    v->gain = 1.0f;
    v->fadeFrames = 0;
    v->listenerMask = g_AudioDefaultListenerMask;
    v->looping = 0;
    v->priority = 10.0f;
    if (uint32_t src = Audio_VoiceSource(v)) {
      device->SourceSetFloat(src, eAP_MaxDistance, AUDIO_NONPOSITIONAL_MAX_DISTANCE);
      device->SourceSetFloat(src, eAP_Gain, q->gain);
      device->SourceSetFloat(src, eAP_Pitch, q->pitch);
      device->SourceSetInt(src, eAP_SourceRelative, 1);
      device->SourceSet3(src, eAP_Position, 0, 0, 0);
      device->SourceSet3(src, eAP_Velocity, 0, 0, 0);
    }
  }
  uint32_t src = Audio_VoiceSource(v);
  if (!src) {
    // No source (no sound device): nothing will ever play or release the piece.
    Audio_FreeBufferSound(sid);
  } else if (piece->buffer > 0) {
    // A stopped source (it played before, or its queue ran dry) counts every
    // buffer queued on it as played, so the tick would give the piece back
    // unheard: what did play is given back now, and the source goes back to
    // its initial state, where the piece waits for the queue's play.
    if (device->SourceState(src) == eASS_Stopped) {
      if (queuesVoice) Audio_QueueCleanup(v, queueId, false);
      device->SourceSetInt(src, eAP_Buffer, 0);
      device->SourceRewind(src);
    }
    uint32_t name = uint32_t(piece->buffer);
    device->SourceQueueBuffers(src, 1, &name);
    if (device->GetError()) DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    device->SourceSetInt(src, eAP_Looping, 0);
    piece->queueOwner = queueId;
    piece->queueOrder = ++g_queueOrder;
    piece->queueSource = src;
  }
  if (device->GetError()) DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  return v->voiceId;
}

namespace {
// Frees the piece in buffer-sound slot `slot` (-1: none matched) and, for a
// play queue's voice, posts its Audio Playback result.
void ReportPiece(CAudioVoice* voice, int32_t slot, int32_t queueId, bool shutdown) {
  int32_t bufferId = -1;
  if (slot >= 0) {
    bufferId = g_AudioBufferSounds.Items[slot]->sourceBuffer;
    Audio_FreeBufferSound(AUDIO_BUFFER_SOUND_BASE + slot);
  }
  if (!IsQueueId(voice->soundId)) return;
  int32_t map = DsMap_CreateFromArgs(3, "queue_id", double(queueId), nullptr, "buffer_id", double(bufferId), nullptr,
                                     "queue_shutdown", shutdown ? 1.0 : 0.0, nullptr);
  Audio_PostResult(map, 74);
}
}  // namespace

void Audio_QueueCleanup(CAudioVoice* voice, int32_t queueId, bool shutdown) {
  if (!voice) return;
  uint32_t src = Audio_VoiceSource(voice);
  if (!src) return;
  CAudioDevice* device = Audio_Device();
  int32_t done = device->SourceGetInt(src, eAP_BuffersProcessed);
  for (int32_t n = 0; n < done; ++n) {
    uint32_t name = 0;
    device->SourceUnqueueBuffers(src, 1, &name);
    int32_t slot = -1;
    for (int32_t i = 0; i < g_AudioBufferSounds.Count && slot < 0; ++i) {
      CAudioSound* s = g_AudioBufferSounds.Items[i];
      if (s && s->buffer > 0 && uint32_t(s->buffer) == name) slot = i;
    }
    ReportPiece(voice, slot, queueId, shutdown);
  }
  if (!shutdown || !IsQueueId(queueId)) return;
  // A source that never played counts none of its buffers as processed:
  // take them all off it and release every piece still queued, in order.
  device->SourceStop(src);
  device->SourceSetInt(src, eAP_Buffer, 0);
  for (;;) {
    int32_t next = -1;
    for (int32_t i = 0; i < g_AudioBufferSounds.Count; ++i) {
      CAudioSound* s = g_AudioBufferSounds.Items[i];
      // Only this source's pieces: a voice the queue took while this one was
      // stopping holds pieces of its own that are still to play.
      if (s && s->queueOwner == queueId && s->queueSource == src &&
          (next < 0 || s->queueOrder < g_AudioBufferSounds.Items[next]->queueOrder))
        next = i;
    }
    if (next < 0) break;
    ReportPiece(voice, next, queueId, shutdown);
  }
  // A voice the queue took while this one was stopping holds the queue now:
  // this one lets go, so the queue's later results come from that voice.
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) {
    CAudioVoice* other = g_AudioVoices.Items[i];
    if (other && other != voice && other->soundId == queueId) {
      voice->soundId = -1;
      break;
    }
  }
}

int32_t Audio_FreePlayQueue(int32_t id) {
  int32_t slot = id - AUDIO_QUEUE_BASE;
  if (!IsQueueId(id) || slot >= g_AudioQueues.Count || !g_AudioQueues.Items[slot]) return 0;
  // A softly stopped voice is still the queue's: it holds the queued pieces.
  for (int32_t i = 0; i < g_AudioVoices.Count; ++i) {
    CAudioVoice* v = g_AudioVoices.Items[i];
    if (!v || v->soundId != id) continue;
    Audio_StopVoice(v, true);
    // The voice no longer plays the queue: let it go to other sounds.
    v->soundId = -1;
  }
  delete g_AudioQueues.Items[slot];
  ReleaseSlot(g_AudioQueues, g_queueSlots, slot);
  return 1;
}

int32_t Audio_GetRecorderCount() {
  if (g_NoAudio || !Audio_EngineOn()) return 0;
  g_devices.setLength(0);
  const char* list = Audio_Device()->CaptureDeviceList();
  for (const char* p = list; p && *p; p += std::strlen(p) + 1) {
    SRecordingDevice* d = new SRecordingDevice();
    d->name = String_Dup(p);
    g_devices.setLength(g_devices.Count + 1);
    g_devices.Items[g_devices.Count - 1] = d;
  }
  return g_devices.Count;
}

int32_t Audio_GetRecorderInfo(int32_t i) {
  if (g_NoAudio || !Audio_EngineOn()) return -1;
  if (i < 0 || i > g_devices.Count) {
    DebugConsole->Output("audio_get_recorder_info: device %d not available\n", i);
    return -1;
  }
  SRecordingDevice* d = DeviceAt(i);
  if (!d || !d->name) {
    DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", i);
    return -1;
  }
  return DsMap_CreateFromArgs(5, "name", 0.0, d->name, "index", double(i), nullptr, "data_format",
                              double(AUDIO_FORMAT_S16), nullptr, "sample_rate", double(AUDIO_RECORD_RATE), nullptr,
                              "channels", 0.0, nullptr);
}

int32_t Audio_StartRecording(int32_t i) {
  if (g_NoAudio || !Audio_EngineOn()) return -1;
  if (i < 0 || i > g_devices.Count) {
    DebugConsole->Output("audio_start_recording: device %d out of range\n", i);
    return -1;
  }
  SRecordingDevice* d = DeviceAt(i);
  if (!d || !d->name) {
    DebugConsole->Output("audio_start_recording: device %d not available\n", i);
    return -1;
  }
  int32_t slot = -1;
  for (int32_t r = 0; r < g_recorders.Count; ++r) {
    SRecorder* rec = g_recorders.Items[r];
    if (rec && rec->deviceName && std::strcmp(rec->deviceName, d->name) == 0) {
      if (rec->recording) {
        DebugConsole->Output("audio_start_recording: device %d already recording\n", i);
        return -1;
      }
      slot = r;
      break;
    }
  }
  CAudioDevice* device = Audio_Device();
  if (slot < 0) {
    slot = TakeSlot(g_recorders, g_recorderSlots, INT32_MAX);
    SRecorder* rec = new SRecorder();
    g_recorders.Items[slot] = rec;
    rec->capture = device->CaptureOpen(d->name, AUDIO_RECORD_RATE, 32000);
    ReportAL("alcCaptureOpenDevice");
    if (!rec->capture) {
      delete rec;
      ReleaseSlot(g_recorders, g_recorderSlots, slot);
      DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", d->name);
      return -1;
    }
    rec->sampleRate = AUDIO_RECORD_RATE;
    rec->format = AUDIO_FORMAT_S16;
    rec->deviceName = String_Dup(d->name);
  }
  SRecorder* rec = g_recorders.Items[slot];
  device->CaptureStart(rec->capture);
  Audio_CheckALError("alcCaptureStart");
  rec->recording = 1;
  return slot;
}

int32_t Audio_StopRecording(int32_t r) {
  SRecorder* rec = r >= 0 && r < g_recorders.Count ? g_recorders.Items[r] : nullptr;
  if (!rec || !rec->recording) {
    DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", r);
    return -1;
  }
  CAudioDevice* device = Audio_Device();
  device->CaptureStop(rec->capture);
  // The capture device is closed with its record, so it does not stay open.
  device->CaptureClose(rec->capture);
  delete rec;
  ReleaseSlot(g_recorders, g_recorderSlots, r);
  return 0;
}

void Audio_UpdateRecorders() {
  CAudioDevice* device = Audio_Device();
  for (int32_t r = 0; r < g_recorders.Count; ++r) {
    SRecorder* rec = g_recorders.Items[r];
    if (!rec || !rec->recording || rec->sampleRate <= 0) continue;
    int32_t waiting = device->CaptureSamplesWaiting(rec->capture);
    // The device holds at most 32000 samples; more than that is not trusted.
    if (waiting > 32000) waiting = 32000;
    if (double(waiting) / double(rec->sampleRate) <= 0.1) continue;
    int32_t bytes = waiting * 2;
    int32_t slot = Buffer_Create(bytes, 3, 1);
    IBuffer* b = Buffer_Get(slot);
    if (!b) continue;
    device->CaptureSamples(rec->capture, b->data, waiting);
    b->usedSize = bytes < b->size ? bytes : b->size;
    int32_t map = DsMap_CreateFromArgs(3, "buffer_id", double(slot), nullptr, "channel_index", double(r), nullptr,
                                       "data_len", double(bytes), nullptr);
    Audio_PostResultWithBuffer(map, slot, 73);
  }
}

STARTUP_CODE void Audio_FreeRecorders() {
  CAudioDevice* device = Audio_Device();
  for (int32_t r = 0; r < g_recorders.Count; ++r) {
    SRecorder* rec = g_recorders.Items[r];
    if (!rec) continue;
    if (rec->recording) device->CaptureStop(rec->capture);
    device->CaptureClose(rec->capture);
  }
  FreeTable(g_recorders, g_recorderSlots);
  g_devices.setLength(0);
}

void Audio_FreeBufferSounds() {
  FreeTable(g_AudioBufferSounds, g_bufferSoundSlots);
  FreeTable(g_AudioQueues, g_queueSlots);
}
