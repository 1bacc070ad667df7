// End to end through OpenAL Soft: its wave writer stands in for the sound
// card, and the captured mix of a generated tone must not be silent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Runner/Runner_Form.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Linux/Audio_OpenAL.h"
#include "Files/Sound/Linux/Sound_MP3.h"
#include "Files/Sound/Sound_Device.h"
#include "Files/Sound/Sound_System.h"
#include "Sound/MpegToneFile.h"
#include "support/GameFolders.h"
#include "support/LeakCheck.h"
#include "support/TempFolder.h"
#include "support/OpenALChild.h"
#include "support/WaveCapture.h"

namespace {

void PutU32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// An AUDO entry: length word, then a mono 16-bit WAV image of a 440 Hz tone.
std::vector<uint8_t> ToneEntry(int rate, double seconds) {
  int n = int(rate * seconds);
  std::vector<uint8_t> wav;
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  PutU32(wav, uint32_t(36 + 2 * n));
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(wav, 16);
  PutU16(wav, 1);
  PutU16(wav, 1);
  PutU32(wav, uint32_t(rate));
  PutU32(wav, uint32_t(rate * 2));
  PutU16(wav, 2);
  PutU16(wav, 16);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  PutU32(wav, uint32_t(2 * n));
  for (int i = 0; i < n; ++i) PutU16(wav, uint16_t(int16_t(12000 * std::sin(2 * M_PI * 440 * i / rate))));
  std::vector<uint8_t> entry;
  PutU32(entry, uint32_t(wav.size()));
  entry.insert(entry.end(), wav.begin(), wav.end());
  return entry;
}

TEST(AudioOpenAL, MixedOutputOfAPlayedSoundIsNotSilent) {
  WaveCapture capture;
  std::vector<uint8_t> entry = ToneEntry(22050, 0.5);
  RunInOpenALChild([&] {
    AllocatorTotals totals;
    Audio_SetDevice(Audio_OpenALDevice());
    g_NoAudio = 0;
    Audio_SetEngine(true);
    SoundSystem_Init();
    if (!Audio_Device()->HasContext()) {
      SoundSystem_Quit();
      Audio_SetDevice(nullptr);
      Audio_ResetState();
      SoundSystem_Free();
      g_NoAudio = 0;
      Audio_SetEngine(false);
      GTEST_SKIP() << "OpenAL could not open its wave writer device";
    }
    g_AudioSounds.setLength(1);
    g_AudioSoundNames.setLength(1);
    g_AudioSoundNames.Items[0] = nullptr;
    CAudioSound* s = new CAudioSound();
    s->buffer = 0;
    s->length = -1;
    s->sampleData = entry.data();
    g_AudioSounds.Items[0] = s;
    Audio_PrepareSound(s, 0);
    ASSERT_GT(s->buffer, 0) << "freealut refused the WAV image";
    EXPECT_NEAR(Audio_GetSoundLength(0), 0.5f, 0.01f);
    int32_t v = Audio_PlaySimpleSound(0, 1.0, 0);
    ASSERT_GE(v, AUDIO_FIRST_VOICE_ID);
    EXPECT_TRUE(Audio_IsPlaying(v));
    for (int i = 0; i < 1500 && Audio_IsPlaying(v); ++i) {
      SoundSystem_Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    SoundSystem_Quit();
    SoundSystem_Free();
    Audio_ResetState();
    Audio_SetEngine(false);
    Audio_SetDevice(nullptr);
    totals.ExpectUnchanged();
  });
  if (IsSkipped()) return;
  EXPECT_GT(capture.Peak(), 1000) << "the mix is silent";
}

// MP3 music from the game folder streams to the device: it counts as
// playing from the moment it is asked for, plays to its end through several
// refills of the stream's buffers, and is heard.
class MusicStreamTest : public GameFoldersTest {};

TEST_F(MusicStreamTest, Mp3FromTheGameFolderStreamsToTheDevice) {
  WaveCapture capture;
  ASSERT_TRUE(WriteMpegToneFile(game_ + "/music.mp3", 1.0));
  RunInOpenALChild([&] {
    Audio_SetDevice(Audio_OpenALDevice());
    g_NoAudio = 0;
    SoundSystem_Init();
    bool device = Audio_Device()->HasContext();
    if (device) {
      SoundHardware_PlayMP3("music.mp3", false);
      EXPECT_EQ(MP3_AliasNumber(), 1);
      EXPECT_TRUE(MP3_IsPlaying());
      for (int i = 0; i < 1500 && MP3_IsPlaying(); ++i) {
        SoundSystem_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_FALSE(MP3_IsPlaying()) << "the music never ended";
      // A name that leads out of the game's folders is refused.
      Log().clear();
      SoundHardware_PlayMP3("../../../etc/music.mp3", false);
      EXPECT_FALSE(MP3_IsPlaying());
      EXPECT_NE(Log().find("error opening mp3 file"), std::string::npos) << Log();
    }
    SoundSystem_Quit();
    SoundSystem_Free();
    Audio_ResetState();
    Audio_SetDevice(nullptr);
    if (!device) GTEST_SKIP() << "OpenAL could not open its wave writer device";
  });
  if (IsSkipped()) return;
  EXPECT_GT(capture.Peak(), 1000) << "the music is silent";
}

}  // namespace
