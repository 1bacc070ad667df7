// The POSIX half of the file support layer.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Files/Support/Support_File.h"
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

extern char** environ;

namespace {
char* g_tempBase = nullptr;
char* g_tempFolder = nullptr;
// A copy for the ends that skip the teardown (std::exit, a signal during a
// box): read there with async-signal-safe calls only.
char g_tempAtExit[PATH_MAX];
pid_t g_tempOwner = 0;
bool g_atExitSet = false;
bool (*g_waitPump)() = nullptr;

// Children started without waiting, reaped once they have ended so that none
// stays a zombie. The first 64 sit in a fixed table; more spill into a tracked
// list that goes again when the table has room.
constexpr int kFixedChildren = 64;
pid_t g_children[kFixedChildren];
pid_t* g_moreChildren = nullptr;
int g_childCount = 0;

pid_t& ChildAt(int i) { return i < kFixedChildren ? g_children[i] : g_moreChildren[i - kFixedChildren]; }

void ReapChildren() {
  int kept = 0;
  for (int i = 0; i < g_childCount; ++i) {
    int status;
    pid_t pid = ChildAt(i);
    pid_t r = waitpid(pid, &status, WNOHANG);
    // 0: still running; an error other than "no such child" keeps it for the next round.
    if (r == 0 || (r < 0 && errno != ECHILD)) ChildAt(kept++) = pid;
  }
  g_childCount = kept;
  if (g_childCount <= kFixedChildren) {
    MEM_FREE(g_moreChildren);
    g_moreChildren = nullptr;
  }
}

// The kernel's directory record (getdents64): readdir may allocate, which a signal handler must not.
struct SDirent64 {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// Empties the open folder `fd`, folders inside it too (to a bounded depth); async-signal-safe.
void EmptyFolderNow(int fd, int depth) {
  alignas(8) char buf[2048];
  for (;;) {
    long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) return;
    bool removed = false;
    for (long at = 0; at < n;) {
      const SDirent64* d = reinterpret_cast<const SDirent64*>(buf + at);
      at += d->reclen;
      const char* name = d->name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      if (unlinkat(fd, name, 0) == 0) {
        removed = true;
      } else if (depth > 0) {
        int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
          EmptyFolderNow(sub, depth - 1);
          close(sub);
          if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
        }
      }
    }
    // Entries removed while reading may move: read again from the start.
    if (removed) lseek(fd, 0, SEEK_SET);
  }
}

void RemoveTempAtExit() { File_RemoveTempDirectoryNow(); }

}  // namespace

void File_RemoveTempDirectoryNow() {
  // A forked copy of the process does not own the folder.
  if (!g_tempAtExit[0] || g_tempOwner != getpid()) return;
  int fd = open(g_tempAtExit, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    EmptyFolderNow(fd, 8);
    close(fd);
  }
  rmdir(g_tempAtExit);
  g_tempAtExit[0] = 0;
}

void File_KeepChild(int32_t pid) {
  ReapChildren();
  if (pid <= 0) return;
  if (g_childCount >= kFixedChildren)
    g_moreChildren = static_cast<pid_t*>(
        MEM_REALLOC(g_moreChildren, sizeof(pid_t) * size_t(g_childCount + 1 - kFixedChildren)));
  ChildAt(g_childCount++) = pid_t(pid);
}

int32_t File_SpawnChild(const char* program, char* const argv[], const char* directory) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (directory && directory[0]) posix_spawn_file_actions_addchdir_np(&actions, directory);
  // The game ignores SIGXFSZ for its saves; a program it starts does not.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? int32_t(pid) : -1;
}

namespace {

// An argument vector: words of a parameter text split at blanks, a double
// quote grouping blanks into a word (the quote itself is not kept).
struct ArgVector {
  char** argv = nullptr;
  int count = 0;
  void Push(const char* s, size_t n) {
    argv = static_cast<char**>(MEM_REALLOC(argv, sizeof(char*) * (count + 2)));
    char* w = static_cast<char*>(MEM_ALLOC(n + 1));
    if (n) memcpy(w, s, n);
    w[n] = 0;
    argv[count++] = w;
    argv[count] = nullptr;
  }
  void SplitWords(const char* text) {
    if (!text) return;
    size_t len = strlen(text);
    char* word = static_cast<char*>(MEM_ALLOC(len + 1));
    const char* p = text;
    while (*p) {
      while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
      if (!*p) break;
      size_t n = 0;
      bool quoted = false;
      while (*p && (quoted || !(*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))) {
        if (*p == '"') quoted = !quoted;
        else word[n++] = *p;
        ++p;
      }
      Push(word, n);
    }
    MEM_FREE(word);
  }
  ~ArgVector() {
    for (int i = 0; i < count; ++i) MEM_FREE(argv[i]);
    MEM_FREE(argv);
  }
};

pid_t Spawn(const char* program, ArgVector& args, const char* directory) {
  return pid_t(File_SpawnChild(program, args.argv, directory));
}

bool IsDirectory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes everything inside the open folder, then the caller removes the
// folder itself. Links are unlinked, never entered.
bool DeleteContents(int dirFd) {
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return false;
  }
  bool ok = true;
  errno = 0;
  while (struct dirent* e = readdir(dir)) {
    if (File_IsDotEntry(e->d_name)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      ok = false;
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      int child = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0 || !DeleteContents(child) || unlinkat(dirfd(dir), e->d_name, AT_REMOVEDIR) != 0) {
        ok = false;
        break;
      }
    } else if (unlinkat(dirfd(dir), e->d_name, 0) != 0) {
      ok = false;
      break;
    }
    errno = 0;
  }
  if (ok && errno != 0) ok = false;
  closedir(dir);
  return ok;
}

