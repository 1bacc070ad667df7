/*
 * Reads a game file held in memory as a run of tagged chunks and loads it in two passes.
 * Chunk_PreScan checks the image, records the header, code and string tables in g_form and patches
 * variable ids into the bytecode. LoadGameData then runs Chunk_Dispatch, which acts on each chunk
 * as g_dispatch says. Loaders, resets and services therefore have to be installed before the
 * passes run. g_form points into the image rather than copying it, so the image has to stay in
 * memory until Form_Free has dropped those pointers.
 */
#include "Runner/Runner_Form.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Code_VM.h"
#include "Code/Code_Value.h"
#include "Files/Sound/Audio_Main.h"
#include "Files/Base/Console.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

namespace {

// configName, gameName, textureIds and globals are blocks of their own, released with MEM_FREE;
// the chunk pointers lead into the image and must not be freed.
SFormState g_form;
SFormServices g_services;
ChunkReset g_resets[eReset_Count];
char g_lastError[512];

// Image blocks: a zeroed prefix so that probing the first item stays inside
// the region, and zero bytes after the end so that no string read can run off.
constexpr uint32_t kImagePrefix = 16;
constexpr uint32_t kImageSuffix = 16;
// Keeps prefix, data and suffix together within a signed 32-bit size: 0x7FFFFFFF less 32 leaves
// 2147483615 bytes for the file.
constexpr size_t kImageMax = 0x7FFFFFFFu - kImagePrefix - kImageSuffix;

// Selects the case in Chunk_Dispatch. eAct_None marks a tag that is accepted without work in that
// pass, either because Chunk_PreScan has handled it (CODE, STRG, VARI) or because nothing is done
// with it; a tag absent from the table fails the load instead.
enum EAction { eAct_None, eAct_Header, eAct_Header7, eAct_Loader, eAct_Audio, eAct_AudioOnly, eAct_TPAG, eAct_FUNC, eAct_TXTR };

struct SDispatchEntry {
  const char* tag;
  EAction action;
  ChunkLoader loader;
  // Takes the place of loader for eAct_Audio chunks while the audio engine is off; the other
  // actions do not use it.
  ChunkLoader legacy;
};

// Writable, because Chunk_SetLoader fills in the loaders at start-up. The order of the rows has no
// effect: chunks are processed in the order of the file.
SDispatchEntry g_dispatch[] = {
    {"GEN8", eAct_Header, nullptr, nullptr},  {"GEN7", eAct_Header7, nullptr, nullptr},
    {"GENL", eAct_Header7, nullptr, nullptr}, {"OPTN", eAct_Loader, nullptr, nullptr},
    {"EXTN", eAct_Loader, nullptr, nullptr},  {"SOND", eAct_Audio, nullptr, nullptr},
    {"AGRP", eAct_AudioOnly, nullptr, nullptr}, {"SPRT", eAct_Loader, nullptr, nullptr},
    {"BGND", eAct_Loader, nullptr, nullptr},  {"PATH", eAct_Loader, nullptr, nullptr},
    {"SCPT", eAct_Loader, nullptr, nullptr},  {"SHDR", eAct_Loader, nullptr, nullptr},
    {"FONT", eAct_Loader, nullptr, nullptr},  {"TMLN", eAct_Loader, nullptr, nullptr},
    {"OBJT", eAct_Loader, nullptr, nullptr},  {"ROOM", eAct_Loader, nullptr, nullptr},
    {"TPAG", eAct_TPAG, nullptr, nullptr},    {"CODE", eAct_None, nullptr, nullptr},
    {"FUNC", eAct_FUNC, nullptr, nullptr},    {"TXTR", eAct_TXTR, nullptr, nullptr},
    {"AUDO", eAct_Audio, nullptr, nullptr},   {"STRG", eAct_None, nullptr, nullptr},
    {"VARI", eAct_None, nullptr, nullptr},    {"DAFL", eAct_None, nullptr, nullptr},
    {"HELP", eAct_None, nullptr, nullptr},    {"STAT", eAct_None, nullptr, nullptr},
};

SDispatchEntry* FindEntry(uint32_t word) {
  for (SDispatchEntry& e : g_dispatch)
    if (Form_Tag(e.tag) == word) return &e;
  return nullptr;
}

// The tag comes straight from the file, so bytes outside printable ASCII become '?' before the
// text reaches a log or message.
void TagText(const uint8_t* at, char out[5]) {
  for (int i = 0; i < 4; ++i) out[i] = (at[i] >= 32 && at[i] < 127) ? char(at[i]) : '?';
  out[4] = 0;
}


// The format must hold exactly one %s; fixed texts are passed as the detail of a plain "%s".
// Longer messages are cut to 511 characters.
void SetLastError(const char* format, const char* detail) {
  std::snprintf(g_lastError, sizeof(g_lastError), format, detail);
}

void Refuse(const char* reason) {
  SetLastError("The game file is damaged: %s", reason);
  OutputConsole->Output("%s\n", g_lastError);
}

// Unknown names in the fix-up tables end the process: the bytecode cannot run.
[[noreturn]] void FatalName(const char* format, const char* name) {
  char text[1024];
  std::snprintf(text, sizeof(text), format, name);
  Error_Report(text, true);
  std::exit(1);
}

// The pre-scan's view of the file; loaders outside it check against the same bounds.
bool Kept(const uint8_t* p, uint32_t size) {
  // The test p >= base has to come before the subtraction, since a pointer below the base would
  // turn into a huge unsigned offset.
  return g_form.base && p >= g_form.base && FormCheck_Range(g_form.length, uint64_t(p - g_form.base), size);
}

// Releases what the last pre-scan allocated and returns g_form to its starting values. The image
// itself is not freed, only forgotten; it belongs to whoever made it.
void ClearState() {
  if (g_form.configName) MEM_FREE(g_form.configName);
  if (g_form.gameName) MEM_FREE(g_form.gameName);
  if (g_form.textureIds) MEM_FREE(g_form.textureIds);
  ScriptValue* globals = g_form.globals;
  int32_t globalCount = g_form.globalCount;
  const uint8_t* debugData = g_form.debugData;
  uint32_t debugLength = g_form.debugLength;
  const uint8_t *l = g_form.debugLines, *s = g_form.debugScripts, *in = g_form.debugInstances;
  uint32_t ll = g_form.debugLinesLength, sl = g_form.debugScriptsLength, il = g_form.debugInstancesLength,
           ic = g_form.debugInstanceCount;
  // This overwrites every field at once, so whatever has to survive was copied to locals above. A
  // new field that should outlive a pre-scan needs the same save and restore.
  g_form = SFormState();
  // The globals and the debug information outlive a new pre-scan of the game file.
  g_form.globals = globals;
  g_form.globalCount = globalCount;
  g_form.debugData = debugData;
  g_form.debugLength = debugLength;
  g_form.debugLines = l;
  g_form.debugScripts = s;
  g_form.debugInstances = in;
  g_form.debugLinesLength = ll;
  g_form.debugScriptsLength = sl;
  g_form.debugInstancesLength = il;
  g_form.debugInstanceCount = ic;
  g_form.generation = 800;
  g_form.features = ~uint64_t(0);
}

// Later versions append words to the header, so each group is read only from the version that has
// it. For version 10, word 25 gives the display name, while word26 is left alone and features gets
// all bits set.
void PreScanHeader(const uint8_t* h, uint32_t n, bool* lclDone) {
  DebugConsole->Output("Get Header Information\n");
  auto word = [&](uint32_t i) { return Form_ReadU32(h + 4 * i); };
  g_form.header = h;
  g_form.headerLength = n;
  g_form.headerFlags = h[0];
  g_form.version = h[1];
  uint32_t v = g_form.version;
  // A file may hold more than one header chunk; the names copied from the earlier one are released
  // before they are replaced.
  if (g_form.configName) MEM_FREE(g_form.configName);
  if (g_form.gameName) MEM_FREE(g_form.gameName);
  g_form.fileName = Form_String(word(1));
  g_form.configName = String_Dup(Form_String(word(2)));
  // Before version 8 the room order starts at word 9, so word 10 holds no name.
  g_form.gameName = FormCheck_RoomOrderWord(v) > 10 ? String_Dup(Form_String(word(10))) : nullptr;
  g_form.gameId = word(5);
  g_form.displayName = v > 9 ? Form_String(word(25)) : nullptr;
  if (v > 10) g_form.word26 = uint64_t(word(26)) | uint64_t(word(27)) << 32;
  g_form.features = v > 11 ? (uint64_t(word(28)) | uint64_t(word(29)) << 32) : ~uint64_t(0);
  if (v > 12) g_form.steamAppId = int32_t(word(30));
  if (v > 13) g_form.word31 = word(31);
  if (v > 7) {
    g_form.windowWidth = word(15);
    g_form.windowHeight = word(16);
    g_form.windowFlags = word(17);
    g_form.steamEnabled = (g_form.windowFlags & 0x1000) != 0;
  }
  g_form.generation = 800;
  DebugConsole->Output("InitLCLFunctions\n");
  // The flag belongs to the caller's scan, so several header chunks in one file still register the
  // functions once.
  if (*lclDone) return;
  *lclDone = true;
  if (g_services.InitLCLFunctions)
    g_services.InitLCLFunctions();
  else
    DebugConsole->Output("InitLCLFunctions: no built-in table, nothing registered\n");
}

// A chunk without a loader counts as success, so a build that lacks a module can still load the
// file. Failure comes only from the loader itself.
bool RunLoader(const SDispatchEntry& e, const uint8_t* payload, uint32_t n, uint8_t* base) {
  ChunkLoader fn = e.loader;
  if (e.action == eAct_Audio && !Audio_EngineOn()) fn = e.legacy;
  if (e.action == eAct_AudioOnly && !Audio_EngineOn()) return true;  // ignored without the audio engine
  if (!fn) {
    DebugConsole->Output("%s: no loader yet, chunk skipped\n", e.tag);
    return true;
  }
  return fn(payload, n, base);
}

// Both lists end at an entry with a null name. A name that is not found gets id -1 here and the
// load goes on, unlike the fix-up tables, where it ends the process.
void ResolveDescriptorRefs() {
  GameDescriptor* d = g_services.descriptor;
  if (!d) return;
  for (SRefEntry* r = d->variableRefs; r && r->name; ++r)
    r->id = g_services.VariableLookup ? g_services.VariableLookup(r->name) : -1;
  for (SRefEntry* r = d->functionRefs; r && r->name; ++r) {
    int32_t id = -1;
    if (!g_services.FunctionFind || !g_services.FunctionFind(r->name, &id)) id = -1;
    r->id = id;
  }
}

}  // namespace

