// Ogg Vorbis: the memory reader, the stream probe, whole-sound decoding,
// damaged data, the channel mapping of the workers, and one stream played
// end to end through OpenAL Soft's wave writer.
#include "Files/Sound/Audio_Ogg.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/Runner/Runner_Form.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Linux/Audio_OpenAL.h"
#include "Files/Sound/Sound_System.h"
#include "Sound/FakeAudioDevice.h"
#include "Sound/OggToneFile.h"
#include "support/LeakCheck.h"
#include "support/OpenALChild.h"
#include "support/TempFolder.h"
#include "support/WaveCapture.h"

namespace {

// Console text piles up here through Capture. Tests clear it part way when a check should see only
// the messages of the step that follows.
std::string g_log;
void Capture(const char* text) { g_log += text; }

// MakeOgg gives an empty vector when the encoder program is absent or fails. GTEST_SKIP returns
// from the function it stands in, so this belongs directly in a test body, before the bytes are
// used.
#define NEED_OGG(bytes) \
  if ((bytes).empty()) GTEST_SKIP() << "no Ogg Vorbis encoder (libvorbis-dev) to make the test file"

class OggTest : public LeakCheckedTest {
 protected:
  void SetUp() override {
    Audio_SetDevice(&device);
    g_log.clear();
    Console_SetCapture(Capture);
  }
  void TearDown() override {
    // The console and the engine let go of Capture and the fake device before the base class
    // finishes, because the device is a member that dies with the fixture.
    Console_SetCapture(nullptr);
    Audio_SetDevice(nullptr);
    LeakCheckedTest::TearDown();
  }
  FakeAudioDevice device;
  TempFolder dir;
};

TEST_F(OggTest, MemoryReaderStaysInsideTheData) {
  static const uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CAudioSound* s = new CAudioSound();
  // The sound only borrows these bytes: they are static here and belong to a vector in the other
  // tests, so they must outlive it and are not freed with it.
  s->oggData = data;
  s->oggLength = 10;
  SOggChannel c;
  c.currentSound = s;
  // The rows run in order on one channel, each starting where the last one stopped: 4, then 4 + 3
  // = 7, then 10 - 2 = 8, then the end at 10. The refused seeks must leave the position at 10. The
  // offset 1 << 40 has all its low 32 bits clear, so a range check made after narrowing it would
  // take it for position 0.
  struct Case {
    int64_t offset;
    int whence;
    int result;
    int32_t position;
  } cases[] = {
      {4, SEEK_SET, 0, 4},    {3, SEEK_CUR, 0, 7},  {-2, SEEK_END, 0, 8}, {0, SEEK_END, 0, 10},
      {11, SEEK_SET, -1, 10}, {-1, SEEK_SET, -1, 10}, {-20, SEEK_CUR, -1, 10}, {0, 7, -1, 10},
      {1LL << 40, SEEK_SET, -1, 10},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(OggMem_Seek(&c, k.offset, k.whence), k.result) << k.offset << "/" << k.whence;
    EXPECT_EQ(OggMem_Tell(&c), k.position) << k.offset << "/" << k.whence;
  }
  uint8_t into[16] = {};
  OggMem_Seek(&c, 7, SEEK_SET);
  // Sixteen bytes are asked for, but from position 7 just 10 - 7 = 3 are left. The read is cut to
  // those, and the next one returns 0 for the end of the data.
  EXPECT_EQ(OggMem_Read(into, 1, 16, &c), 3u);
  EXPECT_EQ(into[0], 7);
  EXPECT_EQ(into[2], 9);
  EXPECT_EQ(OggMem_Read(into, 1, 16, &c), 0u);
  EXPECT_EQ(OggMem_Close(&c), 0);
  delete s;
}

// Half a second at 22050 Hz is 11025 samples for each channel, whatever the channel count. Decoded
// to 16 bits that makes 22050 bytes for mono and 44100 for stereo.
TEST_F(OggTest, ProbeAndWholeDecodeOfGeneratedStreams) {
  for (int channels : {1, 2}) {
    std::vector<uint8_t> ogg = MakeOgg(dir, channels, 22050, 0.5);
    NEED_OGG(ogg);
    CAudioSound* s = new CAudioSound();
    s->compressed = 1;
    s->oggData = ogg.data();
    s->oggLength = int32_t(ogg.size());
    Ogg_GetSoundInfo(s);
    EXPECT_EQ(s->sampleRate, 22050);
    EXPECT_EQ(s->channels, channels);
    EXPECT_EQ(s->totalSamples, 11025);
    EXPECT_NEAR(s->length, 0.5f, 1e-4f);

    // Emptied so that the size check below counts the fills of this decode alone: the whole sound
    // must arrive in a single buffer.
    device.bufferFills.clear();
    uint32_t b = DecompressOgg(s);
    EXPECT_NE(b, 0u);
    ASSERT_EQ(device.bufferFills.size(), 1u);
    EXPECT_EQ(device.bufferFills[0].bytes, 11025 * 2 * channels);
    EXPECT_EQ(device.bufferFills[0].channels, channels);
    EXPECT_EQ(device.bufferFills[0].rate, 22050);
    EXPECT_EQ(g_log.find("unexpected"), std::string::npos) << g_log;
    delete s;
  }
}

// Only the first case has a fixed outcome. A cut or flipped stream may still decode in part, so
// for the rest the test asks just that probing and decoding return and that the sound can be
// deleted.
TEST_F(OggTest, DamagedDataIsRefusedWithAMessage) {
  std::vector<uint8_t> ogg = MakeOgg(dir, 1, 22050, 0.5);
  NEED_OGG(ogg);
  std::vector<std::vector<uint8_t>> damaged;
  damaged.push_back(std::vector<uint8_t>(100, 0x41));                   // not Ogg at all
  damaged.push_back(std::vector<uint8_t>(ogg.begin(), ogg.begin() + 27));  // a page header only
  for (size_t cut : {size_t(60), ogg.size() / 3, ogg.size() / 2, ogg.size() - 5})
    damaged.push_back(std::vector<uint8_t>(ogg.begin(), ogg.begin() + long(cut)));
  // Bytes flipped all through the headers and the audio.
  for (size_t at = 0; at < ogg.size(); at += 37) {
    // Each copy has one byte inverted, 37 bytes further on than in the copy before, so a stream of
    // 3700 bytes would give 100 cases.
    std::vector<uint8_t> v = ogg;
    v[at] ^= 0xff;
    damaged.push_back(v);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    std::vector<uint8_t>& d = damaged[i];
    CAudioSound* s = new CAudioSound();
    s->compressed = 1;
    s->oggData = d.data();
    s->oggLength = int32_t(d.size());
    g_log.clear();
    // The decode follows whatever the probe made of the data, so DecompressOgg has to cope with a
    // stream that could not be opened.
    Ogg_GetSoundInfo(s);
    uint32_t b = DecompressOgg(s);
    if (i == 0) {
      EXPECT_EQ(b, 0u);
      EXPECT_NE(g_log.find("opening ogg stream"), std::string::npos) << g_log;
      EXPECT_EQ(s->sampleRate, 0);
    }
    delete s;
  }
}

// Sources are dealt to the workers in turn: with 4 workers and 128 sources, each has 32 channels,
// and source 5 goes to worker 5 % 4 = 1 as its channel 5 / 4 = 1.
TEST_F(OggTest, ChannelsMapOntoWorkersAndAMissingFileIsRefused) {
  g_AudioSourceCount = 128;
  g_AudioSources = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * 128));
  // Source names start at 500 so that a name can't be mistaken for an index: index 5 must show up
  // as name 505.
  for (uint32_t i = 0; i < 128; ++i) g_AudioSources[i] = 500 + i;
  g_OggAudio.Init(4, 128);
  EXPECT_EQ(g_OggAudio.channelCount, 128);
  EXPECT_EQ(g_OggAudio.GetChannel(5), nullptr);  // worker not started yet
  int32_t local = -1;
  // Asking for the worker is what starts it. GetChannel gave null for the same index just before
  // and finds the channel afterwards.
  COggThread* t = g_OggAudio.GetWorker(5, &local);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t, g_OggAudio.workers[1]);
  EXPECT_EQ(local, 1);
  EXPECT_EQ(t->channelCount, 32);
  EXPECT_EQ(t->channels[1].sourceIndex, 5);
  EXPECT_EQ(t->channels[1].source, 505u);
  EXPECT_EQ(g_OggAudio.GetChannel(5), &t->channels[1]);

  CAudioSound* s = new CAudioSound();
  s->streamed = 1;
  s->fileName = String_Dup("nowhere.ogg");
  // A refused sound stays with the caller, which deletes it below.
  EXPECT_FALSE(g_OggAudio.PlaySound(6, s, false, 0));
  EXPECT_NE(g_log.find("COggAudio::PlaySound- could not find audio file for sound nowhere.ogg\n"), std::string::npos);

  // Errors are kept to a bounded text and printed with the worker's number.
  for (int i = 0; i < 40; ++i) t->LogError("%s\n", std::string(100, 'x').c_str());
  // Forty lines of 101 characters make 4040, of which 2047 are kept.
  EXPECT_EQ(std::strlen(t->errorText), 2047u);
  g_log.clear();
  t->PrintErrors();
  EXPECT_EQ(g_log.substr(0, 5), "(1): ");
  EXPECT_EQ(t->errorFlag, 0);
  delete s;
  // The workers are shut down before the table of source names they were set up from is freed.
  g_OggAudio.Shutdown();
  MEM_FREE(g_AudioSources);
  g_AudioSources = nullptr;
}

