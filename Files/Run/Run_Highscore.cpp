#include "Files/Run/Run_Highscore.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Bytes.h"
#include "Files/Base/UTF8.h"
#include "Files/Code/Code_Value.h"
#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

namespace {

const char kDefaultNobody[] = "<nobody>";
const char kMagic[4] = {'H', 'I', 'S', 'C'};
constexpr uint8_t kPadByte = 0xF0;

struct SScoreEntry {
  char* name;
  int32_t score;
};

SScoreEntry g_Scores[SCORE_PLACES] = {};
char* g_Nobody = nullptr;
bool g_Changed = false;

bool ValidPlace(int32_t place) { return place >= 1 && place <= SCORE_PLACES; }

// A name as the table keeps it: no longer than a reader of the file takes,
// cut before a character rather than through it, so what is saved reads back.
char* DupName(const char* name) {
  return String_DupRange(name, UTF8_CutLength(name, strlen(name), size_t(SCORE_MAX_NAME)));
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}

}  // namespace

void Score_SetNobody(const char* text) {
  MEM_FREE(g_Nobody);
  g_Nobody = text != nullptr ? String_Dup(text) : nullptr;
}

const char* Score_GetNobody() { return g_Nobody != nullptr ? g_Nobody : kDefaultNobody; }

STARTUP_CODE void Score_Init() {
  for (int32_t i = 1; i <= SCORE_PLACES; ++i) Score_SetEntry(i, Score_GetNobody(), 0);
}

void Score_Clear() { Score_Init(); }

void Score_SetEntry(int32_t place, const char* name, int32_t score) {
  if (!ValidPlace(place)) return;
  SScoreEntry& e = g_Scores[place - 1];
  MEM_FREE(e.name);
  e.name = DupName(name != nullptr ? name : "");
  e.score = score;
}

int32_t Score_GetValue(int32_t place) { return ValidPlace(place) ? g_Scores[place - 1].score : 0; }

const char* Score_GetName(int32_t place) { return ValidPlace(place) ? g_Scores[place - 1].name : nullptr; }

void Score_Add(const char* name, int32_t score) {
  int32_t at = 0;
  while (at < SCORE_PLACES && !(g_Scores[at].score < score)) ++at;
  if (at == SCORE_PLACES) return;
  MEM_FREE(g_Scores[SCORE_PLACES - 1].name);
  for (int32_t i = SCORE_PLACES - 1; i > at; --i) g_Scores[i] = g_Scores[i - 1];
  g_Scores[at].name = name != nullptr ? DupName(name) : nullptr;
  g_Scores[at].score = score;
  g_Changed = true;
}

void Score_Show(int32_t) {}

bool Score_Changed() { return g_Changed; }

// The table is written whole beside the old file and renamed into place, so
// a failed write never leaves a damaged table.
void Score_WriteFile(const char* path) {
  g_Changed = false;
  if (path == nullptr || *path == 0) return;
  std::string out(kMagic, 4);
  PutU32(out, 0);
  for (const SScoreEntry& e : g_Scores) {
    uint32_t n = e.name != nullptr ? uint32_t(strlen(e.name)) : 0;
    PutU32(out, n);
    if (n > 0) {
      out.append(e.name, n);
      out.append((4 - n % 4) % 4, char(kPadByte));
    }
    PutU32(out, uint32_t(e.score));
  }
  uint32_t length = uint32_t(out.size());
  for (int i = 0; i < 4; ++i) out[size_t(4 + i)] = char(uint8_t(length >> (8 * i)));
  // The save folder is made on the first run; a failure logs the file and why.
  LoadSave_WriteWholeFile(path, out.data(), int32_t(out.size()));
}

STARTUP_CODE void Score_ReadFile(const char* path) {
  int32_t size = 0;
  uint8_t* data = path != nullptr && *path != 0 ? LoadSave_ReadWholeFile(path, &size) : nullptr;
  if (data == nullptr) return;
  // A stored length beyond the bytes read marks a cut file.
  if (size < 8 || memcmp(data, kMagic, 4) != 0 || int64_t(int32_t(Bytes_ReadU32(data + 4))) > size) {
    if (size >= 4 && memcmp(data, kMagic, 4) == 0)
      OutputConsole->Output("hiscore.dat is damaged and was not read\n");
    MEM_FREE(data);
    return;
  }
  // First walk the entries without changing anything: one that runs past
  // the end refuses the whole file. A name longer than a reader accepts ends
  // the table there, the later places keeping what they held.
  int32_t readable = 0;
  bool cut = false;
  for (int64_t pos = 8; readable < SCORE_PLACES; ++readable) {
    if (pos + 4 > size) {
      cut = true;
      break;
    }
    uint32_t n = Bytes_ReadU32(data + pos);
    if (n > uint32_t(SCORE_MAX_NAME)) {
      OutputConsole->Output("hiscore.dat: name of %u bytes at place %d; the table is read up to there\n", n,
                            readable + 1);
      break;
    }
    pos += 4 + n + (4 - n % 4) % 4 + 4;
    if (pos > size) {
      cut = true;
      break;
    }
  }
  if (cut) {
    OutputConsole->Output("hiscore.dat is damaged (cut short) and was not read\n");
    MEM_FREE(data);
    return;
  }
  int64_t pos = 8;
  for (int32_t i = 0; i < readable; ++i) {
    SScoreEntry& e = g_Scores[i];
    uint32_t n = Bytes_ReadU32(data + pos);
    MEM_FREE(e.name);
    e.name = n == 0 ? nullptr : String_DupRange(reinterpret_cast<const char*>(data + pos + 4), n);
    pos += 4 + n + (4 - n % 4) % 4;
    e.score = int32_t(Bytes_ReadU32(data + pos));
    pos += 4;
  }
  g_Changed = false;
  MEM_FREE(data);
}

void Score_Save() {
  if (!g_Changed) return;
  char path[4096];
  LoadSave_SaveFileName(path, sizeof path, "hiscore.dat");
  Score_WriteFile(path);
}

STARTUP_CODE void Score_Load() {
  char path[4096];
  LoadSave_SaveFileName(path, sizeof path, "hiscore.dat");
  Score_ReadFile(path);
}

STARTUP_CODE void Score_Free() {
  for (SScoreEntry& e : g_Scores) {
    MEM_FREE(e.name);
    e = SScoreEntry{};
  }
  MEM_FREE(g_Nobody);
  g_Nobody = nullptr;
  g_Changed = false;
}
