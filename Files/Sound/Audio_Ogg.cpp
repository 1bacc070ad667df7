#include "Files/Sound/Audio_Ogg.h"

#include "Files/Code/Code_Value.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Audio_Sound.h"

COggAudio g_OggAudio;

void COggAudio::Init(int32_t workers, int32_t channels) {
  workerCount = workers;
  channelCount = workers > 0 ? workers * ((channels + workers - 1) / workers) : 0;
}

void COggAudio::Shutdown() { workerCount = 0; }

void COggAudio::FindFile(CAudioSound* sound) {
  if (!sound || !sound->streamed || sound->resolvedPath || !sound->fileName) return;
  char path[1024];
  LoadSave_BundleFileName(path, sizeof path, sound->fileName);
  if (path[0] && LoadSave_BundleFileExists(sound->fileName)) sound->resolvedPath = String_Dup(path);
}

bool COggAudio::PlaySound(int32_t, CAudioSound* sound, bool, float) {
  if (sound->streamed && !sound->resolvedPath) {
    DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n",
                         sound->fileName ? sound->fileName : "");
    return false;
  }
  DebugConsole->Output("COggAudio::PlaySound- Ogg Vorbis streaming is not available\n");
  return false;
}

void COggAudio::StopChannel(int32_t) {}
void COggAudio::SetPosition(int32_t, float) {}
void COggAudio::Pause(int32_t) {}
void COggAudio::Resume(int32_t) {}
void COggAudio::Update() {}
void COggAudio::ResolveFile(CAudioSound* sound) { FindFile(sound); }
SOggChannel* COggAudio::GetChannel(int32_t) { return nullptr; }

uint32_t DecompressOgg(CAudioSound* sound) {
  if (!sound || !sound->oggData || sound->oggLength == 0) return 0;
  DebugConsole->Output("Decoding ogg %s ...\n", sound->fileName ? sound->fileName : "");
  DebugConsole->Output("Ogg Vorbis decoding is not available\n");
  return 0;
}
