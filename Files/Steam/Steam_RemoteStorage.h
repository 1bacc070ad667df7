// Steam cloud files and workshop publishing. A publish shares the file (and
// its preview) first and publishes once every share has succeeded.
#pragma once
#include <cstddef>
#include <cstdint>

void SteamRemoteStorage_Init();
void SteamRemoteStorage_Shutdown();

double SteamRemote_IsCloudEnabledForApp();
double SteamRemote_IsCloudEnabledForAccount();
double SteamRemote_FilePersisted(const char* name);
double SteamRemote_QuotaTotal();
double SteamRemote_QuotaFree();
double SteamRemote_FileWrite(const char* name, const void* data, int32_t size);
double SteamRemote_FileWriteFile(const char* name, const char* localName);
// A new tracked, zero-terminated block, or null.
char* SteamRemote_FileRead(const char* name);
double SteamRemote_FileDelete(const char* name);
double SteamRemote_FileExists(const char* name);
double SteamRemote_FileSize(const char* name);
double SteamRemote_FileShare(const char* name);
double SteamRemote_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                                       const char* description);

// Finds a script-named file as reads map names: the save area first, then the game folder.
bool SteamFile_FindForReading(const char* name, char* path, size_t capacity);