STARTUP_CODE void Form_SetServices(const SFormServices& services) { g_services = services; }
SFormServices& Form_Services() { return g_services; }

// Resets run at the start of every Chunk_Dispatch, before any chunk is loaded. Passing null
// empties the slot.
STARTUP_CODE void Chunk_SetReset(EChunkReset which, ChunkReset fn) {
  if (which >= 0 && which < eReset_Count) g_resets[which] = fn;
}

// Returns false for a tag that is not four characters, is not in the table, or is handled by this
// code itself, such as TXTR or CODE; the table then stays as it was.
STARTUP_CODE bool Chunk_SetLoader(const char* tag, ChunkLoader loader, ChunkLoader legacy) {
  if (!tag || std::strlen(tag) != 4) return false;
  SDispatchEntry* e = FindEntry(Form_Tag(tag));
  if (!e || (e->action != eAct_Loader && e->action != eAct_Audio && e->action != eAct_AudioOnly)) return false;
  e->loader = loader;
  e->legacy = legacy;
  return true;
}

STARTUP_CODE void Chunk_ClearLoaders() {
  for (SDispatchEntry& e : g_dispatch) e.loader = e.legacy = nullptr;
  for (ChunkReset& r : g_resets) r = nullptr;
}

// Decides between loader and legacy for SOND and AUDO and whether AGRP is read at all, so it has
// to be set before Chunk_Dispatch. Form_Free turns it off again.
void Form_SetAudioEngine(bool on) { Audio_SetEngine(on); }

