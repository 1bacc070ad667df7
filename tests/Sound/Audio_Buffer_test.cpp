// Buffer sounds, play queues and recording on the fake back end, through
// their built-ins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Buffer.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Sound/Audio_Buffer.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_Map.h"
#include "Sound/FakeAudioDevice.h"
#include "support/BuiltinCall.h"

namespace {

// Console text gathered by Capture. It keeps growing within a test, so a check for a message that
// may have come earlier needs a clear first.
std::string g_log;
void Capture(const char* text) { g_log += text; }

// One result the audio code posted. Without a buffer the field is -1, which TearDown uses to
// decide whether there is one to delete.
struct Posted {
  int32_t map, buffer, code;
};
std::vector<Posted> g_posted;
void Post(int32_t map, int32_t code) { g_posted.push_back({map, -1, code}); }
void PostWithBuffer(int32_t map, int32_t buffer, int32_t code) { g_posted.push_back({map, buffer, code}); }

// Gives -999 when the map or the key is missing, a value no check here expects, so an absent entry
// fails the comparison.
double MapReal(int32_t map, const char* key) {
  CDS_Map* m = DsMap_Get(map);
  if (!m) return -999;
  ScriptValue k = {};
  Value_SetString(&k, key);
  DsMapEntry* e = m->Find(&k);
  // The key holds a string of its own and is released before either return.
  Value_Free(&k);
  return e ? e->value.real : -999;
}

// Makes and removes one map and one buffer, so that whatever those modules set up on first use is
// there before the test base is constructed.
struct Warm {
  Warm() {
    DsMap_Destroy(DsMap_CreateFromArgs(0));
    Buffer_Delete(Buffer_Create(1, 1, 1));
  }
};

// Warm has to be the first base: bases are constructed in the order listed, so it runs before
// BuiltinTest.
class AudioBufferTest : public Warm, public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    g_log.clear();
    g_posted.clear();
    FakeAudio_Start(&device, Capture);
    Audio_SetResultPoster(Post);
    Audio_SetBufferResultPoster(PostWithBuffer);
    InitSoundFunctions();
    InitBufferFunctions();
  }
  void TearDown() override {
    // The tests own what was posted to them, so the maps and their buffers are released here.
    for (const Posted& p : g_posted) {
      DsMap_Destroy(p.map);
      if (p.buffer >= 0) Buffer_Delete(p.buffer);
    }
    // Posters are removed before the device stops; a map posted after the loop above would have
    // nobody to release it.
    Audio_SetResultPoster(nullptr);
    Audio_SetBufferResultPoster(nullptr);
    FakeAudio_Stop();
    // Comes after the audio is stopped, because a buffer cannot be deleted while a sound still
    // uses it.
    for (int32_t b : buffers) Buffer_Delete(b);
    BuiltinTest::TearDown();
  }
  // Fills the buffer with 0, 1, 2 and so on, wrapping after 255. The bytes are written directly,
  // so usedSize is set by hand; sounds are checked against that size. TearDown deletes the buffer.
  int32_t MakeBuffer(int32_t bytes) {
    int32_t b = Buffer_Create(bytes, 1, 1);
    IBuffer* p = Buffer_Get(b);
    for (int32_t i = 0; i < bytes; ++i) p->data[i] = uint8_t(i);
    p->usedSize = bytes;
    buffers.push_back(b);
    return b;
  }
  FakeAudioDevice device;
  std::vector<int32_t> buffers;
};

