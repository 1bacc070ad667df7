// The older sound interface on the fake back end: the sound table, the
// device's slots, source rotation and fades, its built-ins, MP3 music that
// will not decode, and CD audio without a drive.
#include <gtest/gtest.h>

#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Sound.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Global.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Linux/Sound_MP3.h"
#include "Files/Sound/Sound_Device.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_System.h"
#include "Sound/FakeAudioDevice.h"
#include <sys/stat.h>
#include <unistd.h>

#include "Files/IO/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/TempFolder.h"

namespace {

// Collects console text through Capture. It is global because the capture hook is a plain function
// with no fixture to reach, so SetUp has to empty it for each test.
std::string g_log;
void Capture(const char* text) { g_log += text; }

class SoundLegacyTest : public BuiltinTest {
 protected:
  // The old working folder is saved before chdir, and the data home and game folder are set before
  // WorkingDirectory_Init takes them up. The fake device goes in ahead of SoundSystem_Init, so the
  // sound system starts on it and not on real hardware.
  void SetUp() override {
    BuiltinTest::SetUp();
    // The game folder is the current folder, as when the game starts from it.
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldCwd = buf;
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    Platform_SetGameFilePath("game.dat");
    Platform_SetGameName("Tolva");
    WorkingDirectory_Init(Platform_GetGameFilePath());
    Audio_SetDevice(&device);
    g_NoAudio = 0;
    Audio_SetEngine(false);
    SoundSystem_Init();
    g_log.clear();
    Console_SetCapture(Capture);
    InitSoundFunctions();
    wav = "beep.wav";
    TempFolder::WriteFile(dir / wav, "RIFF....WAVE");
  }
  // The sounds are freed while the sound system and the fake device still stand.
  // Audio_SetDevice(nullptr) then drops the pointer to a member that dies with the fixture.
  void TearDown() override {
    Console_SetCapture(nullptr);
    Sound_FreeAll();
    SoundSystem_Quit();
    SoundSystem_Free();
    Audio_SetDevice(nullptr);
    LoadSave_FreeWhitelists();
    Platform_FreeFolders();
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    BuiltinTest::TearDown();
  }
  // The caller owns the string Sound_GetName returns, so it is copied and then released with
  // MEM_FREE.
  std::string Name(int32_t id) {
    char* n = Sound_GetName(id);
    std::string s = n ? n : "(null)";
    MEM_FREE(n);
    return s;
  }
  FakeAudioDevice device;
  TempFolder dir;
  std::string wav, oldCwd;
};

// Ids only move forward here: the failed add uses up 0, the next two adds get 1 and 2, and after 1
// is deleted the next add gets 3 instead of filling the gap.
TEST_F(SoundLegacyTest, TableKeepsIdsThroughFailedAddsDeletesAndReplaces) {
  std::string missing = "missing.wav";
  EXPECT_EQ(Sound_Add(missing.c_str(), 0, true), -1);
  EXPECT_TRUE(Sound_Exists(0));  // the failed entry stays, cleared
  EXPECT_EQ(Sound_Get(0)->kind, -1);
  EXPECT_EQ(Sound_Add(wav.c_str(), 0, true), 1);
  EXPECT_EQ(Sound_Add(wav.c_str(), 0, false), 2);
  EXPECT_EQ(Sound_Get(2)->handle, -1);  // no preload, no handle yet
  EXPECT_EQ(Name(1), wav);
  EXPECT_EQ(Sound_Find(wav.c_str()), 1);
  EXPECT_TRUE(Sound_Delete(1));
  EXPECT_FALSE(Sound_Exists(1));
  EXPECT_EQ(Name(1), "<undefined>");
  EXPECT_EQ(Sound_Add(wav.c_str(), 0, true), 3);
  std::string other = "other.wav";
  TempFolder::WriteFile(dir / other, "RIFF");
  EXPECT_TRUE(Sound_Replace(2, other.c_str(), 0, true));
  EXPECT_EQ(Name(2), wav);  // the name stays
  EXPECT_FALSE(Sound_Replace(9, other.c_str(), 0, true));
}

// A WAV image either library refuses prints that library's message with its
// real code, and the sound gets no device sound.
TEST_F(SoundLegacyTest, RefusedWavReportsEachLibrarysCode) {
  // 0x204 is 516 in decimal, and the message shows both forms, the hexadecimal one padded to eight
  // digits. The log is not emptied between the two loads, so the messages are told apart by their
  // wording.
  device.pendingToolkitError = 0x204;
  EXPECT_EQ(SoundHardware_Load(reinterpret_cast<const uint8_t*>("RIFF"), 4), nullptr);
  EXPECT_NE(g_log.find("ALUT error on load 00000204(516) : none\n"), std::string::npos) << g_log;
  device.pendingError = 0xA003;
  EXPECT_EQ(SoundHardware_Load(reinterpret_cast<const uint8_t*>("RIFF"), 4), nullptr);
  EXPECT_NE(g_log.find("AL error on load 0000a003(40963)\n"), std::string::npos) << g_log;
}

TEST_F(SoundLegacyTest, PlaysRotateSourcesAndFadesStepPerTick) {
  ASSERT_EQ(Sound_Add(wav.c_str(), 0, true), 0);
  // The table entry holds only a handle. The handle leads to a slot, and the slot to the device
  // sound whose source counter and volume are checked below.
  SHardwareSound* hw = SoundSlot_Get(Sound_Get(0)->handle)->sound;
  ASSERT_NE(hw, nullptr);
  for (int i = 0; i < 5; ++i) Call("sound_play", {0});
  EXPECT_EQ(hw->nextSource, 1);  // 0, 1, 2, 3 and then 0 again
  EXPECT_EQ(Real("sound_isplaying", {0}), 1);
  Call("sound_stop", {0});
  EXPECT_EQ(Real("sound_isplaying", {0}), 0);
  EXPECT_EQ(Real("sound_isplaying", {7}), 0);  // no message for a missing sound

  // The expected ticks come from whole-number division. Speed 60 gives 1000 / 60 = 16 ms a step
  // and 1000 / 16 = 62 ticks, and speed 30 gives 33 ms and 30 ticks. At speed 2000 the step would
  // be 0 ms and counts as 1, hence 1000 ticks; a 1 ms fade at speed 30 would take 0 ticks and also
  // counts as 1.
  struct Case {
    int speed, ms, ticks;
  } cases[] = {{30, 1000, 30}, {60, 1000, 62}, {2000, 1000, 1000}, {30, 1, 1}};
  for (const Case& c : cases) {
    CRoom room;
    room.speed = c.speed;
    Run_CurrentRoom = &room;
    // The case before has faded the sound to 0, so the volume must be put back for this fade to
    // have any distance to cover.
    hw->volume = 1.0f;
    Call("sound_fade", {0, 0.0, c.ms});
    EXPECT_EQ(hw->fadeTicks, c.ticks) << c.speed << "/" << c.ms;
    for (int i = 0; i < c.ticks; ++i) SoundSystem_Tick();
    EXPECT_NEAR(hw->volume, 0.0f, 1e-4f);
    EXPECT_EQ(hw->fadeTicks, 0);
    // The room is a local of this loop pass, so the global pointer has to be cleared before it
    // goes out of scope.
    Run_CurrentRoom = nullptr;
  }
  // A fade past 1 stops at 1.
  Call("sound_fade", {0, 1.5, 1});
  // No room is current at this point, so the fade has no room speed to work from, and one tick
  // must still finish it.
  SoundSystem_Tick();
  EXPECT_EQ(hw->volume, 1.0f);
}

// Sound 5 does not exist. With the engine on, sound_play says nothing about that while
// sound_3d_set_sound_cone still reports it; with the engine off, sound_pan reports it too.
TEST_F(SoundLegacyTest, WithTheAudioEngineTheFirstGroupIsSilent) {
  ASSERT_EQ(Sound_Add(wav.c_str(), 0, true), 0);
  Audio_SetEngine(true);
  Error_ResetState();
  Call("sound_play", {5});
  EXPECT_EQ(LastReport(), "");
  Call("sound_3d_set_sound_cone", {5, 0, 0, 0, 0, 0, 0});
  EXPECT_NE(LastReport().find("Sound does not exist."), std::string::npos);
  Audio_SetEngine(false);
  Error_ResetState();
  Call("sound_pan", {5, 0});
  EXPECT_NE(LastReport().find("Sound does not exist."), std::string::npos);
}

TEST_F(SoundLegacyTest, MusicThatWillNotDecodeIsRefusedAndCdAnswersWithoutADisc) {
  std::string bad = "song.mp3";
  // An MP3 frame starts with eleven set bits, which a run of 0x55 bytes never contains, so the
  // decoder finds no frame. The add still succeeds, because decoding is first tried when the music
  // is played.
  TempFolder::WriteFile(dir / bad, std::string(4096, '\x55'));
  ASSERT_EQ(Sound_Add(bad.c_str(), 1, true), 0);
  Call("sound_play", {0});
  // The stream's worker finds out; until then the music counts as playing.
  for (int i = 0; i < 6000 && Real("sound_isplaying", {0}) != 0; ++i) usleep(5000);
  EXPECT_NE(g_log.find("error opening mp3 file"), std::string::npos) << g_log;
  EXPECT_EQ(Real("sound_isplaying", {0}), 0);
  EXPECT_EQ(MP3_AliasNumber(), 1);
  Call("sound_stop", {0});

  // Without a drive these queries answer 0 and not an error value, so a game that polls them
  // simply sees no disc.
  for (const char* name : {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_track", "cd_length",
                           "cd_position", "cd_track_position"})
    EXPECT_EQ(Real(name), 0) << name;
  EXPECT_EQ(Real("cd_track_length", {1}), 0);
  Call("cd_play", {1, 3});
  EXPECT_EQ(Call("MCI_command", {"status cdaudio mode"}).text, "");
}

}  // namespace