const SFormState& Form_State() { return g_form; }

// State is cleared before the check, so a refused file leaves no base and LoadGameData will not
// run on an older image.
STARTUP_CODE bool Chunk_PreScan(uint8_t* data, uint32_t length) {
  ClearState();
  char reason[256];
  if (!FormCheck_File(data, length, reason, sizeof(reason))) {
    Refuse(reason);
    return false;
  }
  // Has to be set before the walk: Form_String and VARI_Load measure every offset against this
  // base and length.
  g_form.base = data;
  g_form.length = length;
  g_form.checked = true;
  // Code stored as text is found by its offset in the file; bytecode through the CODE table.
  Code_SetAssetData(data, length, nullptr, 0);
  bool lclDone = false;
  // Starts after the 8 bytes of the outer tag and length. Each step skips a chunk's own 8-byte
  // head and its payload: a chunk at 8 with n = 100 is followed by one at 116. The loop has no
  // bounds tests of its own and relies on FormCheck_File having passed.
  for (uint32_t at = 8; at < length;) {
    uint32_t word = Form_ReadU32(data + at);
    uint32_t n = Form_ReadU32(data + at + 4);
    uint8_t* payload = data + at + 8;
    at += 8 + n;
    if (n == 0) continue;
    if (word == Form_Tag("GEN7") || word == Form_Tag("GEN8") || word == Form_Tag("GENL")) {
      PreScanHeader(payload, n, &lclDone);
    } else if (word == Form_Tag("CODE")) {
      DebugConsole->Output("Code_Load()\n");
      g_form.hasBytecode = true;
      g_form.codeCount = Form_ReadU32(payload);
      g_form.codeTable = payload + 4;
      Code_SetAssetData(data, length, payload, n);
    } else if (word == Form_Tag("SHDR")) {
      g_form.hasShaders = n >= 4 && Form_ReadU32(payload) > 0;
    } else if (word == Form_Tag("STRG")) {
      DebugConsole->Output("ID_STRG\n");
      g_form.stringCount = Form_ReadU32(payload);
      g_form.stringTable = payload + 4;
      VM_SetAssetStrings(Form_StringByIndex);
    } else if (word == Form_Tag("VARI")) {
      DebugConsole->Output("VARI_Load()\n");
      // Names are found by file offset and not through the string table, so VARI can be patched
      // whether STRG comes before or after it.
      if (!VARI_Load(payload, n, data)) {
        // Without a base LoadGameData refuses to start, so a file whose variables are only partly
        // patched does not go on to the dispatch.
        g_form.base = nullptr;
        g_form.checked = false;
        return false;
      }
      g_form.vari = payload;
      g_form.variWords = n / 4;
    }
  }
  return true;
}

