/*
 * Builds full paths, tests whether one path lies inside another, and copies or joins text into
 * fixed buffers. Path_MakeFull allocates its answer, which the caller frees; Path_Copy and
 * Path_Join fill the caller's buffer, leaving an empty text when the result does not fit.
 * Path_After compares text as it stands and folds nothing, so "." and ".." must be resolved by
 * Path_MakeFull beforehand.
 */
#include "Files/Support/Support_Path.h"

#include <cstring>

#include "Platform/MemoryManager.h"

static bool IsSeparator(char c) { return c == '/' || c == '\\'; }

void Path_MapSeparators(char* name) {
  for (char* p = name ? strchr(name, '\\') : nullptr; p; p = strchr(p + 1, '\\')) *p = '/';
}

char* Path_MakeFull(const char* name, const char* folder) {
  if (!name) return nullptr;
  size_t nameLen = strlen(name);
  // A leading '\' makes the name absolute just as '/' does, and the folder then adds nothing.
  size_t folderLen = (IsSeparator(name[0]) || !folder) ? 0 : strlen(folder);
  // Work area: "/" + folder + "/" + name.
  size_t cap = folderLen + nameLen + 3;
  char* joined = static_cast<char*>(MEM_ALLOC(cap));
  size_t n = 0;
  joined[n++] = '/';
  if (folderLen) {
    memcpy(joined + n, folder, folderLen);
    n += folderLen;
    joined[n++] = '/';
  }
  memcpy(joined + n, name, nameLen);
  joined[n + nameLen] = 0;
  // Runs while n still marks the start of the name, so a '\' in the folder stays an ordinary
  // character.
  Path_MapSeparators(joined + n);
  n += nameLen;
  bool trailing = nameLen > 0 && IsSeparator(name[nameLen - 1]);

  // Fold the segments into the output, which never grows past the input.
  char* out = static_cast<char*>(MEM_ALLOC(cap));
  size_t o = 0;
  const char* p = joined;
  while (*p) {
    while (*p == '/') ++p;
    const char* seg = p;
    while (*p && *p != '/') ++p;
    size_t len = static_cast<size_t>(p - seg);
    if (len == 0 || (len == 1 && seg[0] == '.')) continue;
    // Backs up over the last segment: "/a/b" shrinks to "/a/", then to "/a". With nothing written
    // yet, ".." has no effect.
    if (len == 2 && seg[0] == '.' && seg[1] == '.') {
      while (o > 0 && out[o - 1] != '/') --o;
      if (o > 0) --o;  // drop the separator in front of the removed segment
      continue;
    }
    out[o++] = '/';
    memcpy(out + o, seg, len);
    o += len;
  }
  // Everything folded away leaves the root, whose single '/' also serves as the trailing one.
  if (o == 0) out[o++] = '/';
  else if (trailing) out[o++] = '/';
  out[o] = 0;
  MEM_FREE(joined);
  return out;
}

// Folds A to Z only, so bytes of UTF-8 letters outside ASCII must match exactly.
static bool SameByte(char a, char b, bool ignoreCase) {
  if (a == b) return true;
  if (!ignoreCase) return false;
  if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
  if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
  return a == b;
}

const char* Path_After(const char* path, const char* folder, bool ignoreCase) {
  if (!path || !folder || !folder[0]) return nullptr;
  size_t len = strlen(folder);
  while (len > 1 && folder[len - 1] == '/') --len;  // "/" stays the root
  for (size_t i = 0; i < len; ++i)
    if (!path[i] || !SameByte(path[i], folder[i], ignoreCase)) return nullptr;
  const char* rest = path + len;
  // The root's own '/' was already matched, so no separator is left to check: "/x" gives "x".
  if (len == 1 && folder[0] == '/') return rest;  // everything is inside the root
  if (*rest == 0) return rest;
  if (*rest != '/') return nullptr;
  return rest + 1;
}

bool Path_Copy(char* out, size_t capacity, const char* text) {
  if (!out || capacity == 0) return false;
  size_t len = text ? strlen(text) : 0;
  if (len + 1 > capacity) {
    out[0] = 0;
    return false;
  }
  if (len) memcpy(out, text, len);
  out[len] = 0;
  return true;
}

bool Path_Join(char* out, size_t capacity, const char* folder, const char* rest) {
  if (!out || capacity == 0) return false;
  size_t fl = folder ? strlen(folder) : 0;
  while (fl > 0 && folder[fl - 1] == '/') --fl;
  size_t rl = rest ? strlen(rest) : 0;
  while (rl > 0 && rest[0] == '/') ++rest, --rl;
  // Counts one '/' and the ending zero: "/a/" with "/b" trims to 2 and 1, needing 5 bytes for
  // "/a/b".
  size_t need = fl + 1 + rl + 1;
  if (need > capacity) {
    out[0] = 0;
    return false;
  }
  memcpy(out, folder, fl);
  out[fl] = '/';
  if (rl) memcpy(out + fl + 1, rest, rl);
  out[fl + 1 + rl] = 0;
  return true;
}
