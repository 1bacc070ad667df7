// The asset-file reader: the "FORM" container, the pre-scan of the header,
// code, string and variable chunks, and the dispatch of every chunk to its
// loader. The file image stays in writable memory for the whole game: the
// fix-ups and the texture-page entries are patched in place.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Runner/Runner_FormCheck.h"
#include "Code/Code_Compiled.h"

struct ScriptValue;

// A chunk loader: (payload, payload length, file base); false fails the load.
typedef bool (*ChunkLoader)(const uint8_t* payload, uint32_t length, uint8_t* base);
typedef void (*ChunkReset)();

// What the reader asks of other modules; each module installs its own part
// when it starts. A missing service skips its step with a log line.
struct SFormServices {
  void (*InitLCLFunctions)();
  int32_t (*VariableLookup)(const char* name);              // id, negative when unknown
  bool (*FunctionFind)(const char* name, int32_t* id);      // false when unknown
  int32_t (*TextureCreateFromPage)(const uint8_t* image, uint32_t length, int32_t zero, bool flag);
  void (*RoomLoadOrder)(const uint8_t* header, uint32_t version);
  GameDescriptor* descriptor;
};
void Form_SetServices(const SFormServices& services);
SFormServices& Form_Services();

// The table resets run before the dispatch, in this order.
enum EChunkReset {
  eReset_Sound,
  eReset_Sprite,
  eReset_Background,
  eReset_Path,
  eReset_Script,
  eReset_Font,
  eReset_TimeLine,
  eReset_Object,
  eReset_Room,
  eReset_Options,
  eReset_Count
};
void Chunk_SetReset(EChunkReset which, ChunkReset fn);

// Installs the loader of a resource tag. For SOND and AUDO, `loader` serves
// the audio engine and `legacy` the older sound layer; AGRP is read only with
// the audio engine. False for a tag the dispatch does not hand to a loader.
bool Chunk_SetLoader(const char* tag, ChunkLoader loader, ChunkLoader legacy = nullptr);
void Chunk_ClearLoaders();

// The audio-engine switch, set by the option chunk's reader; the sound module
// keeps it (Audio_EngineOn).
void Form_SetAudioEngine(bool on);

// Header values and tables kept by the two passes.
struct SFormState {
  uint8_t* base;
  uint32_t length;
  bool checked;  // the pre-scan found this image sound
  bool functionsPatched;  // FUNC fix-ups done: a second dispatch must not walk them again

  const uint8_t* header;
  uint32_t headerLength;
  uint8_t headerFlags;  // byte 0 of word 0; bit 0 clear: debug build
  uint32_t version;
  int32_t generation;  // 800, or 700 after GEN7 or GENL
  char* configName;    // owned copies
  char* gameName;
  const char* fileName;     // inside the file
  const char* displayName;  // inside the file; null before version 10
  uint32_t gameId;
  uint32_t kept[4];  // words 6 to 9
  uint32_t lastInstanceId;
  uint32_t lastTileId;
  uint32_t windowWidth, windowHeight, windowFlags;
  uint64_t word26;
  uint64_t features;
  int32_t steamAppId;
  uint32_t word31;
  bool steamEnabled;
  uint32_t roomOrderCount;
  const uint8_t* roomOrder;  // roomOrderCount little-endian words

  bool hasShaders;  // a shader chunk with entries
  bool hasBytecode;
  uint32_t codeCount;
  const uint8_t* codeTable;
  uint32_t stringCount;
  const uint8_t* stringTable;
  const uint8_t* vari;
  uint32_t variWords;
  const uint8_t* tpag;
  uint32_t tpagLength;
  int32_t* textureIds;
  uint32_t textureCount;

  ScriptValue* globals;  // the compiled code's global values
  int32_t globalCount;

  const uint8_t* debugData;
  uint32_t debugLength;
  const uint8_t* debugLines;    // DBGI from payload word 1
  uint32_t debugLinesLength;
  const uint8_t* debugScripts;  // SCPT from payload word 1
  uint32_t debugScriptsLength;
  const uint8_t* debugInstances;  // INST records
  uint32_t debugInstanceCount;
  uint32_t debugInstancesLength;
};
const SFormState& Form_State();

// The two passes.
bool Chunk_PreScan(uint8_t* data, uint32_t length);
bool Chunk_Dispatch(uint8_t* data, uint32_t length);
bool LoadGameData();

// The chunk readers of the reader itself.
void Header_LoadChunk(const uint8_t* header, uint32_t length);
bool TXTR_Load(const uint8_t* payload, uint32_t length);
bool VARI_Load(const uint8_t* payload, uint32_t length, uint8_t* base);
bool FUNC_Load(const uint8_t* payload, uint32_t length, uint8_t* base);
bool DebugInfo_Load(const uint8_t* data, uint32_t length);

// Reads of the kept file for later loaders: a string at a file offset
// (null when the offset is 0 or names no string), and a record of `size`
// bytes at a file offset (null when it does not fit in the file).
const char* Form_String(uint32_t offset);
uint8_t* Form_Record(uint32_t offset, uint32_t size);
// Entry i of the string table, or null.
const char* Form_StringByIndex(uint32_t index);
// Code entry i: its name, bytecode and length; false when there is none.
bool Form_CodeEntry(uint32_t index, const char** name, const uint8_t** bytecode, uint32_t* length);

// File images: a tracked block in writable memory whose first 16 bytes are
// zero, registered with the allocator. Both return the image, or null with
// the reason in Form_LastError.
uint8_t* Form_ImageFromMemory(const void* data, size_t length, uint32_t* imageLength);
uint8_t* Form_ImageFromFile(const char* path, uint32_t* imageLength);
void Form_FreeImage(uint8_t* image);
const char* Form_LastError();
// A chunk loader's own reason for refusing the file ("The game file is damaged: <reason>").
void Form_Refuse(const char* reason);

// Drops everything kept (the image is the caller's).
void Form_Free();