TEST_F(AudioBufferTest, BufferSoundsCheckTheirArgumentsAndData) {
  // 32000 bytes: one second of 16-bit stereo at 8000, or four seconds of 8-bit mono.
  int32_t b = MakeBuffer(4 * 8000);
  int32_t empty = Buffer_Create(16, 1, 1);
  buffers.push_back(empty);
  // Room for 16 bytes but none used: the used size decides whether a buffer is empty, not its
  // capacity.
  Buffer_Get(empty)->usedSize = 0;
  // A null message marks a case that must succeed. "past the data" asks for 32000 bytes from
  // offset 100 of 32000, while length 0 takes the data to its end. The first success still gets id
  // 100000, so the refused cases used up no slot.
  struct Case {
    const char* name;
    int32_t buffer, format, rate, offset, length, layout;
    double result;
    const char* message;  // console text or error report
  } cases[] = {
      {"u16 format", b, 2, 8000, 0, 0, 0, -1, "unsupported format (use buffer_u8,buffer_s16)"},
      {"no buffer", 99, 4, 8000, 0, 0, 0, -1, "Invalid buffer id: 99\n"},
      {"empty buffer", empty, 4, 8000, 0, 0, 0, -1, "is empty\n"},
      {"bad layout", b, 4, 8000, 0, 0, 3, -1, "channels should be audio_mono, audio_stereo, or audio_3D"},
      {"past the data", b, 4, 8000, 100, 4 * 8000, 0, -1, "not enough data in buffer to create sound with offset 100 length 32000"},
      {"negative length", b, 4, 8000, 0, -4, 0, -1, "not enough data"},
      {"stereo s16", b, 4, 8000, 0, 0, 1, 100000, nullptr},
      {"mono u8", b, 1, 8000, 0, 0, 0, 100001, nullptr},
  };
  for (const Case& c : cases) {
    // Both texts are cleared so that a message from an earlier case cannot satisfy this one.
    g_log.clear();
    Error_ResetState();
    double r = Real("audio_create_buffer_sound", {c.buffer, c.format, c.rate, c.offset, c.length, c.layout});
    EXPECT_EQ(r, c.result) << c.name;
    if (c.message) {
      // Some refusals go to the console and others to the error report, so either place will do.
      EXPECT_TRUE(g_log.find(c.message) != std::string::npos || LastReport().find(c.message) != std::string::npos)
          << c.name << ": " << g_log << LastReport();
    }
  }
  EXPECT_FLOAT_EQ(Audio_GetSound(100000)->length, 1.0f);  // s16 stereo: 4 bytes x rate
  EXPECT_FLOAT_EQ(Audio_GetSound(100001)->length, 4.0f);  // the same bytes as u8 mono
  EXPECT_EQ(device.bufferFills.back().bits, 8);
  EXPECT_EQ(Buffer_Get(b)->useCount, 2);
  // The buffer cannot be deleted while its sounds exist.
  Call("buffer_delete", {b});
  EXPECT_NE(Buffer_Get(b), nullptr);
  EXPECT_EQ(Real("audio_free_buffer_sound", {100000}), 1);
  // Freeing the same sound again gives 0 and must not lower the buffer's count a second time.
  EXPECT_EQ(Real("audio_free_buffer_sound", {100000}), 0);
  EXPECT_EQ(Real("audio_free_buffer_sound", {100001}), 1);
  EXPECT_EQ(Buffer_Get(b)->useCount, 0);

  // Rates are clamped; the 17th sound grows the table to 32 slots.
  EXPECT_EQ(Real("audio_create_buffer_sound", {b, 4, 500, 0, 0, 0}), 100000);
  EXPECT_EQ(device.bufferFills.back().rate, 1000);
  EXPECT_EQ(Real("audio_create_buffer_sound", {b, 4, 96000, 0, 0, 0}), 100001);
  EXPECT_EQ(device.bufferFills.back().rate, 48000);
  // Ids 100000 and 100001 exist already; fifteen more make 17, the last being 100016.
  for (int i = 2; i < 17; ++i) Real("audio_create_buffer_sound", {b, 4, 8000, 0, 0, 0});
  EXPECT_EQ(g_AudioBufferSounds.Count, 32);
  EXPECT_NE(Audio_GetSound(100016), nullptr);

  // Five arguments: reported, -1, nothing made.
  Error_ResetState();
  EXPECT_EQ(Real("audio_create_buffer_sound", {b, 4, 8000, 0, 0}), -1);
  EXPECT_NE(LastReport().find("Illegal argument count"), std::string::npos);
  EXPECT_EQ(Audio_GetSound(100017), nullptr);
  // Lets go of the buffer, which TearDown could not delete otherwise.
  for (int i = 0; i < 17; ++i) Audio_FreeBufferSound(100000 + i);
}

