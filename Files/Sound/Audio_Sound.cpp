/*
 * Turns the game file's sound chunks into a table of sound records and answers questions about
 * them by id. Audio_Load must come first, as it builds the records; Audio_WAVs then points each
 * record at its bytes in the file image, and Audio_PrepareSound makes those bytes playable in the
 * way the record's kind asks for. Records borrow the sample bytes, so that image has to outlive
 * them. The lookups share the global tables and also take voice ids, which they follow back to the
 * voice's sound.
 */
#include "Files/Sound/Audio_Sound.h"

#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Bytes.h"
#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Sound_System.h"

// Indexed by sound id. A slot may be null, because an entry that is absent or unreadable keeps its
// place so that later ids do not shift.
cARRAY_CLASS<CAudioSound> g_AudioSounds;
// Runs parallel to g_AudioSounds; the strings are copies owned by this table and released with
// MEM_FREE.
cARRAY_MEMORY<char*> g_AudioSoundNames;
cARRAY_CLASS<CAudioSound> g_AudioBufferSounds;
cARRAY_CLASS<CAudioSound> g_AudioQueues;

namespace {
float ReadF32(const uint8_t* p) {
  uint32_t u = Bytes_ReadU32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// New slots must be null before use: Audio_Load deletes what each slot holds before filling it.
template <typename Table>
void GrowZeroed(Table& table, int32_t n) {
  int32_t old = table.Count;
  table.setLength(n);
  for (int32_t i = old; i < n; ++i) table.Items[i] = nullptr;
}

}  // namespace

void* CAudioSound::operator new(size_t size) { return MEM_ALLOC(size); }
void CAudioSound::operator delete(void* p) { MEM_FREE(p); }

// A buffer of -1 means none was made. LoadEntry and a failed decode leave 0 instead, so code that
// releases a buffer tests for a value above 0.
CAudioSound::CAudioSound()
    : fileName(nullptr),
      gain(1.0f),
      pitch(1.0f),
      sampleData(nullptr),
      sourceBuffer(0),
      sourceSerial(0),
      audoIndex(0),
      buffer(-1),
      gainStep(0),
      fadeFrames(0),
      streamed(0),
      compressed(0),
      decodedAtLoad(0),
      oggData(nullptr),
      oggLength(0),
      resolvedPath(nullptr),
      length(0),
      sampleRate(0),
      channels(1),
      totalSamples(0),
      trackPosition(0),
      group(0),
      queueFormat(0),
      queueChannels(0),
      playQueue(0),
      queueOwner(-1),
      queueOrder(0),
      queueSource(0) {}

// Only the two strings and the device buffer belong to the record; sampleData and oggData point
// into memory owned elsewhere and are left alone.
CAudioSound::~CAudioSound() {
  MEM_FREE(fileName);
  MEM_FREE(resolvedPath);
  if (buffer > 0) {
    uint32_t b = uint32_t(buffer);
    Audio_Device()->DeleteBuffers(1, &b);
  }
}

// Setting -1 afterwards keeps the destructor from deleting the same buffer again. A length already
// worked out stays valid.
void CAudioSound::FreeBuffer() {
  if (buffer > 0) {
    uint32_t b = uint32_t(buffer);
    Audio_Device()->DeleteBuffers(1, &b);
  }
  buffer = -1;
}

// Fills the record from a 36-byte entry, of which the last field read starts at byte 32. The
// caller must have checked that the whole entry is readable.
void CAudioSound::LoadEntry(const uint8_t* entry) {
  int32_t kind = int32_t(Bytes_ReadU32(entry + 4));
  MEM_FREE(fileName);
  const char* name = SoundFile_String(Bytes_ReadU32(entry + 12));
  fileName = name ? String_Dup(name) : nullptr;
  gain = ReadF32(entry + 20);
  pitch = 1.0f;
  audoIndex = int32_t(Bytes_ReadU32(entry + 32));
  gainStep = 0;
  fadeFrames = 0;
  sampleData = nullptr;
  buffer = 0;
  // Negative means not known yet; Audio_GetSoundLength works it out on demand and keeps the
  // result.
  length = -1.0f;
  sampleRate = 0;
  totalSamples = 0;
  channels = 1;
  trackPosition = 0;
  decodedAtLoad = 0;
  group = int32_t(Bytes_ReadU32(entry + 28));
  streamed = compressed = 0;
  // Kinds 1 to 100 set both flags, so code that tells streamed sounds from in-memory ones must
  // test streamed first. A kind outside the cases here, such as 0 or 101, leaves all three flags
  // clear and is treated as WAV data.
  if (kind >= 1 && kind <= 100) {
    streamed = compressed = 1;
  } else if (kind == 102) {
    compressed = 1;
  } else if (kind == 103) {
    decodedAtLoad = 1;
  }
  oggData = nullptr;
  oggLength = 0;
  MEM_FREE(resolvedPath);
  resolvedPath = nullptr;
}

bool Audio_Load(const uint8_t* payload, uint32_t length, uint8_t*) {
  DebugConsole->Output("Audio_Load()\n");
  if (length < 4) return true;
  uint32_t n = Bytes_ReadU32(payload);
  // Dividing the length rather than multiplying the count avoids overflow: a 16-byte chunk has
  // room for (16 - 4) / 4 = 3 offsets.
  if (n > (length - 4) / 4) {
    DebugConsole->Output("Audio_Load: the chunk holds fewer entries than its count\n");
    return false;
  }
  // Slots past the new count go with their records.
  for (int32_t i = int32_t(n); i < g_AudioSoundNames.Count; ++i) {
    MEM_FREE(g_AudioSoundNames.Items[i]);
    g_AudioSoundNames.Items[i] = nullptr;
  }
  if (n == 0) {
    g_AudioSounds.setLength(0);
    g_AudioSoundNames.setLength(0);
    return true;
  }
  for (int32_t i = int32_t(n); i < g_AudioSounds.Count; ++i) {
    delete g_AudioSounds.Items[i];
    g_AudioSounds.Items[i] = nullptr;
  }
  GrowZeroed(g_AudioSounds, int32_t(n));
  GrowZeroed(g_AudioSoundNames, int32_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    // A repeated load replaces records in place, so the old one is released first; deleting a null
    // slot does nothing.
    delete g_AudioSounds.Items[i];
    g_AudioSounds.Items[i] = nullptr;
    MEM_FREE(g_AudioSoundNames.Items[i]);
    g_AudioSoundNames.Items[i] = nullptr;
    uint32_t at = Bytes_ReadU32(payload + 4 + 4 * i);
    if (at == 0) continue;
    const uint8_t* entry = SoundFile_Record(at, 36);
    if (!entry) {
      DebugConsole->Output("Audio_Load: sound entry %u lies outside the file\n", i);
      // A bad entry costs only its own slot; the load goes on and still reports success.
      continue;
    }
    CAudioSound* sound = new CAudioSound();
    sound->LoadEntry(entry);
    g_AudioSounds.Items[i] = sound;
    const char* name = SoundFile_String(Bytes_ReadU32(entry));
    if (name) g_AudioSoundNames.Items[i] = String_Dup(name);
  }
  return true;
}

bool Audio_WAVs(const uint8_t* payload, uint32_t length, const uint8_t* base, uint32_t baseLength, int32_t group) {
  DebugConsole->Output("Audio_WAVs()\n");
  uint32_t m = length >= 4 ? Bytes_ReadU32(payload) : 0;
  // A chunk of 12 bytes that claims 5 offsets is cut to (12 - 4) / 4 = 2.
  if (m > (length >= 4 ? (length - 4) / 4 : 0)) m = (length - 4) / 4;  // only the offsets the chunk holds
  for (int32_t i = 0; i < g_AudioSounds.Count; ++i) {
    CAudioSound* sound = g_AudioSounds.Items[i];
    if (!sound) continue;
    if (AudioGroup_Count() == 0) sound->group = 0;
    if (sound->group != group) continue;
    // Cleared before the checks below, so a sound whose data is absent or out of bounds stays null
    // and Audio_PrepareSound skips it.
    sound->sampleData = nullptr;
    if (sound->audoIndex < 0 || uint32_t(sound->audoIndex) >= m) continue;
    uint32_t at = Bytes_ReadU32(payload + 4 + 4 * uint32_t(sound->audoIndex));
    if (at == 0) continue;
    // The entry and all its bytes must lie inside the file.
    if (at > baseLength || baseLength - at < 4 || Bytes_ReadU32(base + at) > baseLength - at - 4) {
      DebugConsole->Output("Audio_WAVs: sample data of sound %d lies outside the file\n", i);
      continue;
    }
    // Points at the 4-byte size that precedes the data, not at the data itself.
    sound->sampleData = base + at;
  }
  return true;
}

bool Audio_WAVsChunk(const uint8_t* payload, uint32_t length, uint8_t* base) {
  return Audio_WAVs(payload, length, base, SoundFile_Length(), 0);
}

STARTUP_CODE void Audio_Prepare() {
  if (g_NoAudio || !Audio_EngineOn()) return;
  AudioGroup_AssignSounds();
  // Prepares group 0 only; sounds of another group are turned away inside Audio_PrepareSound.
  for (int32_t i = 0; i < g_AudioSounds.Count; ++i) Audio_PrepareSound(g_AudioSounds.Items[i], 0);
}

namespace {
// The play length in seconds of a PCM WAV image, -1 when its header cannot be
// read; every chunk size is checked against the image.
float WavLength(const uint8_t* bytes, int32_t length) {
  SWavChunks chunks;
  if (!Audio_FindWavChunks(bytes, length, &chunks) || !chunks.format || chunks.formatSize < 16) return -1.0f;
  uint32_t channels = uint32_t(chunks.format[2]) | uint32_t(chunks.format[3]) << 8;
  uint32_t rate = Bytes_ReadU32(chunks.format + 4);
  uint32_t bits = uint32_t(chunks.format[14]) | uint32_t(chunks.format[15]) << 8;
  // Fewer than 8 bits would make the byte count per sample zero and the division below fail.
  if (channels == 0 || rate == 0 || bits < 8) return -1.0f;
  // For 176400 data bytes, 2 channels, 16 bits and 44100 Hz: 176400 / 2 / 2 = 44100 frames, so 1
  // second. The whole-number divisions drop a partial last frame.
  return float(chunks.dataSize / channels / (bits / 8)) / float(rate);
}
}  // namespace

void Audio_PrepareSound(CAudioSound* sound, int32_t group) {
  if (g_NoAudio || !sound || !sound->sampleData) return;
  if (AudioGroup_Count() != 0) {
    if (sound->group != group) return;
  } else {
    sound->group = 0;
  }
  const uint8_t* bytes = sound->sampleData + 4;
  int32_t length = int32_t(Bytes_ReadU32(sound->sampleData));
  if (sound->streamed) {
    // Nothing is decoded here for a streamed sound; dropping the old path means a path from an
    // earlier preparation is not reused.
    MEM_FREE(sound->resolvedPath);
    sound->resolvedPath = nullptr;
  } else if (sound->decodedAtLoad) {
    sound->oggData = bytes;
    sound->oggLength = length;
    sound->buffer = int32_t(DecompressOgg(sound));
  } else if (sound->compressed) {
    // The data stays compressed and is only referenced, so the file image must remain in memory
    // while the sound can play.
    sound->oggData = bytes;
    sound->oggLength = length;
  } else {
    CAudioDevice* device = Audio_Device();
    uint32_t b = device->BufferFromWav(bytes, length);
    // Both libraries' errors are read, and belong to this thread (a group loader's).
    bool failed = device->GetToolkitError() != 0;
    if (device->GetError() != 0) failed = true;
    if (b && !failed) sound->buffer = int32_t(b);
    // Without a device the sound still knows its length, from the file itself.
    else sound->length = WavLength(bytes, length);
  }
}

// Ids fall into separate ranges, each with its own table, and the range's base is subtracted to
// get the index. The result can be null even for an id in range, since slots may be empty.
CAudioSound* Audio_GetSound(int32_t id) {
  if (id >= 0 && id < g_AudioSounds.Count) return g_AudioSounds.Items[id];
  if (id >= AUDIO_BUFFER_SOUND_BASE && id - AUDIO_BUFFER_SOUND_BASE < g_AudioBufferSounds.Count)
    return g_AudioBufferSounds.Items[id - AUDIO_BUFFER_SOUND_BASE];
  if (id >= AUDIO_QUEUE_BASE && id - AUDIO_QUEUE_BASE < g_AudioQueues.Count)
    return g_AudioQueues.Items[id - AUDIO_QUEUE_BASE];
  return nullptr;
}

int32_t Audio_Find(const char* name) {
  if (!name) return -1;
  // Searching from the end means that, of several sounds with the same name, the one with the
  // highest id is returned.
  for (int32_t i = g_AudioSoundNames.Count - 1; i >= 0; --i) {
    const char* n = g_AudioSoundNames.Items[i];
    if (n && std::strcmp(n, name) == 0) return i;
  }
  return -1;
}

const char* Audio_GetName(int32_t id) {
  if (!Audio_EngineOn()) return "<undefined>";
  if (id >= AUDIO_FIRST_VOICE_ID) {
    CAudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return "<undefined>";
    // From here a voice is handled as the sound it plays.
    id = voice->soundId;
  }
  if (id >= 0 && id < g_AudioSoundNames.Count && g_AudioSoundNames.Items[id]) return g_AudioSoundNames.Items[id];
  return "<undefined>";
}

int32_t Audio_GetType(int32_t id) {
  if (g_NoAudio) return -1;
  // Voice ids are not followed here, so they give -1 like an unknown sound.
  CAudioSound* sound = id < AUDIO_FIRST_VOICE_ID ? Audio_GetSound(id) : nullptr;
  if (!sound) return -1;
  return sound->streamed ? 1 : 0;
}

bool Audio_Exists(int32_t id) {
  if (g_NoAudio) return false;
  // For a voice, existing means still playing; for a sound, it means that its slot in
  // g_AudioSounds is filled.
  if (id >= AUDIO_FIRST_VOICE_ID) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
  return id >= 0 && id < g_AudioSounds.Count && g_AudioSounds.Items[id] != nullptr;
}

float Audio_GetSoundLength(int32_t id) {
  if (g_NoAudio || !Audio_EngineOn()) return -1.0f;
  if (id >= AUDIO_FIRST_VOICE_ID) {
    CAudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return -1.0f;
    id = voice->soundId;
  }
  CAudioSound* sound = Audio_GetSound(id);
  if (!sound) return -1.0f;
  if (sound->length >= 0) return sound->length;
  if (sound->streamed || sound->compressed) {
    g_OggAudio.ResolveFile(sound);
    // May still be negative when no length could be found.
    return sound->length;
  }
  if (sound->buffer == -1) return -1.0f;
  int32_t size = 0, bits = 0, channels = 0, rate = 0;
  CAudioDevice* device = Audio_Device();
  if (!device->BufferInfo(uint32_t(sound->buffer), &size, &bits, &channels, &rate)) return -1.0f;
  if (channels <= 0 || bits < 8 || rate <= 0) return -1.0f;
  // A buffer of 88200 bytes, mono, 16 bits at 22050 Hz holds 44100 frames and lasts 2 seconds.
  uint32_t frames = uint32_t(size) / uint32_t(channels) / uint32_t(bits / 8);
  sound->length = float(frames) / float(rate);
  return sound->length;
}

// Both tables are emptied together because they share their indices.
STARTUP_CODE void Audio_FreeSounds() {
  g_AudioSounds.setLength(0);
  g_AudioSoundNames.setLength(0);
  Audio_FreeBufferSounds();
}
