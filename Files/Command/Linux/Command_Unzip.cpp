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

enum EEntryResult { eEntryWritten, eEntryDamaged, eEntryNameRefused, eEntryWriteFailed };

// A file that cannot be made for one of these reasons means the disk itself
// takes no more; any other reason concerns that name alone.
bool DiskFull(int error) { return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO; }

// Streams one entry beside the mapped path and renames it into place when
// whole; *error tells why it was not. The read goes on to the end of the entry,
// where the library checks the check sum: a damaged entry leaves nothing, nor
// does a full disk.
EEntryResult ExtractEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, const char* path, int* error) {
  *error = 0;
  zip_file_t* in = Zip.zip_fopen_index(archive, index, 0);
  if (!in) return eEntryDamaged;
  File_CreateParentDirectories(path);
  SFileWriter out;
  if (!File_BeginWrite(&out, path)) {
    *error = out.error;
    Zip.zip_fclose(in);
    return DiskFull(*error) ? eEntryWriteFailed : eEntryNameRefused;
  }
  const size_t kChunk = 65536;
  auto* chunk = static_cast<char*>(MEM_ALLOC(kChunk));
  zip_uint64_t done = 0;
  bool damaged = false, written = true;
  for (;;) {
    zip_int64_t n = Zip.zip_fread(in, chunk, kChunk);
    if (n == 0) break;
    // A read error (a wrong check sum too), or more bytes than the entry holds.
    if (n < 0 || (done += zip_uint64_t(n)) > size) {
      damaged = true;
      break;
    }
    if (!File_WritePart(&out, chunk, size_t(n))) {
      written = false;
      break;
    }
  }
  if (written && done != size) damaged = true;
  MEM_FREE(chunk);
  Zip.zip_fclose(in);
  if (damaged || !written) {
    *error = out.error;
    File_AbandonWrite(&out);
    return damaged ? eEntryDamaged : eEntryWriteFailed;
  }
  if (!File_EndWrite(&out)) {
    *error = out.error;
    return eEntryWriteFailed;
  }
  return eEntryWritten;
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
    // An empty folder is the save folder itself: "/name" would name the disk's root.
    int n = folder && folder[0] ? snprintf(target, sizeof(target), "%s/%s", folder, st.name)
                                : snprintf(target, sizeof(target), "%s", st.name);
    path[0] = 0;
    if (n > 0 && n < int(sizeof(target))) LoadSave_SaveFileName(path, sizeof(path), target);
    // Nor is anything written through a link that already stands where the file goes.
    struct stat there;
    if (!path[0] || (lstat(path, &there) == 0 && S_ISLNK(there.st_mode))) {
      OutputConsole->Output("UNZIP: refusing entry '%s': its name cannot be written in the save area\n", st.name);
      continue;
    }
    int why = 0;
    switch (ExtractEntry(archive, zip_uint64_t(i), st.size, path, &why)) {
      case eEntryWritten:
        break;
      case eEntryNameRefused:
        // The save area takes no file of that name there (too long for its
        // file system, a file standing where a folder of it goes): skipped.
        OutputConsole->Output("UNZIP: refusing entry '%s': its name cannot be written in the save area (%s)\n",
                              st.name, strerror(why));
        break;
      case eEntryDamaged:
        OutputConsole->Output("UNZIP: Failed to write compressed file entry :o (%s: the archive's entry is damaged)\n",
                              path);
        break;
      case eEntryWriteFailed:
        // The first write that fails ends the extraction, so a full disk
        // stays no fuller.
        OutputConsole->Output("UNZIP: Failed to write compressed file entry :o (%s: %s)\n", path, strerror(why));
        Zip.zip_discard(archive);
        return 0;
    }
  }
  Zip.zip_discard(archive);
  return int32_t(count > INT32_MAX ? INT32_MAX : count);
}
