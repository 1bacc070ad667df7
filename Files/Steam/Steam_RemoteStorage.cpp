/*
 * Moves files between memory, the local disk and the Steam cloud, and publishes a cloud file to
 * the workshop. Reads, writes and queries answer at once, while shares and publishes answer later
 * through call results. Each share gets its own handler, kept in the g_shares list until its
 * answer comes or shutdown deletes it. A publish runs in two stages:
 * SteamRemote_PublishWorkshopFile starts one or two shares, and the answer to the last of them
 * sends the publish call, using the strings saved in the globals.
 */
#include "Files/Steam/Steam_RemoteStorage.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Steam/Steam_Callback.h"

namespace {

// Larger cloud files are not read into memory: the quota is far below this.
constexpr int32_t kMaxCloudFile = 256 * 1024 * 1024;

struct RemoteStorageCallbacks : CSteamAllocated {
  CCallResult<RemoteStorageCallbacks, SteamPublishFileResult> published{
      this, &RemoteStorageCallbacks::OnPublished, STEAM_CB_PUBLISH_FILE};
  void OnPublished(SteamPublishFileResult* result, bool ioFailure);
};

// One pending share. The publish flag decides whether the answer is just logged or also counts
// towards the running publish. The handler deletes itself once answered.
struct CFileShareResultHandler : CSteamAllocated {
  explicit CFileShareResultHandler(bool forPublish) : publish(forPublish) {}
  CCallResult<CFileShareResultHandler, SteamFileShareResult> share{this, &CFileShareResultHandler::OnShared,
                                                                   STEAM_CB_FILE_SHARE};
  bool publish;
  CFileShareResultHandler* next = nullptr;
  void OnShared(SteamFileShareResult* result, bool ioFailure);
};

RemoteStorageCallbacks* g_callbacks = nullptr;
// Stays 1 from the first share until the publish is answered or a share has failed. It allows one
// publish at a time, which the single set of saved strings and the single published slot depend
// on.
uint8_t g_publishing = 0;
uint8_t g_shareFailed = 0;
int32_t g_pendingShares = 0;
char* g_file = nullptr;
char* g_preview = nullptr;
char* g_title = nullptr;
char* g_description = nullptr;
// Every share handler still alive, so that shutdown can release them.
CFileShareResultHandler* g_shares = nullptr;

// Frees the old string and stores a copy of the new one. Null just empties the slot, which is how
// shutdown uses it.
void Keep(char** slot, const char* text) {
  if (*slot) MEM_FREE(*slot);
  *slot = text ? String_Dup(text) : nullptr;
}

CFileShareResultHandler* NewShare(bool publish, SteamAPICall call) {
  CFileShareResultHandler* h = new CFileShareResultHandler(publish);
  h->next = g_shares;
  g_shares = h;
  h->share.Set(call);
  return h;
}

// p walks the links and not the nodes, so the head and a later handler are unlinked by the same
// assignment.
void DeleteShare(CFileShareResultHandler* h) {
  for (CFileShareResultHandler** p = &g_shares; *p; p = &(*p)->next)
    if (*p == h) {
      *p = h->next;
      break;
    }
  delete h;
}

void SteamRemote_OnFileShared(SteamFileShareResult* result, bool ioFailure) {
  if (ioFailure) DebugConsole->Output("File share failed : IO Failure\n");
  else if (result->result != 1) DebugConsole->Output("File share failed with error: %d\n", result->result);
  else DebugConsole->Output("File share success\n");
}

void SteamRemote_OnPublishShare(SteamFileShareResult* result, bool ioFailure) {
  if (ioFailure) {
    DebugConsole->Output("File share failed: IO Failure\n");
    g_shareFailed = 1;
  } else if (result->result != 1) {
    DebugConsole->Output("File share failed with error: %d\n", result->result);
    g_shareFailed = 1;
  } else {
    DebugConsole->Output("File share success\n");
  }
  // With a preview the count goes from 2 to 1, which returns here, and then to 0, which goes on. A
  // failed share is counted too, so the publish is given up only after both answers are in and no
  // old share can disturb the next publish.
  if (--g_pendingShares > 0) return;
  if (g_shareFailed) {
    g_publishing = 0;
    return;
  }
  ISteamLibrary* lib = Steam_Library();
  SteamAPICall call = lib->PublishWorkshopFile(g_file, g_preview ? g_preview : "", lib->GetAppID(), g_title,
                                               g_description, 0, 0);
  if (g_callbacks) g_callbacks->published.Set(call);
}

void CFileShareResultHandler::OnShared(SteamFileShareResult* result, bool ioFailure) {
  if (!publish) {
    SteamRemote_OnFileShared(result, ioFailure);
    // This deletes the object the method runs on, so no member may be touched afterwards.
    DeleteShare(this);
    return;
  }
  SteamRemote_OnPublishShare(result, ioFailure);
  DeleteShare(this);
}

void RemoteStorageCallbacks::OnPublished(SteamPublishFileResult* result, bool ioFailure) {
  if (result->result == 1 && !ioFailure) DebugConsole->Output("workshop publish success\n");
  else DebugConsole->Output("Error publishing to workshop - error code %d\n", result->result);
  // Cleared on success and on failure alike, so a failed publish can be tried again.
  g_publishing = 0;
}


}  // namespace