// A failing or unknown chunk makes the result false but does not end the walk; the chunks after it
// are still processed.
STARTUP_CODE bool Chunk_Dispatch(uint8_t* data, uint32_t length) {
  DebugConsole->Output("initialise everything!\n");
  for (ChunkReset r : g_resets)
    if (r) r();
  GameDescriptor* d = g_services.descriptor;
  // Allocated once and kept across later loads until Form_Free, since ClearState carries the array
  // over.
  if (!g_form.globals && d && d->globalCount > 0) {
    g_form.globals = MemoryManager::AllocArray<ScriptValue>(size_t(d->globalCount));
    g_form.globalCount = d->globalCount;
  }
  // The pre-scan checked this image; anything else is checked now. A damaged
  // file fails the load rather than starting a game with nothing in it.
  if (!(g_form.checked && g_form.base == data && g_form.length == length)) {
    char reason[256];
    if (!FormCheck_File(data, length, reason, sizeof(reason))) {
      Refuse(reason);
      return false;
    }
  }
  bool result = true;
  // Cleared so that a message found after a failing loader is known to come from this pass, not
  // from an earlier one.
  g_lastError[0] = 0;
  for (uint32_t at = 8; at < length;) {
    uint32_t word = Form_ReadU32(data + at);
    uint32_t n = Form_ReadU32(data + at + 4);
    uint8_t* payload = data + at + 8;
    char tag[5];
    TagText(data + at, tag);
    at += 8 + n;
    DebugConsole->Output("Process Chunk: %s   %d\n", tag, int32_t(n));
    if (n == 0) continue;
    SDispatchEntry* e = FindEntry(word);
    if (!e) {
      DebugConsole->Output("unknown Chunk %s:%d\n", tag, int32_t(word));
      if (!g_lastError[0]) SetLastError("The game file holds a chunk this engine does not know: %s", tag);
      result = false;
      continue;
    }
    switch (e->action) {
      case eAct_Header7:
        g_form.generation = 700;
        Header_LoadChunk(payload, n);
        break;
      case eAct_Header:
        Header_LoadChunk(payload, n);
        break;
      case eAct_Loader:
      case eAct_Audio:
      case eAct_AudioOnly:
        if (!RunLoader(*e, payload, n, data)) result = false;
        break;
      case eAct_TPAG:
        // Only remembered here. TXTR_Load rewrites these records, so TPAG has to come before TXTR
        // in the file for that to happen.
        g_form.tpag = payload;
        g_form.tpagLength = n;
        break;
      case eAct_FUNC:
        // The operands now hold ids, not distances; the chains cannot be walked twice.
        if (g_form.functionsPatched && g_form.base == data) break;
        if (!FUNC_Load(payload, n, data)) result = false;
        break;
      case eAct_TXTR:
        if (!TXTR_Load(payload, n)) result = false;
        break;
      case eAct_None:
        break;
    }
    // The first chunk that fails names the reason, unless its loader gave one.
    if (!result && !g_lastError[0]) SetLastError("The game file is damaged: its %s chunk cannot be read", tag);
  }
  if (g_form.base == data) g_form.functionsPatched = true;
  // Comes after the walk, so names that loaders registered on the way can be found too.
  ResolveDescriptorRefs();
  return result;
}