bool SearchPattern(FileNameList* list, const char* pattern, int32_t mask) {
  if (!pattern || !pattern[0]) return false;
  const char* slash = strrchr(pattern, '/');
  char* folder = slash ? static_cast<char*>(MEM_ALLOC(static_cast<size_t>(slash - pattern) + 2)) : String_Dup(".");
  if (slash) {
    size_t n = static_cast<size_t>(slash - pattern);
    if (n == 0) n = 1;  // "/name" searches the root
    memcpy(folder, pattern, n);
    folder[n] = 0;
  }
  const char* namePattern = slash ? slash + 1 : pattern;
  // "*.*" is the original platform's "every name".
  if (!strcmp(namePattern, "*.*")) namePattern = "*";
  DIR* dir = opendir(folder);
  if (!dir) {
    MEM_FREE(folder);
    return false;
  }
  while (struct dirent* e = readdir(dir)) {
    if (File_IsDotEntry(e->d_name)) continue;
    if (fnmatch(namePattern, e->d_name, 0) != 0) continue;
    // A save in progress is not a file of the game's yet.
    if (File_IsTemporaryName(e->d_name)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, 0) != 0) continue;
    int32_t a = File_AttributesOf(e->d_name, st.st_mode);
    bool take;
    if (a & kFileAttrDirectory) take = (mask & kFileAttrDirectory) != 0;
    else take = (mask & ~kFileAttrDirectory) == 0 || (a & mask) != 0;
    if (take) list->Add(e->d_name);
  }
  closedir(dir);
  MEM_FREE(folder);
  return true;
}
}  // namespace

STARTUP_CODE void File_SetWaitPump(bool (*pump)()) { g_waitPump = pump; }

