// Writes asset files: the "FORM" container and the chunk layouts the engine
// reads. Tests make small game files with it, and the build makes the game's
// own asset file with it. Offsets inside chunks are file offsets; since most
// of them point forward, the writer works with labels that are resolved when
// the file is finished.
#pragma once
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace AssetWriter {

// A place in the file, known once the writer has passed it. 0 is "none".
typedef uint32_t Label;
constexpr Label kNone = 0;

class CWriter {
 public:
  CWriter();

  // Raw output at the current position.
  void U8(uint8_t v);
  void U16(uint16_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v);
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void Bytes(const void* data, size_t length);
  void Align(uint32_t n);
  uint32_t Offset() const { return static_cast<uint32_t>(bytes_.size()); }

  // Labels: NewLabel, then Place it where it belongs; Ref writes its file
  // offset (plus an addend) as a 32-bit word, or 0 for kNone.
  Label NewLabel();
  void Place(Label label);
  Label Here();
  void Ref(Label label, uint32_t addend = 0);

  // Strings are pooled and written into the STRG chunk; the reference is the
  // offset of the first character (the length word sits in front of it).
  Label String(const std::string& text);

  // A chunk: tag, length (filled at EndChunk), payload.
  void BeginChunk(const char* tag);
  void EndChunk();
  void EmptyChunk(const char* tag);

  // The resource-chunk frame: count and one entry offset per slot (kNone
  // leaves a slot empty). The caller then writes each entry and places it.
  std::vector<Label> EntryTable(size_t count, const std::vector<bool>* empty = nullptr);

  // The string table chunk with every pooled string (call once, late).
  void WriteSTRG();

  // Finishes the container and resolves every reference.
  std::vector<uint8_t> Finish();

  // Labels resolved in the last Finish.
  uint32_t OffsetOf(Label label) const;

 private:
  struct Fixup {
    uint32_t at;
    Label label;
    uint32_t addend;
  };
  std::vector<uint8_t> bytes_;
  std::vector<int64_t> places_;  // by label; -1 while unplaced
  std::vector<Fixup> fixups_;
  std::vector<std::pair<std::string, Label>> strings_;
  int64_t chunkStart_ = -1;
  bool stringsWritten_ = false;

 public:
  // Deferred patches that need final offsets (fix-up chains).
  struct Chain {
    bool keepTopBits;  // VARI keeps the operand's top 3 bits
    std::vector<std::pair<Label, uint32_t>> occurrences;
  };
  void AddChain(const Chain& chain) { chains_.push_back(chain); }

 private:
  std::vector<Chain> chains_;
  void PutU32(uint32_t at, uint32_t v);
  uint32_t GetU32(uint32_t at) const;
};

// The header chunk, word by word; the room order goes to the word that the
// format version selects.
struct SGen8 {
  uint8_t flags = 1;  // bit 0 clear: built for debugging
  uint8_t version = 14;
  std::string fileName = "game";
  std::string configName = "Default";
  uint32_t lastInstanceId = 100000;
  uint32_t lastTileId = 10000000;
  uint32_t gameId = 0;
  uint32_t kept[4] = {0, 0, 0, 0};  // words 6 to 9
  std::string gameName = "Game";
  uint32_t versionNumbers[4] = {1, 0, 0, 0};
  uint32_t windowWidth = 640, windowHeight = 480, windowFlags = 0;
  std::string displayName = "Game";
  uint64_t word26 = 0;
  uint64_t features = ~uint64_t(0);
  uint32_t steamAppId = 0;
  uint32_t word31 = 0;
  std::vector<uint32_t> roomOrder;
};
uint32_t Gen8_RoomOrderWord(uint32_t version);
void WriteGEN8(CWriter& w, const SGen8& header);

// One CODE entry: a name and its bytecode.
struct SCodeEntry {
  std::string name;
  std::vector<uint8_t> bytecode;
};
// Writes the CODE chunk; returns the label of each entry's first bytecode byte.
std::vector<Label> WriteCODE(CWriter& w, const std::vector<SCodeEntry>& entries);

// One VARI or FUNC record: a name and the occurrences (bytecode start label
// and byte offset of the instruction). The operand words are linked into the
// chain when the file is finished.
struct SFixupRecord {
  std::string name;
  std::vector<std::pair<Label, uint32_t>> occurrences;
};
void WriteVARI(CWriter& w, const std::vector<SFixupRecord>& records);
void WriteFUNC(CWriter& w, const std::vector<SFixupRecord>& records);

// Texture-page entries (TPAG) and texture pages (TXTR).
struct STPageEntry {
  int16_t x = 0, y = 0, width = 0, height = 0;
  int16_t xOffset = 0, yOffset = 0, cropWidth = 0, cropHeight = 0;
  int16_t originalWidth = 0, originalHeight = 0;
  int16_t page = 0;
};
void WriteTPAG(CWriter& w, const std::vector<STPageEntry>& entries);
// The same with labels made beforehand (sprites and backgrounds refer to the
// entries before the chunk is written); one label per entry.
void WriteTPAG(CWriter& w, const std::vector<STPageEntry>& entries, const std::vector<Label>& labels);
struct STexturePage {
  uint32_t flags = 0;
  std::vector<uint8_t> image;  // empty: no image
};
void WriteTXTR(CWriter& w, const std::vector<STexturePage>& pages);

// One action as the object and time-line loaders read it: the code index
// (bytecode and native games) and the code text (games stored as text).
struct SAction {
  int32_t codeIndex = -1;
  std::string codeText;  // empty: no text
};
// Writes an action list {count, offsets} followed by its records; the
// label of the list is returned (placed at the list).
Label WriteActionList(CWriter& w, const std::vector<SAction>& actions);

// OBJT: one object entry. Events are (type, subtype, actions).
struct SObjectEvent {
  uint32_t type = 0;
  uint32_t subtype = 0;
  std::vector<SAction> actions;
};
struct SObjectEntry {
  bool present = true;
  std::string name = "object";
  uint32_t spriteWord = 0xFFFFFFFFu;
  bool visible = true, solid = false, persistent = false;
  int32_t depth = 0;
  int32_t parent = -1;
  int32_t mask = -1;
  // Physics settings, written when the format version is above 5.
  bool physics = false, sensor = false;
  int32_t shape = 0, group = 0;
  float density = 0.5f, restitution = 0.1f, linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
  bool awake = true, kinematic = false;
  std::vector<std::pair<float, float>> points;
  uint32_t eventTypeCount = 12;
  std::vector<SObjectEvent> events;
};
void WriteOBJT(CWriter& w, const std::vector<SObjectEntry>& objects, uint32_t formatVersion);

// TMLN: timelines of (time, actions) moments.
struct STimeLineEntry {
  bool present = true;
  std::string name = "timeline";
  std::vector<std::pair<int32_t, std::vector<SAction>>> moments;
};
void WriteTMLN(CWriter& w, const std::vector<STimeLineEntry>& timelines);

// ROOM: room entries with their background, view, instance and tile records.
struct SRoomBackgroundRecord {
  uint32_t visible = 1, foreground = 0;
  int32_t index = -1;
  int32_t x = 0, y = 0;
  uint32_t htiled = 1, vtiled = 1;
  int32_t hspeed = 0, vspeed = 0;
  uint32_t stretch = 0;
};
struct SRoomViewRecord {
  uint32_t visible = 1;
  int32_t x = 0, y = 0, width = 640, height = 480;
  int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
  int32_t hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, object = -1;
};
struct SRoomInstanceRecord {
  int32_t x = 0, y = 0, object = 0, id = 100001, code = -1;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFFu;
  float rotation = 0;
  std::string creationText;  // text games: written as an offset in place of `code` when set
};
struct SRoomTileRecord {
  int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 16, height = 16, depth = 0, id = 10000001;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFFu;
};
struct SRoomEntry {
  bool present = true;
  std::string name = "room";
  std::string caption = "";
  int32_t width = 640, height = 480, speed = 30;
  uint32_t persistent = 0;
  uint32_t colour = 0xC0C0C0;
  uint32_t showColour = 1;
  int32_t creationCode = -1;      // code index (bytecode and native games)
  std::string creationText;       // text games: written as an offset when set
  uint32_t flags = 0;
  uint32_t physics = 0;
  float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
  std::vector<SRoomBackgroundRecord> backgrounds;
  std::vector<SRoomViewRecord> views;
  std::vector<SRoomInstanceRecord> instances;
  std::vector<SRoomTileRecord> tiles;
};
void WriteROOM(CWriter& w, const std::vector<SRoomEntry>& rooms);

// --- Sprites, backgrounds and fonts.

// TPAG as WriteTPAG writes it, answering the label of each entry so that the
// resource chunks can point at them.
std::vector<Label> WriteTPAGLabelled(CWriter& w, const std::vector<STPageEntry>& entries);

// SPRT: one sprite entry. Masks are width x height bytes (non-zero = solid)
// and are packed into rows of ceil(width / 8) bytes, most significant bit first.
// A special kind >= 0 writes the form with frame count -1, that kind and body.
struct SSpriteEntryRecord {
  bool present = true;
  std::string name = "sprite";
  int32_t width = 1, height = 1;
  int32_t left = 0, right = 0, bottom = 0, top = 0;
  bool transparent = true, smooth = false, preload = true;
  int32_t bboxMode = 0;
  bool precise = true;
  int32_t xOrigin = 0, yOrigin = 0;
  std::vector<Label> frames;  // kNone: a frame without an entry
  std::vector<std::vector<uint8_t>> masks;
  int32_t specialKind = -1;
  std::vector<uint8_t> specialBody;
  // Raw overrides for refusal tests: written in place of the computed words.
  int32_t frameCountOverride = INT32_MIN;
  int32_t maskCountOverride = INT32_MIN;
};
void WriteSPRT(CWriter& w, const std::vector<SSpriteEntryRecord>& sprites);

// BGND: one background entry.
struct SBackgroundEntryRecord {
  bool present = true;
  std::string name = "background";
  bool transparent = false, smooth = false, preload = true;
  Label entry = kNone;
};
void WriteBGND(CWriter& w, const std::vector<SBackgroundEntryRecord>& backgrounds);

// FONT: font entries with their glyphs, then the 256-entry code map.
struct SFontGlyphRecord {
  uint16_t character = 0;
  int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
};
struct SFontEntryRecord {
  bool present = true;
  std::string name = "font";
  std::string fontName = "Arial";
  int32_t size = 12;
  bool bold = false, italic = false;
  uint16_t first = 32;
  uint8_t charset = 0;
  uint8_t antialias = 0;  // stored as level + 1; 0 = not given
  int32_t last = 128;
  Label entry = kNone;
  float xscale = 1, yscale = 1;
  std::vector<SFontGlyphRecord> glyphs;
  int32_t glyphCountOverride = INT32_MIN;
};
// An empty code map writes the identity.
void WriteFONT(CWriter& w, const std::vector<SFontEntryRecord>& fonts, const std::vector<uint16_t>& codeMap = {});

// The extension chunk: packages of files of functions. Empty texts are
// written as offset 0; argument types are written as given (any count).
struct SExtensionFunction {
  std::string name;
  uint32_t index = 0;
  uint32_t convention = 0;  // 12 marks stdcall
  uint32_t resultType = 2;  // 1 string, 2 real
  std::string externalName;
  std::vector<uint32_t> argTypes;  // 1 string, 2 real
};
struct SExtensionFile {
  std::string name, finalName, initName;
  uint32_t kind = 1;  // 1 library, 2 script file, 4 other
  std::vector<SExtensionFunction> functions;
};
struct SExtensionPackage {
  bool present = true;
  std::string tag, name, third;
  std::vector<SExtensionFile> files;
};
void WriteEXTN(CWriter& w, const std::vector<SExtensionPackage>& packages);

// A resource chunk that holds a count of 0 (EXTN, AGRP, PATH, SHDR, TMLN).
void WriteEmptyList(CWriter& w, const char* tag);

// OPTN, newer layout (marker -1, layout version 2).
struct SOptions {
  uint32_t flags = 0x4 | 0x10;  // new audio engine, cursor shown
  uint32_t words3to14[12] = {};  // word 5 is the window colour
  std::vector<std::pair<std::string, std::string>> constants;
};
void WriteOPTN(CWriter& w, const SOptions& options);

// SOND: nine words per entry.
struct SSoundEntry {
  bool present = true;
  std::string name = "sound";
  int32_t kind = 101;
  std::string extension = ".wav";
  std::string fileName = "sound.wav";
  int32_t effects = 0;
  float volume = 1.0f;
  float pan = 0.0f;  // stored pitch
  int32_t group = 0;
  int32_t audoIndex = 0;
};
void WriteSOND(CWriter& w, const std::vector<SSoundEntry>& sounds);
// AUDO: each entry a length word and the file image.
void WriteAUDO(CWriter& w, const std::vector<std::vector<uint8_t>>& files);
// AGRP: the audio groups by name, group 0 first. An audio group file
// ("audiogroup<n>.dat") is a container of one AUDO chunk.
void WriteAGRP(CWriter& w, const std::vector<std::string>& names);

// SCPT: name and code index (native and bytecode games).
struct SScriptEntry {
  bool present = true;
  std::string name = "script";
  int32_t codeIndex = -1;
  std::string text;  // text games: written as an offset in place of the code index
};
void WriteSCPT(CWriter& w, const std::vector<SScriptEntry>& scripts);

// SHDR: shaders, each with its GLSL vertex and fragment sources and the names of its vertex inputs.
struct SShaderEntry {
  bool present = true;
  std::string name = "shader";
  uint32_t type = 1;
  std::string vertex, fragment;
  std::vector<std::string> attributes;
};
void WriteSHDR(CWriter& w, const std::vector<SShaderEntry>& shaders);

// Writes a file to disk; false on failure.
bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace AssetWriter