STARTUP_CODE bool LoadGameData() {
  DebugConsole->Output("LoadGameData()\n");
  if (!g_form.base) {
    SetLastError("%s", "no game file has been read");
    OutputConsole->Output("LoadGameData: %s\n", g_lastError);
    return false;
  }
  return Chunk_Dispatch(g_form.base, g_form.length);
}

STARTUP_CODE void Header_LoadChunk(const uint8_t* h, uint32_t n) {
  // 44 bytes are the eleven words 0 to 10, which covers the ids and the four kept words read
  // below.
  if (!Kept(h, n) || n < 44) return;
  auto word = [&](uint32_t i) { return Form_ReadU32(h + 4 * i); };
  g_form.header = h;
  g_form.headerLength = n;
  g_form.version = h[1];
  g_form.gameId = word(5);
  for (int i = 0; i < 4; ++i) g_form.kept[i] = word(6 + i);
  g_form.lastInstanceId = word(3);
  g_form.lastTileId = word(4);
  if (g_form.version > 7) {
    g_form.windowWidth = word(15);
    g_form.windowHeight = word(16);
    g_form.windowFlags = word(17);
  }
  uint32_t roomWord = FormCheck_RoomOrderWord(g_form.version);
  // First the count word itself must lie in the chunk, then the entries it announces. With n = 60
  // there are 15 words; a count at word 9 leaves 15 - 9 - 1 = 5 entries, and a larger count leaves
  // the stored room order untouched.
  if (uint64_t(roomWord + 1) * 4 <= n) {
    uint32_t count = word(roomWord);
    if (count <= n / 4 - roomWord - 1) {
      g_form.roomOrderCount = count;
      g_form.roomOrder = h + 4 * (roomWord + 1);
    }
  }
  if (g_services.RoomLoadOrder) g_services.RoomLoadOrder(h, g_form.version);
}

