/*
 * Keeps the single SoundHardware object and drives the audio device, the MP3 player and the sound
 * slots through it. SoundSystem_Init builds the object and opens the device, SoundSystem_Tick
 * gives both sound interfaces their time, SoundSystem_Quit closes the device but leaves the object
 * in place, and SoundSystem_Free deletes it. When g_NoAudio is set, opening, ticking and closing
 * are skipped. The read callbacks set at the end are shared by the chunk readers, which get null
 * or 0 while a callback is unset.
 */
#include "Files/Sound/Sound_System.h"

#include "Files/Base/ProfileScope.h"
#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Device.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Linux/Sound_MP3.h"
#include "Files/Sound/Sound_Device.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Platform/MemoryManager.h"

SoundHardware* g_SoundHardware = nullptr;

void* SoundHardware::operator new(size_t size) { return MEM_ALLOC(size); }
void SoundHardware::operator delete(void* p) { MEM_FREE(p); }

SoundHardware::SoundHardware() : masterVolume(1.0f), initialised(0) {}

void SoundHardware::Init() {
  if (g_NoAudio) return;
  // Set before the device is opened, so Quit still releases everything when opening failed.
  initialised = 1;
  if (!Audio_Device()->Open()) DebugConsole->Output("SoundHardware::Init: no audio device could be opened\n");
  SoundHardware_CheckErrors();
}

void SoundHardware::Tick() { SoundHardware_DeviceTick(); }

void SoundHardware::Quit() {
  if (g_NoAudio || !initialised) return;
  // Whatever may still be playing is shut down before the device beneath it closes.
  Audio_Shutdown();
  MP3_Stop();
  MP3_Free();
  SoundSlot_FreeAll();
  Audio_Device()->Close();
  // A second Quit now returns at its first test.
  initialised = 0;
}

void SoundHardware_CheckErrors() {
  CAudioDevice* device = Audio_Device();
  int32_t err = device->GetError();
  if (err != 0) DebugConsole->Output("AL Error : %08x(%d)\n", uint32_t(err), err);
  int32_t alut = device->GetToolkitError();
  if (alut != 0) DebugConsole->Output("ALUT Error : %s\n", device->ToolkitErrorText(alut));
}

STARTUP_CODE bool SoundSystem_Init() {
  // Null on the first start; on a later one the earlier object goes first.
  delete g_SoundHardware;
  g_SoundHardware = new SoundHardware();
  SoundSlot_FreeAll();
  SoundHardware_ResetMusic();
  g_SoundHardware->Init();
  // Without a device the sounds still load and answer questions about
  // themselves; only playing makes no sound (the device does nothing).
  Audio_Init();
  return true;
}

void SoundSystem_Tick() {
  if (g_NoAudio) return;
  ProfilerScope scope(PROF_SoundTick);
  if (g_SoundHardware) g_SoundHardware->Tick();
  Audio_Tick();
}

STARTUP_CODE bool SoundSystem_Quit() {
  if (g_SoundHardware) g_SoundHardware->Quit();
  return true;
}

void SoundSystem_LoadHook() {}
void SoundSystem_StartupHook() {}

STARTUP_CODE void SoundSystem_Free() {
  MP3_Free();
  SoundSlot_FreeAll();
  delete g_SoundHardware;
  g_SoundHardware = nullptr;
}

namespace {
SSoundFileReads g_fileReads = {};
}  // namespace

STARTUP_CODE void SoundSystem_SetFileReads(const SSoundFileReads& reads) { g_fileReads = reads; }
const char* SoundFile_String(uint32_t offset) { return g_fileReads.String ? g_fileReads.String(offset) : nullptr; }
const uint8_t* SoundFile_Record(uint32_t offset, uint32_t size) {
  return g_fileReads.Record ? g_fileReads.Record(offset, size) : nullptr;
}
uint32_t SoundFile_Length() { return g_fileReads.Length ? g_fileReads.Length() : 0; }
