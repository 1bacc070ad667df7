// MP3 music and CD audio. MP3 files are decoded by mpg123 and played on an
// OpenAL source of their own; each opened file takes the next alias number.
// This machine has no CD audio: every CD operation answers as a drive
// without a disc, and MCI command strings get an empty answer.
#pragma once
#include <cstdint>

void MP3_Play(const char* name, bool loop);
void MP3_Stop();
void MP3_SetVolume(float volume);
bool MP3_IsPlaying();
bool MP3_IsActive();
int32_t MP3_AliasNumber();
// Frees the player's source and buffer (sound-system shutdown, tests).
void MP3_Free();

void CDAudio_Init();
bool CDAudio_IsPresent();
int32_t CDAudio_GetTrackCount();
bool CDAudio_IsPlaying();
bool CDAudio_IsPaused();
int32_t CDAudio_GetTrack();
int32_t CDAudio_GetLength();
int32_t CDAudio_GetTrackLength(int32_t track);
int32_t CDAudio_GetPosition();
int32_t CDAudio_GetTrackPosition();
void CDAudio_Play(int32_t first, int32_t last);
void CDAudio_Stop();
void CDAudio_Pause();
void CDAudio_Resume();
void CDAudio_SetPosition(int32_t ms);
void CDAudio_SetTrackPosition(int32_t ms);
void CDAudio_OpenDoor();
void CDAudio_CloseDoor();