bool SteamFile_FindForReading(const char* name, char* path, size_t capacity) {
  if (!name || !capacity) return false;
  return LoadSave_FindFile(path, capacity, name);
}

void SteamRemoteStorage_Init() {
  delete g_callbacks;
  g_callbacks = new RemoteStorageCallbacks;
  g_publishing = 0;
}

// Deleting the handlers drops their pending calls, so this has to run while the library is still
// loaded. The strings and counters are reset as well, so a later start finds no half-finished
// publish.
void SteamRemoteStorage_Shutdown() {
  delete g_callbacks;  // drops a pending publish call
  g_callbacks = nullptr;
  while (g_shares) DeleteShare(g_shares);
  Keep(&g_file, nullptr);
  Keep(&g_preview, nullptr);
  Keep(&g_title, nullptr);
  Keep(&g_description, nullptr);
  g_publishing = 0;
  g_pendingShares = 0;
}

double SteamRemote_IsCloudEnabledForApp() { return Steam_Library()->IsCloudEnabledForApp() ? 1 : 0; }
double SteamRemote_IsCloudEnabledForAccount() { return Steam_Library()->IsCloudEnabledForAccount() ? 1 : 0; }
double SteamRemote_FilePersisted(const char* name) { return Steam_Library()->FilePersisted(name) ? 1 : 0; }

double SteamRemote_QuotaTotal() {
  // Both start at 0, which is the answer if GetQuota leaves them unwritten.
  int32_t total = 0, available = 0;
  Steam_Library()->GetQuota(&total, &available);
  return total;
}

double SteamRemote_QuotaFree() {
  int32_t total = 0, available = 0;
  Steam_Library()->GetQuota(&total, &available);
  return available;
}

// Answers 1 only when the write itself succeeded; the results of the forget before it and the
// platform call after it are not looked at.
double SteamRemote_FileWrite(const char* name, const void* data, int32_t size) {
  ISteamLibrary* lib = Steam_Library();
  lib->FileForget(name);
  if (!lib->FileWrite(name, data, size)) return 0;
  lib->SetSyncPlatforms(name, -1);
  return 1;
}