bool File_RunProgram(const char* program, const char* arguments, const char* directory, bool wait) {
  if (!program || !program[0]) return false;
  ArgVector args;
  args.Push(program, strlen(program));
  args.SplitWords(arguments);
  pid_t pid = Spawn(program, args, directory);
  if (pid < 0) return false;
  if (!wait) {
    File_KeepChild(pid);
    return true;
  }
  for (;;) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    if (g_waitPump && !g_waitPump()) {
      File_KeepChild(pid);
      break;
    }
    struct timespec ts = {0, 50 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return true;
}

char* File_GetCurrentDirectory() {
  char buf[PATH_MAX + 1];
  if (!getcwd(buf, sizeof(buf))) return String_Dup("");
  return String_Dup(buf);
}

void File_CreateTempDirectory() {
  const char* base = getenv("TMPDIR");
  if (!base || base[0] != '/') base = "/tmp";
  File_SetTempDirectory(base);
}

STARTUP_CODE bool File_SetTempDirectory(const char* base) {
  MEM_FREE(g_tempBase);
  MEM_FREE(g_tempFolder);
  g_tempBase = nullptr;
  g_tempFolder = nullptr;
  g_tempAtExit[0] = 0;
  if (!base) return false;
  g_tempBase = String_Dup(base);
  // mkdtemp picks an unused name and makes it private in one step.
  size_t n = strlen(base);
  while (n > 1 && base[n - 1] == '/') --n;
  char* templ = static_cast<char*>(MEM_ALLOC(n + 16));
  memcpy(templ, base, n);
  strcpy(templ + n, "/lc_ttt_XXXXXX");
  if (!mkdtemp(templ)) {
    MEM_FREE(templ);
    return false;
  }
  g_tempFolder = templ;
  if (strlen(templ) < sizeof g_tempAtExit) {
    memcpy(g_tempAtExit, templ, strlen(templ) + 1);
    g_tempOwner = getpid();
  }
  // std::exit (a game file whose names cannot be resolved) skips the teardown.
  if (!g_atExitSet) g_atExitSet = atexit(RemoveTempAtExit) == 0;
  return true;
}

char* File_GetTempDirectory() { return g_tempFolder ? String_Dup(g_tempFolder) : nullptr; }

STARTUP_CODE void File_InitTempDirectory() { File_CreateTempDirectory(); }

STARTUP_CODE void File_DeleteTempDirectory() {
  if (g_tempFolder) Directory_DeleteRecursive(g_tempFolder);
  g_tempAtExit[0] = 0;
  MEM_FREE(g_tempBase);
  MEM_FREE(g_tempFolder);
  g_tempBase = nullptr;
  g_tempFolder = nullptr;
}

bool File_Exists(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return false;
  return !S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

bool Directory_Exists(const char* path) { return path && IsDirectory(path); }

// System paths here: '/' is the only separator, as for mkdir (a game's '\\'
// became '/' when its name was mapped). A relative path is made below the
// current folder.
bool Directory_CreateRecursive(const char* path) {
  if (!path || !path[0]) return false;
  char* p = String_Dup(path);
  Path_StripTrailingBackslash(p);
  bool ok = true;
  if (!IsDirectory(p)) {
    // Each folder from the outermost in, without recursion; those there are kept.
    for (char* s = p + 1; ok; ++s) {
      if (*s != '/' && *s != 0) continue;
      char end = *s;
      if (s[-1] != '/') {
        *s = 0;
        ok = mkdir(p, 0777) == 0 || IsDirectory(p);
        *s = end;
      }
      if (!end) break;
    }
  }
  MEM_FREE(p);
  return ok;
}

void File_CreateParentDirectories(const char* filePath) {
  if (!filePath) return;
  char buf[2048];
  size_t n = strlen(filePath);
  if (n >= sizeof(buf)) return;
  memcpy(buf, filePath, n + 1);
  char* s = strrchr(buf, '/');
  if (!s || s == buf) return;
  *s = 0;
  Directory_CreateRecursive(buf);
}

bool Directory_DeleteRecursive(const char* path) {
  if (!path || !path[0]) return false;
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  if (!DeleteContents(fd)) return false;
  return rmdir(path) == 0;
}

int32_t File_AttributesOf(const char* name, uint32_t mode) {
  int32_t a = 0;
  if (S_ISDIR(mode)) a |= kFileAttrDirectory;
  else if (!S_ISREG(mode)) a |= kFileAttrSystem;
  if (!(mode & S_IWUSR)) a |= kFileAttrReadOnly;
  const char* base = name ? strrchr(name, '/') : nullptr;
  base = base ? base + 1 : name;
  if (base && base[0] == '.' && !File_IsDotEntry(base)) a |= kFileAttrHidden;
  return a & kFileAttrMask;
}

void File_FindFirst(FileNameList* list, const char* pattern1, const char* pattern2, double attributes) {
  if (!list) return;
  // Truncated toward zero; anything outside the attribute range asks for nothing.
  int32_t mask = (attributes > -2147483648.0 && attributes < 2147483648.0) ? static_cast<int32_t>(attributes) : 0;
  SearchPattern(list, pattern1, mask);
  SearchPattern(list, pattern2, mask);
}

int32_t File_GetAttributes(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0;
  return File_AttributesOf(path, st.st_mode);
}


namespace {
// The engine's temporary files are named ".tolva-part-XXXXXX" (mkstemp's
// six letters or digits) in the folder of the file they become.
constexpr char kTempMark[] = ".tolva-part-";

// Why a file that does not exist yet could never be made under its name: no
// name at all, or one longer than its folder's file system takes; 0 when it
// may be.
int UnmakeableName(const char* path) {
  const char* slash = strrchr(path, '/');
  const char* leaf = slash ? slash + 1 : path;
  if (!leaf[0] || File_IsDotEntry(leaf)) return EISDIR;
  char folder[PATH_MAX] = ".";
  size_t n = slash ? (slash == path ? 1 : size_t(slash - path)) : 0;
  if (n >= sizeof folder) return ENAMETOOLONG;
  if (slash) {
    memcpy(folder, path, n);
    folder[n] = 0;
  }
  long longest = pathconf(folder, _PC_NAME_MAX);
  if (longest < 0) longest = NAME_MAX;
  return strlen(leaf) > size_t(longest) ? ENAMETOOLONG : 0;
}

void EndWriter(SFileWriter* w, bool keep) {
  bool ok = !w->failed;
  int saved = w->error;
  if (w->fd >= 0) {
    if (keep && ok && w->temp && fsync(w->fd) != 0) {
      ok = false;
      saved = errno;
    }
    if (close(w->fd) != 0 && ok) {
      ok = false;
      saved = errno;
    }
  }
  if (keep && ok && w->temp && rename(w->temp, w->path) != 0) {
    ok = false;
    saved = errno;
  }
  if (w->temp && (!keep || !ok)) unlink(w->temp);
  MEM_FREE(w->temp);
  MEM_FREE(w->path);
  w->temp = nullptr;
  w->path = nullptr;
  w->fd = -1;
  w->failed = !ok;
  w->error = saved;
  errno = saved;
}
}  // namespace

bool File_BeginWrite(SFileWriter* w, const char* path) {
  *w = SFileWriter{};
  if (!path || !*path) {
    w->failed = true;
    errno = w->error = EINVAL;
    return false;
  }
  struct stat st;
  bool exists = stat(path, &st) == 0;
  w->path = String_Dup(path);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe cannot be renamed over: it is written as it is.
    w->fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  } else if (int refused = exists ? 0 : UnmakeableName(path)) {
    // The temporary name is short, so the file's own name is checked here,
    // not found wanting at the rename.
    errno = refused;
  } else {
    // The temporary file sits in the file's folder under a short name of its
    // own, so any name the folder takes can be written.
    const char* slash = strrchr(path, '/');
    size_t folder = slash ? size_t(slash - path) + 1 : 0;
    w->temp = static_cast<char*>(MEM_ALLOC(folder + sizeof kTempMark + 6));
    memcpy(w->temp, path, folder);
    memcpy(w->temp + folder, kTempMark, sizeof kTempMark - 1);
    memcpy(w->temp + folder + sizeof kTempMark - 1, "XXXXXX", 7);
    w->fd = mkstemp(w->temp);
    // The new file keeps the old one's permissions, or the usual ones.
    if (w->fd >= 0) {
      fchmod(w->fd, exists ? (st.st_mode & 07777) : 0644);
    } else {
      MEM_FREE(w->temp);
      w->temp = nullptr;
    }
  }
  if (w->fd < 0) {
    w->error = errno;
    MEM_FREE(w->path);
    w->path = nullptr;
    w->failed = true;
    errno = w->error;
    return false;
  }
  return true;
}

bool File_WritePart(SFileWriter* w, const void* data, size_t size) {
  if (w->failed || w->fd < 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = write(w->fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      w->error = n == 0 ? ENOSPC : errno;
      w->failed = true;
      errno = w->error;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool File_EndWrite(SFileWriter* w) {
  if (w->fd < 0) {
    errno = w->error ? w->error : EINVAL;
    return false;
  }
  EndWriter(w, true);
  return !w->failed;
}

void File_AbandonWrite(SFileWriter* w) {
  if (w->fd >= 0) EndWriter(w, false);
}

bool File_WriteWhole(const char* path, const void* data, int32_t size) {
  if (!path || !*path || size < 0) {
    errno = EINVAL;
    return false;
  }
  SFileWriter w;
  if (!File_BeginWrite(&w, path)) return false;
  if (data && size > 0) File_WritePart(&w, data, size_t(size));
  return File_EndWrite(&w);
}

bool File_IsTemporaryName(const char* name) {
  if (!name) return false;
  const char* slash = strrchr(name, '/');
  const char* leaf = slash ? slash + 1 : name;
  if (strncmp(leaf, kTempMark, sizeof kTempMark - 1) != 0) return false;
  const char* tail = leaf + sizeof kTempMark - 1;
  size_t n = 0;
  while (isalnum(static_cast<unsigned char>(tail[n]))) ++n;
  return n == 6 && tail[n] == 0;
}

namespace {
int32_t RemoveTemporaryIn(int dirFd, int depth) {
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return 0;
  }
  int32_t removed = 0;
  while (struct dirent* e = readdir(dir)) {
    if (File_IsDotEntry(e->d_name)) continue;
    struct stat st;
    if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode) && depth < 32) {
      int child = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) removed += RemoveTemporaryIn(child, depth + 1);
    } else if (S_ISREG(st.st_mode) && File_IsTemporaryName(e->d_name) && unlinkat(dirfd(dir), e->d_name, 0) == 0) {
      ++removed;
    }
  }
  closedir(dir);
  return removed;
}
}  // namespace

int32_t File_RemoveTemporaryFiles(const char* folder) {
  if (!folder || !folder[0]) return 0;
  int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  return fd < 0 ? 0 : RemoveTemporaryIn(fd, 0);
}

bool File_RenameNoReplace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: look first.
  struct stat st;
  return lstat(to, &st) != 0 && errno == ENOENT && rename(from, to) == 0;
}

bool File_SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