// Makes one texture per page and then replaces the page numbers in the TPAG records with the ids
// of those textures. textureIds is indexed by page number, so a page whose entry cannot be read
// still takes a place, with id -1.
bool TXTR_Load(const uint8_t* payload, uint32_t length) {
  if (!Kept(payload, length) || length < 4) return false;
  uint32_t count = Form_ReadU32(payload);
  // Dividing avoids the overflow that 4 * count could have: a chunk of 24 bytes has room for at
  // most five offsets.
  if (count > (length - 4) / 4) return false;
  if (!g_services.TextureCreateFromPage) {
    DebugConsole->Output("TXTR_Load: no texture maker yet, %u pages skipped\n", count);
    return true;
  }
  if (g_form.textureIds) MEM_FREE(g_form.textureIds);
  g_form.textureIds = MemoryManager::AllocArray<int32_t>(count ? count : 1);
  g_form.textureCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = Form_Record(Form_ReadU32(payload + 4 + 4 * i), 8);
    if (!entry) {
      g_form.textureIds[i] = -1;
      continue;
    }
    uint32_t image = Form_ReadU32(entry + 4);
    const uint8_t* data = image ? Form_Record(image, 1) : nullptr;
    // The maker is told the chunk's length; it never gets more than the file holds.
    uint32_t bound = data ? g_form.length - image : 0;
    uint32_t size = length < bound ? length : bound;
    g_form.textureIds[i] = g_services.TextureCreateFromPage(data, size, 0, (Form_ReadU32(entry) & 1) != 0);
  }
  if (g_form.tpag && Kept(g_form.tpag, 4)) {
    uint32_t pages = Form_ReadU32(g_form.tpag);
    // The 64-bit sum tests that offset i lies within the chunk: with tpagLength 24 the last one
    // read is i = 4.
    for (uint32_t i = 0; i < pages && 4 + 4 * uint64_t(i) + 4 <= g_form.tpagLength; ++i) {
      uint8_t* entry = Form_Record(Form_ReadU32(g_form.tpag + 4 + 4 * i), 22);
      if (!entry) continue;
      int16_t page = Form_ReadI16(entry + 20);
      // The field is overwritten in the image: afterwards it holds a texture id, not a page
      // number. Only the low 16 bits fit, and an id of -1 stays -1 when read back as int16_t.
      if (page >= 0 && uint32_t(page) < count)
        Form_WriteI16(entry + 20, int16_t(uint16_t(g_form.textureIds[page] & 0xFFFF)));
      else
        DebugConsole->Output("what!!!!\n");
    }
  }
  return true;
}

namespace {
// Walks one chain, replacing each operand; every step is checked against the file.
bool PatchChain(uint8_t* base, uint32_t first, uint32_t count, int32_t id, bool vari) {
  int64_t at = first;
  for (uint32_t i = 0; i < count; ++i) {
    // Covers the 4 bytes before the operand and the operand itself. The distance in the last link
    // is added but never followed, since the count ends the loop first.
    if (at < 0 || !FormCheck_Range(g_form.length, uint64_t(at), 8)) {
      Refuse("a fix-up chain leaves the file");
      return false;
    }
    uint8_t* operand = base + at + 4;
    // Must be read before the write below, which destroys the distance.
    uint32_t old = Form_ReadU32(operand);
    if (vari) {
      // The top three bits are kept and the low 29 take the id: 0xA0000010 with id 5 becomes
      // 0xA0000005.
      Form_WriteU32(operand, (old & 0xE0000000u) | (uint32_t(id) & 0x1FFFFFFFu));
      // Shifting left and back as signed extends the 29-bit distance: 0xA0000010 gives 16, and
      // 0xBFFFFFF0 gives -16, so a chain can run backwards.
      at += int64_t(int32_t(old << 3) >> 3);
    } else {
      Form_WriteU32(operand, uint32_t(id));
      // Function operands use the whole word as the distance. The sum wraps at 32 bits, so
      // 0xFFFFFFF0 steps back by 16.
      at = uint32_t(uint32_t(at) + old);
    }
  }
  return true;
}

// Records are three words: name offset, number of uses, and offset of the first use. A record with
// no uses is skipped before its name is looked at, so an unknown name matters only if the bytecode
// refers to it.
bool LoadFixups(const uint8_t* payload, uint32_t length, uint8_t* base, bool vari) {
  if (base != g_form.base || !Kept(payload, length) || length % 12) return false;
  for (uint32_t rec = 0; rec < length; rec += 12) {
    uint32_t count = Form_ReadU32(payload + rec + 4);
    if (count == 0) continue;
    const char* name = Form_String(Form_ReadU32(payload + rec));
    if (!name) {
      Refuse("a fix-up record has no name");
      return false;
    }
    int32_t id = -1;
    if (vari) {
      if (!g_services.VariableLookup) {
        DebugConsole->Output("VARI_Load: no variable table yet, fix-ups left\n");
        return true;
      }
      id = g_services.VariableLookup(name);
      if (id < 0) FatalName("Error on load\nUnable to find variable %s\n", name);
    } else {
      if (!g_services.FunctionFind) {
        DebugConsole->Output("FUNC_Load: no function table yet, fix-ups left\n");
        return true;
      }
      if (!g_services.FunctionFind(name, &id) || id < 0) FatalName("Error on load\nUnable to find function %s\n", name);
    }
    if (!PatchChain(base, Form_ReadU32(payload + rec + 8), count, id, vari)) return false;
  }
  return true;
}
}  // namespace