double SteamRemote_FileWriteFile(const char* name, const char* localName) {
  char path[1024];
  if (!SteamFile_FindForReading(localName, path, sizeof path)) {
    DebugConsole->Output("Failed to find local file %s\n", localName ? localName : "");
    return 0;
  }
  FILE* f = fopen(path, "rb");
  if (!f) {
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return 0;
  }
  // Stays -1 when the seek fails, so one test below covers a failed seek, a failed ftell and a
  // file over the limit. The limit also keeps the size within int32_t for the cast further down.
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || size > kMaxCloudFile || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return 0;
  }
  char* block = static_cast<char*>(MEM_ALLOC(size_t(size) + 1));
  size_t got = fread(block, 1, size_t(size), f);
  fclose(f);
  block[got] = 0;
  // Sends the bytes really read, which may be fewer than the size measured. An empty local file is
  // sent as 0 bytes.
  double answer = SteamRemote_FileWrite(name, block, int32_t(got));
  MEM_FREE(block);
  return answer;
}

char* SteamRemote_FileRead(const char* name) {
  ISteamLibrary* lib = Steam_Library();
  if (!lib->FileExists(name)) {
    DebugConsole->Output("File read failed: file does not exist\n");
    return nullptr;
  }
  int32_t size = lib->GetFileSize(name);
  // An empty cloud file gives null just as a missing one does, but without a console line.
  if (size <= 0 || size > kMaxCloudFile) return nullptr;
  char* block = static_cast<char*>(MEM_ALLOC(size_t(size) + 1));
  // A short read counts as a failure: the block is freed and no partial text is handed out.
  if (lib->FileRead(name, block, size) != size) {
    MEM_FREE(block);
    return nullptr;
  }
  block[size] = 0;
  return block;
}

double SteamRemote_FileDelete(const char* name) { return Steam_Library()->FileDelete(name) ? 1 : 0; }
double SteamRemote_FileExists(const char* name) { return Steam_Library()->FileExists(name) ? 1 : 0; }
double SteamRemote_FileSize(const char* name) { return Steam_Library()->GetFileSize(name); }

double SteamRemote_FileShare(const char* name) {
  ISteamLibrary* lib = Steam_Library();
  if (!lib->BLoggedOn()) {
    DebugConsole->Output("File share failed: must be logged on\n");
    return 0;
  }
  if (!lib->FileExists(name)) {
    DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
    return 0;
  }
  DebugConsole->Output("Uploading %s to cloud...\n", name);
  NewShare(false, lib->FileShare(name));
  // 1 means that the upload was asked for. Its outcome reaches the console later, through
  // SteamRemote_OnFileShared.
  return 1;
}

double SteamRemote_PublishWorkshopFile(const char* file, const char* preview, const char* title,
                                       const char* description) {
  ISteamLibrary* lib = Steam_Library();
  if (g_publishing) {
    DebugConsole->Output("Workshop publish already in progress...\n");
    return 0;
  }
  if (!lib->FileExists(file)) {
    DebugConsole->Output("Write file \"%s\" to remote storage first\n", file);
    return 0;
  }
  // A null and an empty preview both mean none, and then just one share is started.
  bool hasPreview = preview && preview[0];
  if (hasPreview && !lib->FileExists(preview)) {
    DebugConsole->Output("Write file \"%s\" to remote storage first\n", preview);
    return 0;
  }
  if (!lib->BLoggedOn()) {
    DebugConsole->Output("Workshop publish error - user must be logged on\n");
    return 0;
  }
  DebugConsole->Output("workshop publish - uploading to cloud...\n");
  // Counted before the calls are set: a library may answer a share at once.
  g_pendingShares = hasPreview ? 2 : 1;
  g_publishing = 1;
  g_shareFailed = 0;
  // Copies are kept because the publish call is made from a later callback, when the caller's
  // strings may be gone.
  Keep(&g_file, file);
  Keep(&g_preview, preview);
  Keep(&g_title, title);
  Keep(&g_description, description);
  // The four strings must be in place by now, since the answer to the last share reads them.
  NewShare(true, lib->FileShare(file));
  if (hasPreview) NewShare(true, lib->FileShare(preview));
  return 1;
}