TEST_F(AudioBufferTest, PlayQueuesPlayPiecesAndReportEachOne) {
  // Layout 5 and, below, format 3 are refused, and neither uses up a queue id: the first good
  // queue is 200000.
  EXPECT_EQ(Real("audio_create_play_queue", {4, 8000, 5}), -1);
  EXPECT_EQ(Real("audio_create_play_queue", {3, 8000, 0}), -1);
  int32_t q = int32_t(Real("audio_create_play_queue", {4, 500, 0}));
  ASSERT_EQ(q, 200000);
  // Queues clamp their rate as buffer sounds do: 500 becomes 1000.
  EXPECT_EQ(Audio_GetSound(q)->sampleRate, 1000);
  EXPECT_EQ(Real("audio_queue_sound", {200001, 0, 0, 0}), -1);
  EXPECT_NE(g_log.find("audio_queue_buffer_sound : Invalid queue id: 200001\n"), std::string::npos);

  int32_t b1 = MakeBuffer(800), b2 = MakeBuffer(400);
  double v = Real("audio_queue_sound", {q, b1, 0, 0});
  ASSERT_GE(v, AUDIO_FIRST_VOICE_ID);
  EXPECT_EQ(Real("audio_queue_sound", {q, b2, 0, 0}), v);  // the queue keeps its one voice
  CAudioVoice* voice = Audio_FindVoiceBySound(q);
  uint32_t src = Audio_VoiceSource(voice);
  EXPECT_EQ(device.queued[src].size(), 2u);
  EXPECT_EQ(device.SourceState(src), eASS_Initial);  // queueing does not start it

  // Playing the queue's id starts the source that was filled above rather than a new one, so src
  // stays valid for the checks that follow.
  double played = Real("audio_play_sound", {q, 1, 0});
  ASSERT_GE(played, AUDIO_FIRST_VOICE_ID);
  EXPECT_EQ(device.SourceState(src), eASS_Playing);
  EXPECT_EQ(Real("audio_play_sound", {q, 1, 0}), -1);  // already playing

  // The device only marks the first piece as done; the report is posted by the next Audio_Tick.
  device.FinishQueued(src, 1);
  Audio_Tick();
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].code, 74);
  EXPECT_EQ(MapReal(g_posted[0].map, "queue_id"), q);
  EXPECT_EQ(MapReal(g_posted[0].map, "buffer_id"), b1);
  EXPECT_EQ(MapReal(g_posted[0].map, "queue_shutdown"), 0);
  EXPECT_EQ(Buffer_Get(b1)->useCount, 0);  // its piece was freed
  EXPECT_EQ(Buffer_Get(b2)->useCount, 1);

  // The second piece never finished, so freeing the queue reports it, this time with
  // queue_shutdown 1.
  EXPECT_EQ(Real("audio_free_play_queue", {q}), 1);
  ASSERT_EQ(g_posted.size(), 2u);
  EXPECT_EQ(MapReal(g_posted[1].map, "buffer_id"), b2);
  EXPECT_EQ(MapReal(g_posted[1].map, "queue_shutdown"), 1);
  EXPECT_EQ(Buffer_Get(b2)->useCount, 0);
  EXPECT_EQ(Real("audio_free_play_queue", {q}), 0);

  Error_ResetState();
  EXPECT_EQ(Real("audio_free_play_queue"), 0);
  EXPECT_NE(LastReport().find("Illegal argument count"), std::string::npos);
}

// A queue freed before it ever played: its source processed nothing, yet every
// piece comes back, in queue order, and lets go of its buffer.
TEST_F(AudioBufferTest, FreeingAQueueThatNeverPlayedReleasesEveryPiece) {
  int32_t q = int32_t(Real("audio_create_play_queue", {4, 8000, 0}));
  // b1 is made first but b2 is queued first, so reports sorted by buffer would not match the
  // expected order.
  int32_t b1 = MakeBuffer(800), b2 = MakeBuffer(400);
  ASSERT_GE(Real("audio_queue_sound", {q, b2, 0, 0}), AUDIO_FIRST_VOICE_ID);
  ASSERT_GE(Real("audio_queue_sound", {q, b1, 0, 0}), AUDIO_FIRST_VOICE_ID);
  // A second piece of b2, from offset 0 with length 200. Each piece holds the buffer separately,
  // hence the count of 2.
  ASSERT_GE(Real("audio_queue_sound", {q, b2, 0, 200}), AUDIO_FIRST_VOICE_ID);
  EXPECT_EQ(Buffer_Get(b2)->useCount, 2);
  // Fetched while the queue still has its voice; the source's list is checked after the queue is
  // gone.
  uint32_t src = Audio_VoiceSource(Audio_FindVoiceBySound(q));

  EXPECT_EQ(Real("audio_free_play_queue", {q}), 1);
  ASSERT_EQ(g_posted.size(), 3u);
  const int32_t order[3] = {b2, b1, b2};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g_posted[i].code, 74);
    EXPECT_EQ(MapReal(g_posted[i].map, "queue_id"), q);
    EXPECT_EQ(MapReal(g_posted[i].map, "buffer_id"), order[i]) << i;
    EXPECT_EQ(MapReal(g_posted[i].map, "queue_shutdown"), 1);
  }
  EXPECT_EQ(Buffer_Get(b1)->useCount, 0);
  EXPECT_EQ(Buffer_Get(b2)->useCount, 0);
  EXPECT_TRUE(device.queued[src].empty());
  // Pieces take slots in the buffer-sound table, so an entry left here would be a piece that was
  // never freed.
  for (int32_t i = 0; i < g_AudioBufferSounds.Count; ++i)
    EXPECT_EQ(g_AudioBufferSounds.Items[i], nullptr) << "slot " << i;
}