// OpenAL Soft reads its configuration once per process, so one device
// session plays the in-memory stream and then the file stream into one wave
// file, each until its worker has played it out.
TEST_F(OggTest, StreamsPlayEndToEndThroughOpenAL) {
  std::string path;
  std::vector<uint8_t> ogg = MakeOgg(dir, 1, 22050, 1.0, &path);
  NEED_OGG(ogg);
  WaveCapture capture;
  RunInOpenALChild([&] {
    Audio_SetDevice(Audio_OpenALDevice());
    g_NoAudio = 0;
    Audio_SetEngine(true);
    SoundSystem_Init();
    // Remembered rather than acted on at once: GTEST_SKIP returns from the lambda, so the skip has
    // to wait until the sound system has been shut down.
    bool opened = Audio_Device()->HasContext();
    if (opened) {
      g_AudioSounds.setLength(2);
      g_AudioSoundNames.setLength(2);
      g_AudioSoundNames.Items[0] = g_AudioSoundNames.Items[1] = nullptr;
      CAudioSound* mem = new CAudioSound();
      // A length of -1 means not yet known. Audio_GetSoundLength must then find the second of
      // sound from the stream itself.
      mem->length = -1;
      mem->compressed = 1;
      mem->oggData = ogg.data();
      mem->oggLength = int32_t(ogg.size());
      CAudioSound* file = new CAudioSound();
      file->length = -1;
      file->streamed = file->compressed = 1;
      file->fileName = String_Dup("tone.ogg");
      file->resolvedPath = String_Dup(path.c_str());
      g_AudioSounds.Items[0] = mem;
      g_AudioSounds.Items[1] = file;
      // The in-memory stream goes first, which is why the first half of the captured file is
      // checked for it and the second half for the file stream.
      for (int32_t id : {0, 1}) {
        EXPECT_NEAR(Audio_GetSoundLength(id), 1.0f, 1e-3f);
        int32_t v = Audio_PlaySimpleSound(id, 1.0, 0);
        ASSERT_GE(v, AUDIO_FIRST_VOICE_ID);
        // Timed by the clock, not by ticks: a loaded machine's ticks take longer.
        auto start = std::chrono::steady_clock::now();
        // The sleeps alone allow 1500 x 20 ms = 30 s, so a stream that never ends fails the check
        // below and doesn't hang the run.
        for (int ticks = 0; ticks < 1500 && Audio_FindVoice(v); ++ticks) {
          SoundSystem_Tick();
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(Audio_FindVoice(v), nullptr) << "stream " << id << " never ended";
        // The bound lies well under the full second to leave room for timing, yet a stream dropped
        // soon after its start still fails.
        EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600))
            << "stream " << id << " ended before its second of sound";
      }
    }
    SoundSystem_Quit();
    SoundSystem_Free();
    Audio_ResetState();
    Audio_SetEngine(false);
    g_NoAudio = 0;
    if (!opened) GTEST_SKIP() << "OpenAL could not open its wave writer device";
    // Without its first letter the word matches both "Error" and "error".
    EXPECT_EQ(g_log.find("rror"), std::string::npos) << g_log;
    // A plain wave header takes 44 bytes, so a larger file holds samples too.
    ASSERT_GT(capture.Size(), 44u) << "no mix was written";
    // The wave writer mixes 16-bit stereo: each second of the run holds its
    // loud stretch, so both halves of the file must carry the tone.
    EXPECT_GT(capture.Peak(0, 0.5), 1000) << "the in-memory stream mixed silent";
    EXPECT_GT(capture.Peak(0.5, 1), 1000) << "the file stream mixed silent";
  });
}

}  // namespace