bool VARI_Load(const uint8_t* payload, uint32_t length, uint8_t* base) { return LoadFixups(payload, length, base, true); }
bool FUNC_Load(const uint8_t* payload, uint32_t length, uint8_t* base) { return LoadFixups(payload, length, base, false); }

// Keeps pointers into data without copying, so the caller has to keep that memory alive. Old
// pointers are cleared first, so refused data leaves no sections from the previous load.
bool DebugInfo_Load(const uint8_t* data, uint32_t length) {
  g_form.debugData = data;
  g_form.debugLength = length;
  g_form.debugLines = g_form.debugScripts = g_form.debugInstances = nullptr;
  g_form.debugLinesLength = g_form.debugScriptsLength = g_form.debugInstancesLength = 0;
  g_form.debugInstanceCount = 0;
  char reason[256];
  if (!FormCheck_DebugInfo(data, length, reason, sizeof(reason))) {
    // The debug information is optional: without it errors just lack source names.
    if (data) DebugConsole->Output("Debug information ignored: %s\n", reason);
    return true;
  }
  for (uint32_t at = 8; at < length;) {
    uint32_t word = Form_ReadU32(data + at);
    uint32_t n = Form_ReadU32(data + at + 4);
    const uint8_t* payload = data + at + 8;
    char tag[5];
    TagText(data + at, tag);
    at += 8 + n;
    DebugConsole->Output("Process Chunk: %s   %d\n", tag, int32_t(n));
    if (n == 0) continue;
    if (word == Form_Tag("DBGI")) {
      // The first word of the section is stepped over, so pointer and length both describe what
      // follows it.
      g_form.debugLines = payload + 4;
      g_form.debugLinesLength = n - 4;
    } else if (word == Form_Tag("SCPT")) {
      g_form.debugScripts = payload + 4;
      g_form.debugScriptsLength = n - 4;
    } else if (word == Form_Tag("INST")) {
      g_form.debugInstanceCount = Form_ReadU32(payload);
      g_form.debugInstances = payload + 4;
      g_form.debugInstancesLength = n - 4;
    }
  }
  Code_SetDebugInfo(data, length, g_form.debugLines, g_form.debugLinesLength, g_form.debugScripts,
                    g_form.debugScriptsLength);
  return true;
}

// The result points into the image and lasts as long as it does. Callers have to handle null,
// which stands for an offset that fails the check.
const char* Form_String(uint32_t offset) {
  if (!g_form.base || !FormCheck_String(g_form.base, g_form.length, offset)) return nullptr;
  return reinterpret_cast<const char*>(g_form.base + offset);
}

// Offset 0 is taken as "no record" and gives null. The pointer is writable because TXTR_Load
// patches records through it.
uint8_t* Form_Record(uint32_t offset, uint32_t size) {
  if (!g_form.base || offset == 0 || !FormCheck_Range(g_form.length, offset, size)) return nullptr;
  return g_form.base + offset;
}

const char* Form_StringByIndex(uint32_t index) {
  if (!g_form.stringTable || index >= g_form.stringCount) return nullptr;
  uint32_t at = Form_ReadU32(g_form.stringTable + 4 * index);
  // The table's offset lies 4 bytes ahead of the text: an entry of 1000 gives the string at 1004.
  // An entry of 0 means no string.
  return at ? Form_String(at + 4) : nullptr;
}

// An entry is a name offset and a byte count, with the bytecode directly behind them. The outputs
// are optional and written only on success, and the name can be null even then.
bool Form_CodeEntry(uint32_t index, const char** name, const uint8_t** bytecode, uint32_t* length) {
  if (!g_form.codeTable || index >= g_form.codeCount) return false;
  const uint8_t* entry = Form_Record(Form_ReadU32(g_form.codeTable + 4 * index), 8);
  if (!entry) return false;
  uint32_t b = Form_ReadU32(entry + 4);
  uint32_t start = uint32_t(entry - g_form.base) + 8;
  if (!FormCheck_Range(g_form.length, start, b)) return false;
  if (name) *name = Form_String(Form_ReadU32(entry));
  if (bytecode) *bytecode = entry + 8;
  if (length) *length = b;
  return true;
}