// A queue that finds no voice to play on gives -1 and keeps no piece: no
// buffer-sound entry is left holding the buffer.
TEST_F(AudioBufferTest, QueueWithoutAVoiceKeepsNoPiece) {
  int32_t q = int32_t(Real("audio_create_play_queue", {4, 8000, 0}));
  int32_t b = MakeBuffer(800);
  int32_t channels = g_AudioChannelCount;
  // No channels means no voice can be found. The EXPECT below does not leave the test on failure,
  // so the count is always put back.
  g_AudioChannelCount = 0;
  EXPECT_EQ(Real("audio_queue_sound", {q, b, 0, 0}), -1);
  g_AudioChannelCount = channels;
  EXPECT_EQ(Buffer_Get(b)->useCount, 0);
  for (int32_t i = 0; i < g_AudioBufferSounds.Count; ++i)
    EXPECT_EQ(g_AudioBufferSounds.Items[i], nullptr) << "slot " << i;
  // The same queue accepts a piece once there is a voice: the refusal did not spoil it.
  EXPECT_GE(Real("audio_queue_sound", {q, b, 0, 0}), AUDIO_FIRST_VOICE_ID);
  EXPECT_EQ(Buffer_Get(b)->useCount, 1);
  // Frees the piece so that TearDown can delete the buffer.
  EXPECT_EQ(Real("audio_free_play_queue", {q}), 1);
}

TEST_F(AudioBufferTest, RecordingDeliversCapturedBlocks) {
  // Names end in a zero byte and the list ends in an empty name. The literal's own terminator is
  // that last byte, and sizeof counts it: 8 + 8 + 1 = 17.
  static const char names[] = "mic one\0mic two\0";
  device.captureNames.assign(names, names + sizeof names);
  EXPECT_EQ(Real("audio_get_recorder_count"), 2);
  double info = Real("audio_get_recorder_info", {1});
  ASSERT_GE(info, 0);
  EXPECT_EQ(MapReal(int32_t(info), "index"), 1);
  EXPECT_EQ(MapReal(int32_t(info), "sample_rate"), 16000);
  EXPECT_EQ(MapReal(int32_t(info), "data_format"), 4);
  // The info map belongs to the caller and is not in g_posted, so TearDown would miss it.
  DsMap_Destroy(int32_t(info));
  // With two devices, index 2 is one past the end and has a message of its own; index 3 gets the
  // general one.
  EXPECT_EQ(Real("audio_get_recorder_info", {2}), -1);
  EXPECT_NE(g_log.find("audio_get_recorder_info: device 2 no longer attached\n"), std::string::npos);
  EXPECT_EQ(Real("audio_get_recorder_info", {3}), -1);
  EXPECT_NE(g_log.find("device 3 not available\n"), std::string::npos);

  EXPECT_EQ(Real("audio_start_recording", {0}), 0);
  EXPECT_EQ(Real("audio_start_recording", {0}), -1);
  EXPECT_NE(g_log.find("audio_start_recording: device 0 already recording\n"), std::string::npos);
  EXPECT_EQ(Real("audio_start_recording", {5}), -1);
  EXPECT_NE(g_log.find("audio_start_recording: device 5 out of range\n"), std::string::npos);

  // Exactly a tenth of a second waiting does not post; one sample more does.
  device.samplesWaiting = 1600;
  Audio_Tick();
  EXPECT_TRUE(g_posted.empty());
  // A tenth of a second at 16000 is 1600 samples. Passing that delivers everything waiting, not
  // just one block: 1601 samples of 2 bytes are 3202.
  device.samplesWaiting = 1601;
  Audio_Tick();
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].code, 73);
  EXPECT_EQ(MapReal(g_posted[0].map, "data_len"), 3202);
  EXPECT_EQ(MapReal(g_posted[0].map, "channel_index"), 0);
  // The recorded bytes arrive in a new buffer that goes to the receiver; TearDown deletes it with
  // its map.
  IBuffer* got = Buffer_Get(g_posted[0].buffer);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->usedSize, 3202);
  EXPECT_EQ(got->kind, 3);

  EXPECT_EQ(Real("audio_stop_recording", {0}), 0);
  EXPECT_EQ(Real("audio_stop_recording", {0}), -1);
  EXPECT_NE(g_log.find("audio_stop_recording : recorder 0 is not currently recording\n"), std::string::npos);
  // Stopping closes the device, and the refused second stop does not count it down again.
  EXPECT_EQ(device.openCaptures, 0);

  // The index is valid, but the back end will not open the device, so the message gives its name
  // instead of its number.
  device.refuseCapture = true;
  EXPECT_EQ(Real("audio_start_recording", {1}), -1);
  EXPECT_NE(g_log.find("Unable to open recording device 'mic two'\n"), std::string::npos);
}

}  // namespace
