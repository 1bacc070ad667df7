#include "Files/Command/Command_Unzip.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support_File.h"
#include "Host/Linux/Host_LibraryZip.h"
#include "Platform/MemoryManager.h"

namespace {
// An entry name may only name something below the destination folder: not
// absolute, no drive letter, no "..".
bool SafeEntryName(const char* name) {
  if (!name || !name[0] || name[0] == '/' || name[0] == '\\') return false;
  if (isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
  const char* part = name;
  for (const char* p = name;; p++) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == 0) break;
      part = p + 1;
    }
  }
  return true;
}

bool IsLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (Zip.zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Streams one entry beside the mapped path and renames it into place when
// whole. A read failure (a damaged archive) or a write failure (a full disk)
// leaves nothing of it; false then, with the reason, and *writeFailed says
// which of the two it was.
bool ExtractEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, const char* path, const char** reason,
                  bool* writeFailed) {
  *reason = "the archive's entry cannot be read";
  *writeFailed = false;
  zip_file_t* in = Zip.zip_fopen_index(archive, index, 0);
  if (!in) return false;
  File_CreateParentDirectories(path);
  SFileWriter out;
  bool ok = File_BeginWrite(&out, path);
  int error = ok ? 0 : errno;
  const size_t kChunk = 65536;
  auto* chunk = static_cast<char*>(MEM_ALLOC(kChunk));
  zip_uint64_t done = 0;
  bool damaged = false;
  while (ok && done < size) {
    zip_int64_t n = Zip.zip_fread(in, chunk, kChunk);
    if (n < 0) damaged = true;
    if (n <= 0) break;
    if (!File_WritePart(&out, chunk, size_t(n))) {
      ok = false;
      error = out.error;
    }
    done += zip_uint64_t(n);
  }
  if (ok && done < size) damaged = true;
  MEM_FREE(chunk);
  Zip.zip_fclose(in);
  if (damaged) {
    File_AbandonWrite(&out);
    *reason = "the archive's entry is damaged";
    return false;
  }
  if (ok && !File_EndWrite(&out)) {
    ok = false;
    error = out.error;
  }
  File_AbandonWrite(&out);
  if (!ok) {
    *reason = strerror(error);
    *writeFailed = true;
  }
  return ok;
}
}  // namespace

int32_t Command_Unzip(const char* zipPath, const char* folder) {
  int error = 0;
  // Without the library the archive cannot be opened: the same answer.
  zip_t* archive = zipPath && zipPath[0] && HostZip_Open() ? Zip.zip_open(zipPath, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    OutputConsole->Output("Unable to open %s for decompression\n", zipPath ? zipPath : "");
    return 0;
  }
  zip_int64_t count = Zip.zip_get_num_entries(archive, 0);
  if (count < 0) count = 0;
  for (zip_int64_t i = 0; i < count; i++) {
    zip_stat_t st;
    Zip.zip_stat_init(&st);
    if (Zip.zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0) continue;
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE) || st.size == 0) continue;
    // A refused name skips its entry; the ones after it are still written.
    if (!SafeEntryName(st.name) || IsLink(archive, zip_uint64_t(i))) {
      OutputConsole->Output("UNZIP: refusing entry '%s' outside the destination folder\n", st.name ? st.name : "");
      continue;
    }
    char target[LOADSAVE_PATH_SIZE];
    char path[LOADSAVE_PATH_SIZE];
    int n = snprintf(target, sizeof(target), "%s/%s", folder ? folder : "", st.name);
    path[0] = 0;
    if (n > 0 && n < int(sizeof(target))) LoadSave_SaveFileName(path, sizeof(path), target);
    // Nor is anything written through a link that already stands where the file goes.
    struct stat there;
    if (!path[0] || (lstat(path, &there) == 0 && S_ISLNK(there.st_mode))) {
      OutputConsole->Output("UNZIP: refusing entry '%s': its name cannot be written in the save area\n", st.name);
      continue;
    }
    const char* reason = "";
    bool writeFailed = false;
    if (!ExtractEntry(archive, zip_uint64_t(i), st.size, path, &reason, &writeFailed)) {
      OutputConsole->Output("UNZIP: Failed to write compressed file entry :o (%s: %s)\n", path, reason);
      // A damaged entry is skipped; the first write that fails ends the
      // extraction, so a full disk stays no fuller.
      if (!writeFailed) continue;
      Zip.zip_discard(archive);
      return 0;
    }
  }
  Zip.zip_discard(archive);
  return int32_t(count > INT32_MAX ? INT32_MAX : count);
}