// Returns a copy that starts 16 bytes into its block, so it has to be released with Form_FreeImage
// and not MEM_FREE. Null data with length 0 gives a valid empty image.
uint8_t* Form_ImageFromMemory(const void* data, size_t length, uint32_t* imageLength) {
  if (!data && length) {
    SetLastError("%s", "no data");
    return nullptr;
  }
  if (length > kImageMax) {
    SetLastError("%s", "the game file is too large");
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(kImagePrefix + length + kImageSuffix));
  // Only the middle of the block is written; the zero bytes on both sides have to come from the
  // allocation.
  if (length) std::memcpy(block + kImagePrefix, data, length);
  MemoryManager::RegisterRegion(block, kImagePrefix + length + kImageSuffix);
  if (imageLength) *imageLength = uint32_t(length);
  return block + kImagePrefix;
}

STARTUP_CODE uint8_t* Form_ImageFromFile(const char* path, uint32_t* imageLength) {
  // A folder opens as a file here, with a size that is no file's.
  if (path && Directory_Exists(path)) {
    SetLastError("The game file %s is a folder", path);
    return nullptr;
  }
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) {
    SetLastError("Cannot open the game file %s", path ? path : "(none)");
    return nullptr;
  }
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size >= 0 && size_t(size) > kImageMax) {
    std::fclose(f);
    std::snprintf(g_lastError, sizeof(g_lastError), "The game file %s is %lld bytes, more than the %llu this engine reads",
                  path, static_cast<long long>(size), static_cast<unsigned long long>(kImageMax));
    return nullptr;
  }
  // A size still at -1 means that seeking to the end or asking for the position failed.
  if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    SetLastError("Cannot read the game file %s", path);
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(kImagePrefix + size_t(size) + kImageSuffix));
  bool ok = std::fread(block + kImagePrefix, 1, size_t(size), f) == size_t(size);
  std::fclose(f);
  if (!ok) {
    MEM_FREE(block);
    SetLastError("Cannot read the game file %s", path);
    return nullptr;
  }
  // Registered only after a full read, so the failure path above has just the block to free.
  MemoryManager::RegisterRegion(block, kImagePrefix + size_t(size) + kImageSuffix);
  if (imageLength) *imageLength = uint32_t(size);
  return block + kImagePrefix;
}

// g_form is not touched, so for the pre-scanned image Form_Free has to come first or its pointers
// would lead into freed memory.
void Form_FreeImage(uint8_t* image) {
  if (!image) return;
  uint8_t* block = image - kImagePrefix;
  MemoryManager::UnregisterRegion(block);
  MEM_FREE(block);
}

// Points at the shared buffer, whose text the next error replaces; copy it if it has to last.
const char* Form_LastError() { return g_lastError; }

// Lets a loader elsewhere give its own reason; Chunk_Dispatch then keeps that text instead of its
// general one.
void Form_Refuse(const char* reason) { Refuse(reason); }

// Ends the use of the loaded game but leaves the image, the services and the registered loaders in
// place.
STARTUP_CODE void Form_Free() {
  Code_SetAssetData(nullptr, 0, nullptr, 0);
  Code_SetDebugInfo(nullptr, 0, nullptr, 0, nullptr, 0);
  // Freed and set to null before ClearState, which would otherwise carry the freed pointer over
  // into the new state.
  if (g_form.globals) MEM_FREE(g_form.globals);
  g_form.globals = nullptr;
  g_form.globalCount = 0;
  g_form.debugData = nullptr;
  ClearState();
  // ClearState restores the debug fields it saved, so they are cleared after it.
  g_form.debugData = nullptr;
  g_form.debugLength = 0;
  g_form.debugLines = g_form.debugScripts = g_form.debugInstances = nullptr;
  g_form.debugLinesLength = g_form.debugScriptsLength = g_form.debugInstancesLength = 0;
  g_form.debugInstanceCount = 0;
  Audio_SetEngine(false);
  g_lastError[0] = 0;
}
