/*
 * Builds a game asset file in memory as a FORM container of tagged chunks, little-endian
 * throughout, and can save the bytes to disk. The chunk writers append to the one buffer of a
 * CWriter; an offset that is not known yet goes out as a zero word and is remembered against a
 * label. The label gets its offset when the writing reaches its place, and Finish patches the
 * remembered words, links the occurrence chains and sets the container length. Texts are pooled
 * while chunks are written, so a new text must be asked for before the string table goes out;
 * Finish writes that table if nobody has.
 */
#include "Tools/AssetWriter/AssetWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace AssetWriter {

namespace {
// Stops the program, because a wrong order of calls would otherwise give a file whose offsets or
// lengths are wrong. Callers need no error path after it, as it never returns.
[[noreturn]] void Misuse(const char* what) {
  std::fprintf(stderr, "AssetWriter: %s\n", what);
  std::abort();
}

// A resource list: the entry table (a zero offset for an absent entry), then
// each present entry, aligned to 4 where the format asks, written by `body`.
template <class T, class Body>
void WriteEntries(CWriter& w, const std::vector<T>& items, bool alignEach, Body body) {
  // Present, absent, present gives the count 3, then an offset, a zero and an offset.
  std::vector<bool> empty;
  for (const T& e : items) empty.push_back(!e.present);
  std::vector<Label> table = w.EntryTable(items.size(), &empty);
  for (size_t i = 0; i < items.size(); ++i) {
    // An absent entry has the label kNone, which Place rejects, so it must be skipped before that
    // call.
    if (!items[i].present) continue;
    // Padding goes in before the label is placed, so the offset leads to the entry and not to the
    // padding.
    if (alignEach) w.Align(4);
    w.Place(table[i]);
    body(items[i]);
  }
}
}  // namespace

// Index 0 of places_ is taken by a filler that is never placed, so the first label NewLabel hands
// out is 1.
CWriter::CWriter() : places_(1, -1) {
  Bytes("FORM", 4);
  U32(0);  // container length, filled by Finish
}

void CWriter::U8(uint8_t v) { bytes_.push_back(v); }

void CWriter::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

// Shifts the value out lowest byte first, so the file is the same whatever the byte order of the
// host.
void CWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
}

void CWriter::F32(float v) {
  // The bit pattern is copied, not the value converted: 1.0f goes out as 0x3F800000.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  U32(bits);
}

void CWriter::Bytes(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + length);
}

// Pads with zeros to a multiple of n counted from the start of the file, not of the chunk. At size
// 10 with n = 4 two bytes are added; n = 0 adds none.
void CWriter::Align(uint32_t n) {
  while (n && bytes_.size() % n) U8(0);
}

// Overwrites four bytes that must already have been written; the buffer does not grow here.
void CWriter::PutU32(uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t CWriter::GetU32(uint32_t at) const {
  // Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
  // would not fit a signed int.
  return uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8 | uint32_t(bytes_[at + 2]) << 16 |
         uint32_t(bytes_[at + 3]) << 24;
}

Label CWriter::NewLabel() {
  // The -1 marks a label without a place; Finish aborts if a fixup still points at one.
  places_.push_back(-1);
  return static_cast<Label>(places_.size() - 1);
}

void CWriter::Place(Label label) {
  if (label == kNone || label >= places_.size()) Misuse("placing an unknown label");
  // Placing a label again moves it, and earlier references follow, because they are resolved only
  // in Finish.
  places_[label] = Offset();
}

Label CWriter::Here() {
  Label l = NewLabel();
  Place(l);
  return l;
}

// The offset is recorded before the zero word is appended, so the fixup names that word itself.
// For kNone no fixup is kept and the word stays zero, whatever the addend.
void CWriter::Ref(Label label, uint32_t addend) {
  if (label != kNone) fixups_.push_back(Fixup{Offset(), label, addend});
  U32(0);
}

// The label leads to the first character, not to the length word before it. Equal texts share one
// label. The place is set by WriteSTRG, so a text first asked for after that is never placed, and
// a reference to it aborts in Finish.
Label CWriter::String(const std::string& text) {
  for (const auto& s : strings_)
    if (s.first == text) return s.second;
  Label l = NewLabel();
  strings_.emplace_back(text, l);
  return l;
}

void CWriter::BeginChunk(const char* tag) {
  if (chunkStart_ >= 0) Misuse("chunk inside a chunk");
  if (std::strlen(tag) != 4) Misuse("chunk tags have four letters");
  Bytes(tag, 4);
  // chunkStart_ holds the offset of the length word, just past the tag; a value of 0 or more means
  // a chunk is open.
  chunkStart_ = Offset();
  U32(0);
}

void CWriter::EndChunk() {
  if (chunkStart_ < 0) Misuse("no chunk to end");
  uint32_t at = static_cast<uint32_t>(chunkStart_);
  // The length leaves out its own word: with the word at 100 and the end at 116, 12 is stored.
  PutU32(at, Offset() - at - 4);
  chunkStart_ = -1;
}

void CWriter::EmptyChunk(const char* tag) {
  BeginChunk(tag);
  EndChunk();
}

// Writes the count and one offset word per entry. The caller must place each label returned other
// than kNone. Where `empty` is missing or shorter than count, the entries count as present.
std::vector<Label> CWriter::EntryTable(size_t count, const std::vector<bool>* empty) {
  std::vector<Label> labels;
  U32(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    bool none = empty && i < empty->size() && (*empty)[i];
    labels.push_back(none ? kNone : NewLabel());
    Ref(labels.back());
  }
  return labels;
}

void CWriter::WriteSTRG() {
  if (stringsWritten_) Misuse("the string table is written once");
  stringsWritten_ = true;
  BeginChunk("STRG");
  // The table leads to the length words, while the labels from String lead to the characters four
  // bytes on. For "abc" with its length word at 200, the text starts at 204, the zero byte is at
  // 207 and the next length word is at 208.
  std::vector<Label> lengthWords = EntryTable(strings_.size());
  for (size_t i = 0; i < strings_.size(); ++i) {
    Align(4);
    Place(lengthWords[i]);
    U32(static_cast<uint32_t>(strings_[i].first.size()));
    Place(strings_[i].second);
    Bytes(strings_[i].first.data(), strings_[i].first.size());
    U8(0);
  }
  Align(4);
  EndChunk();
}

std::vector<uint8_t> CWriter::Finish() {
  if (chunkStart_ >= 0) Misuse("unfinished chunk");
  // This comes before the fixups are resolved, because it places the string labels and adds the
  // table's own fixups.
  if (!strings_.empty() && !stringsWritten_) WriteSTRG();
  for (const Fixup& f : fixups_) {
    if (places_[f.label] < 0) Misuse("reference to a label never placed");
    PutU32(f.at, static_cast<uint32_t>(places_[f.label]) + f.addend);
  }
  // Link each chain: every operand holds the distance to the next occurrence.
  for (const Chain& c : chains_) {
    for (size_t i = 0; i < c.occurrences.size(); ++i) {
      // An occurrence is a label plus a byte offset; the operand that gets patched is the word
      // four bytes after it.
      uint32_t at = OffsetOf(c.occurrences[i].first) + c.occurrences[i].second;
      uint32_t next = i + 1 < c.occurrences.size()
                          ? OffsetOf(c.occurrences[i + 1].first) + c.occurrences[i + 1].second
                          : at;
      // Occurrences at 100, 140 and 200 get the distances 40, 60 and 0, the last one being its own
      // next. The list should be in file order, as a step backwards wraps round as unsigned.
      uint32_t distance = next - at;
      uint32_t operand = GetU32(at + 4);
      // With keepTopBits the operand's upper three bits survive: 0xA0000000 with distance 40
      // becomes 0xA0000028. Otherwise the whole operand is replaced.
      PutU32(at + 4, c.keepTopBits ? (operand & 0xE0000000u) | (distance & 0x1FFFFFFFu) : distance);
    }
  }
  // The FORM tag and the length word are not counted: a file of 1,000 bytes stores 992.
  PutU32(4, Offset() - 8);
  return bytes_;
}

uint32_t CWriter::OffsetOf(Label label) const {
  // With kNone as its label, a chain occurrence is simply an offset from the start of the file.
  if (label == kNone) return 0;
  if (label >= places_.size() || places_[label] < 0) Misuse("label never placed");
  return static_cast<uint32_t>(places_[label]);
}

// The index of the word that holds the room count, which is also the number of header words before
// it. WriteGEN8 sizes its header by this, so a change here also changes which fields are written.
uint32_t Gen8_RoomOrderWord(uint32_t version) {
  if (version <= 7) return 9;
  if (version <= 9) return 25;
  if (version == 10) return 26;
  if (version == 11) return 28;
  if (version == 12) return 30;
  if (version == 13) return 31;
  return 32;
}

void WriteGEN8(CWriter& w, const SGen8& h) {
  w.BeginChunk("GEN8");
  std::vector<uint32_t> words(Gen8_RoomOrderWord(h.version), 0);
  std::vector<std::pair<size_t, Label>> strings;
  auto word = [&](size_t i, uint32_t v) {
    // Words past the header's end for this version are dropped, so one list of fields serves all
    // versions. At version 7 the header has 9 words, so kept[3], at index 9, is left out.
    if (i < words.size()) words[i] = v;
  };
  auto str = [&](size_t i, const std::string& s) {
    // Only the index and label are kept for now: Ref must run when the word itself is written, or
    // the fixup would name the wrong offset. A text that is dropped does not enter the string pool
    // either.
    if (i < words.size()) strings.emplace_back(i, w.String(s));
  };
  // Version 16 with flags 1 gives 0x1001.
  word(0, uint32_t(h.flags) | uint32_t(h.version) << 8);
  str(1, h.fileName);
  str(2, h.configName);
  word(3, h.lastInstanceId);
  word(4, h.lastTileId);
  word(5, h.gameId);
  for (int i = 0; i < 4; ++i) word(6 + i, h.kept[i]);
  str(10, h.gameName);
  for (int i = 0; i < 4; ++i) word(11 + i, h.versionNumbers[i]);
  word(15, h.windowWidth);
  word(16, h.windowHeight);
  word(17, h.windowFlags);
  // Words 18 to 24 are set by nothing here and go out as zeros in versions whose header reaches
  // them.
  if (h.version > 9) str(25, h.displayName);
  // A 64-bit value takes two words, the low half first.
  word(26, static_cast<uint32_t>(h.word26));
  word(27, static_cast<uint32_t>(h.word26 >> 32));
  word(28, static_cast<uint32_t>(h.features));
  word(29, static_cast<uint32_t>(h.features >> 32));
  word(30, h.steamAppId);
  word(31, h.word31);
  for (size_t i = 0; i < words.size(); ++i) {
    // A word with a string becomes a reference; the others go out as plain values.
    Label s = kNone;
    for (const auto& p : strings)
      if (p.first == i) s = p.second;
    if (s != kNone)
      w.Ref(s);
    else
      w.U32(words[i]);
  }
  w.U32(static_cast<uint32_t>(h.roomOrder.size()));
  for (uint32_t r : h.roomOrder) w.U32(r);
  w.EndChunk();
}

// Returns a label for the first bytecode byte of each entry, which with a byte offset can name an
// occurrence in a VARI or FUNC record. The table's offsets lead to the name word instead.
std::vector<Label> WriteCODE(CWriter& w, const std::vector<SCodeEntry>& entries) {
  std::vector<Label> starts;
  w.BeginChunk("CODE");
  std::vector<Label> table = w.EntryTable(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    w.Align(4);
    w.Place(table[i]);
    w.Ref(w.String(entries[i].name));
    // The size is that of the bytecode alone, without the padding before the next entry.
    w.U32(static_cast<uint32_t>(entries[i].bytecode.size()));
    starts.push_back(w.Here());
    w.Bytes(entries[i].bytecode.data(), entries[i].bytecode.size());
  }
  // Padding before EndChunk counts in the chunk's length and leaves the next chunk aligned.
  w.Align(4);
  w.EndChunk();
  return starts;
}

namespace {
// Writes three words a record, with no count or offset table in front: the name, the number of
// occurrences and the offset of the first one, or zero if there is none.
void WriteFixups(CWriter& w, const char* tag, const std::vector<SFixupRecord>& records, bool keepTop) {
  w.BeginChunk(tag);
  for (const SFixupRecord& r : records) {
    w.Ref(w.String(r.name));
    w.U32(static_cast<uint32_t>(r.occurrences.size()));
    if (r.occurrences.empty())
      w.U32(0);
    else
      w.Ref(r.occurrences[0].first, r.occurrences[0].second);
    // The operands lie in other bytes whose labels may not be placed yet, so the linking waits for
    // Finish.
    w.AddChain(CWriter::Chain{keepTop, r.occurrences});
  }
  w.EndChunk();
}
}  // namespace

// A VARI operand keeps its upper three bits beside the distance; a FUNC operand is all distance.
void WriteVARI(CWriter& w, const std::vector<SFixupRecord>& records) { WriteFixups(w, "VARI", records, true); }
void WriteFUNC(CWriter& w, const std::vector<SFixupRecord>& records) { WriteFixups(w, "FUNC", records, false); }

// For callers that need no references to the page entries, as the labels are thrown away.
void WriteTPAG(CWriter& w, const std::vector<STPageEntry>& entries) { WriteTPAGLabelled(w, entries); }

// The caller makes the labels, so chunks written before this one can already refer to page
// entries.
void WriteTPAG(CWriter& w, const std::vector<STPageEntry>& entries, const std::vector<Label>& table) {
  if (table.size() != entries.size()) Misuse("one label per page entry");
  w.BeginChunk("TPAG");
  w.U32(static_cast<uint32_t>(entries.size()));
  for (Label l : table) w.Ref(l);
  for (size_t i = 0; i < entries.size(); ++i) {
    const STPageEntry& e = entries[i];
    w.Place(table[i]);
    // Eleven 16-bit values make 22 bytes an entry, so entries are not padded apart and only the
    // chunk's end is aligned.
    for (int16_t v : {e.x, e.y, e.width, e.height, e.xOffset, e.yOffset, e.cropWidth, e.cropHeight,
                      e.originalWidth, e.originalHeight, e.page})
      w.I16(v);
  }
  w.Align(4);
  w.EndChunk();
}

void WriteTXTR(CWriter& w, const std::vector<STexturePage>& pages) {
  w.BeginChunk("TXTR");
  std::vector<Label> table = w.EntryTable(pages.size());
  std::vector<Label> images;
  for (size_t i = 0; i < pages.size(); ++i) {
    w.Place(table[i]);
    w.U32(pages[i].flags);
    // A page without image data keeps a zero offset and is passed over in the second loop. The
    // images follow after all the page records.
    images.push_back(pages[i].image.empty() ? kNone : w.NewLabel());
    w.Ref(images.back());
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    if (images[i] == kNone) continue;
    w.Align(4);
    w.Place(images[i]);
    w.Bytes(pages[i].image.data(), pages[i].image.size());
  }
  w.Align(4);
  w.EndChunk();
}

// Places a label at the count word and returns it. Callers that already have a label for this spot
// can ignore the result.
Label WriteActionList(CWriter& w, const std::vector<SAction>& actions) {
  Label list = w.Here();
  std::vector<Label> table = w.EntryTable(actions.size());
  for (size_t i = 0; i < actions.size(); ++i) {
    w.Place(table[i]);
    // An action is 16 words, of which only word 8 (the code index) and word 15 (the source text,
    // if there is one) can be other than zero.
    for (int word = 0; word < 16; ++word) {
      if (word == 8)
        w.I32(actions[i].codeIndex);
      else if (word == 15 && !actions[i].codeText.empty())
        w.Ref(w.String(actions[i].codeText));
      else
        w.U32(0);
    }
  }
  return list;
}

void WriteOBJT(CWriter& w, const std::vector<SObjectEntry>& objects, uint32_t version) {
  w.BeginChunk("OBJT");
  WriteEntries(w, objects, false, [&](const SObjectEntry& o) {
    w.Ref(w.String(o.name));
    w.U32(o.spriteWord);
    w.U32(o.visible);
    w.U32(o.solid);
    w.I32(o.depth);
    w.U32(o.persistent);
    w.I32(o.parent);
    w.I32(o.mask);
    if (version > 5) {
      w.U32(o.physics);
      w.U32(o.sensor);
      w.I32(o.shape);
      w.F32(o.density);
      w.F32(o.restitution);
      w.I32(o.group);
      w.F32(o.linearDamping);
      w.F32(o.angularDamping);
      // The point count stands before the three words added from version 9 on, but the points
      // themselves come after them.
      w.U32(static_cast<uint32_t>(o.points.size()));
      if (version >= 9) {
        w.F32(o.friction);
        w.U32(o.awake);
        w.U32(o.kinematic);
      }
      for (const auto& p : o.points) {
        w.F32(p.first);
        w.F32(p.second);
      }
    }
    // Event lists by type: a list label for every type that has events.
    std::vector<Label> lists(o.eventTypeCount, kNone);
    // One label per type, however many events share it. Events whose type is not below
    // eventTypeCount are left out of the file.
    for (const SObjectEvent& e : o.events)
      if (e.type < o.eventTypeCount && lists[e.type] == kNone) lists[e.type] = w.NewLabel();
    w.U32(o.eventTypeCount);
    for (Label l : lists) w.Ref(l);
    for (uint32_t t = 0; t < o.eventTypeCount; ++t) {
      // A type without events has a zero offset in the table above and no list.
      if (lists[t] == kNone) continue;
      // Events of one type keep the order they have in o.events.
      std::vector<const SObjectEvent*> ofType;
      for (const SObjectEvent& e : o.events)
        if (e.type == t) ofType.push_back(&e);
      w.Place(lists[t]);
      std::vector<Label> entries = w.EntryTable(ofType.size());
      for (size_t k = 0; k < ofType.size(); ++k) {
        w.Place(entries[k]);
        // The entry's offset leads to this subtype word, with the action list directly behind it.
        w.U32(ofType[k]->subtype);
        // The entry goes on as an action list: count, then offsets.
        WriteActionList(w, ofType[k]->actions);
      }
    }
  });
  w.EndChunk();
}

void WriteTMLN(CWriter& w, const std::vector<STimeLineEntry>& timelines) {
  w.BeginChunk("TMLN");
  WriteEntries(w, timelines, false, [&](const STimeLineEntry& t) {
    w.Ref(w.String(t.name));
    // Not an EntryTable, as each offset is paired with the moment's number. The action lists
    // follow once all the pairs are out.
    w.U32(static_cast<uint32_t>(t.moments.size()));
    std::vector<Label> events;
    for (const auto& m : t.moments) {
      w.I32(m.first);
      events.push_back(w.NewLabel());
      w.Ref(events.back());
    }
    for (size_t m = 0; m < t.moments.size(); ++m) {
      w.Place(events[m]);
      WriteActionList(w, t.moments[m].second);
    }
  });
  w.EndChunk();
}

namespace {
// An empty text becomes a zero word and does not enter the string pool, unlike a direct Ref of
// String.
void TextRef(CWriter& w, const std::string& text) {
  if (text.empty()) {
    w.U32(0);
  } else {
    w.Ref(w.String(text));
  }
}
}  // namespace

void WriteEXTN(CWriter& w, const std::vector<SExtensionPackage>& packages) {
  w.BeginChunk("EXTN");
  WriteEntries(w, packages, false, [&](const SExtensionPackage& p) {
    TextRef(w, p.tag);
    TextRef(w, p.name);
    TextRef(w, p.third);
    // The tables nest: each file record is followed by its own function table and functions before
    // the next file is placed.
    std::vector<Label> files = w.EntryTable(p.files.size());
    for (size_t f = 0; f < p.files.size(); ++f) {
      const SExtensionFile& file = p.files[f];
      w.Place(files[f]);
      TextRef(w, file.name);
      TextRef(w, file.finalName);
      TextRef(w, file.initName);
      w.U32(file.kind);
      std::vector<Label> functions = w.EntryTable(file.functions.size());
      for (size_t k = 0; k < file.functions.size(); ++k) {
        const SExtensionFunction& fn = file.functions[k];
        w.Place(functions[k]);
        TextRef(w, fn.name);
        w.U32(fn.index);
        w.U32(fn.convention);
        w.U32(fn.resultType);
        TextRef(w, fn.externalName);
        w.U32(static_cast<uint32_t>(fn.argTypes.size()));
        for (uint32_t t : fn.argTypes) w.U32(t);
      }
    }
  });
  w.EndChunk();
}

void WriteROOM(CWriter& w, const std::vector<SRoomEntry>& rooms) {
  w.BeginChunk("ROOM");
  WriteEntries(w, rooms, false, [&](const SRoomEntry& r) {
    w.Ref(w.String(r.name));
    w.Ref(w.String(r.caption));
    w.I32(r.width);
    w.I32(r.height);
    w.I32(r.speed);
    w.U32(r.persistent);
    w.U32(r.colour);
    w.U32(r.showColour);
    // The same word holds either the offset of the creation text or, without a text, the code
    // index.
    if (!r.creationText.empty())
      w.Ref(w.String(r.creationText));
    else
      w.I32(r.creationCode);
    w.U32(r.flags);
    // The four offsets go out in the header before their lists exist. Their order is backgrounds,
    // views, instances, tiles, and each Place below must use the matching index.
    Label lists[4] = {w.NewLabel(), w.NewLabel(), w.NewLabel(), w.NewLabel()};
    for (Label l : lists) w.Ref(l);
    w.U32(r.physics);
    // Only the number of passes matters here: four zero words.
    for (int k = 15; k <= 18; ++k) w.U32(0);
    w.F32(r.gravityX);
    w.F32(r.gravityY);
    w.F32(r.pixelsToMetres);

    w.Place(lists[0]);
    std::vector<Label> t = w.EntryTable(r.backgrounds.size());
    for (size_t k = 0; k < r.backgrounds.size(); ++k) {
      const SRoomBackgroundRecord& b = r.backgrounds[k];
      w.Place(t[k]);
      w.U32(b.visible);
      w.U32(b.foreground);
      w.I32(b.index);
      w.I32(b.x);
      w.I32(b.y);
      w.U32(b.htiled);
      w.U32(b.vtiled);
      w.I32(b.hspeed);
      w.I32(b.vspeed);
      w.U32(b.stretch);
    }
    w.Place(lists[1]);
    // The label vector is reused from list to list, which is fine because the previous list's
    // entries have all been placed by now.
    t = w.EntryTable(r.views.size());
    for (size_t k = 0; k < r.views.size(); ++k) {
      const SRoomViewRecord& v = r.views[k];
      w.Place(t[k]);
      w.U32(v.visible);
      w.I32(v.x);
      w.I32(v.y);
      w.I32(v.width);
      w.I32(v.height);
      for (int32_t x : {v.portX, v.portY, v.portWidth, v.portHeight, v.hborder, v.vborder, v.hspeed, v.vspeed,
                        v.object})
        w.I32(x);
    }
    w.Place(lists[2]);
    t = w.EntryTable(r.instances.size());
    for (size_t k = 0; k < r.instances.size(); ++k) {
      const SRoomInstanceRecord& n = r.instances[k];
      w.Place(t[k]);
      for (int32_t x : {n.x, n.y, n.object, n.id}) w.I32(x);
      // As with the room itself, a creation text takes the place of the code index.
      if (!n.creationText.empty())
        w.Ref(w.String(n.creationText));
      else
        w.I32(n.code);
      w.F32(n.xscale);
      w.F32(n.yscale);
      w.U32(n.colour);
      w.F32(n.rotation);
    }
    w.Place(lists[3]);
    t = w.EntryTable(r.tiles.size());
    for (size_t k = 0; k < r.tiles.size(); ++k) {
      const SRoomTileRecord& n = r.tiles[k];
      w.Place(t[k]);
      for (int32_t x : {n.x, n.y, n.background, n.left, n.top, n.width, n.height, n.depth, n.id}) w.I32(x);
      w.F32(n.xscale);
      w.F32(n.yscale);
      w.U32(n.colour);
    }
  });
  w.EndChunk();
}

bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the test so that the file is closed even after a short write, and
  // because buffered bytes may fail to reach the disk only then. A failed save can leave a partial
  // file behind.
  return std::fclose(f) == 0 && ok;
}

// The body is a zero count of four bytes, where EmptyChunk leaves no body at all.
void WriteEmptyList(CWriter& w, const char* tag) {
  w.BeginChunk(tag);
  w.U32(0);
  w.EndChunk();
}

void WriteOPTN(CWriter& w, const SOptions& o) {
  w.BeginChunk("OPTN");
  w.I32(-1);
  w.U32(2);
  w.U32(o.flags);
  for (uint32_t v : o.words3to14) w.U32(v);
  // Constants are pairs of text offsets straight after their count, with no offset table.
  w.U32(static_cast<uint32_t>(o.constants.size()));
  for (const auto& c : o.constants) {
    w.Ref(w.String(c.first));
    w.Ref(w.String(c.second));
  }
  w.EndChunk();
}

void WriteSOND(CWriter& w, const std::vector<SSoundEntry>& sounds) {
  w.BeginChunk("SOND");
  WriteEntries(w, sounds, false, [&](const SSoundEntry& e) {
    w.Ref(w.String(e.name));
    w.I32(e.kind);
    w.Ref(w.String(e.extension));
    w.Ref(w.String(e.fileName));
    w.I32(e.effects);
    w.F32(e.volume);
    w.F32(e.pan);
    w.I32(e.group);
    w.I32(e.audoIndex);
  });
  w.EndChunk();
}

void WriteAUDO(CWriter& w, const std::vector<std::vector<uint8_t>>& files) {
  w.BeginChunk("AUDO");
  std::vector<Label> table = w.EntryTable(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    // The offset leads to the length word, and the data follows it. Nothing is padded, so a length
    // word can start at any offset.
    w.Place(table[i]);
    w.U32(static_cast<uint32_t>(files[i].size()));
    w.Bytes(files[i].data(), files[i].size());
  }
  w.EndChunk();
}

void WriteAGRP(CWriter& w, const std::vector<std::string>& names) {
  w.BeginChunk("AGRP");
  std::vector<Label> table = w.EntryTable(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    w.Place(table[i]);
    w.Ref(w.String(names[i]));
  }
  w.EndChunk();
}

void WriteSCPT(CWriter& w, const std::vector<SScriptEntry>& scripts) {
  w.BeginChunk("SCPT");
  WriteEntries(w, scripts, false, [&](const SScriptEntry& e) {
    w.Ref(w.String(e.name));
    // A script with source text stores the text's offset where the code index would be.
    if (e.text.empty())
      w.I32(e.codeIndex);
    else
      w.Ref(w.String(e.text));
  });
  w.EndChunk();
}

void WriteSHDR(CWriter& w, const std::vector<SShaderEntry>& shaders) {
  w.BeginChunk("SHDR");
  WriteEntries(w, shaders, false, [&](const SShaderEntry& e) {
    w.Ref(w.String(e.name));
    w.U32(e.type);
    // Source pairs 0 to 3: the GLSL pair is the third.
    for (int32_t k = 0; k < 8; ++k) TextRef(w, k == 4 ? e.vertex : k == 5 ? e.fragment : std::string());
    // Attribute names follow their count as plain text offsets, without a table.
    w.U32(static_cast<uint32_t>(e.attributes.size()));
    for (const std::string& a : e.attributes) w.Ref(w.String(a));
  });
  w.EndChunk();
}

// --- Sprites, backgrounds and fonts.

std::vector<Label> WriteTPAGLabelled(CWriter& w, const std::vector<STPageEntry>& entries) {
  // Makes fresh labels that WriteTPAG places, so the result can be used for sprite frames,
  // backgrounds and fonts. If their chunks come before this one, use the overload that takes the
  // labels.
  std::vector<Label> table;
  for (size_t i = 0; i < entries.size(); ++i) table.push_back(w.NewLabel());
  WriteTPAG(w, entries, table);
  return table;
}

void WriteSPRT(CWriter& w, const std::vector<SSpriteEntryRecord>& sprites) {
  w.BeginChunk("SPRT");
  WriteEntries(w, sprites, true, [&](const SSpriteEntryRecord& s) {
    w.Ref(w.String(s.name));
    for (int32_t v : {s.width, s.height, s.left, s.right, s.bottom, s.top}) w.I32(v);
    for (bool b : {s.transparent, s.smooth, s.preload}) w.U32(b ? 1 : 0);
    w.I32(s.bboxMode);
    w.U32(s.precise ? 1 : 0);
    w.I32(s.xOrigin);
    w.I32(s.yOrigin);
    // A special sprite has -1 where the frame count would be, then its kind between two zero words
    // and its raw body. The return leaves only this entry, without frames or masks.
    if (s.specialKind >= 0) {
      w.I32(-1);
      w.U32(0);
      w.I32(s.specialKind);
      w.U32(0);
      w.Bytes(s.specialBody.data(), s.specialBody.size());
      return;
    }
    // INT32_MIN means no override. An override changes only the number written; the frames and
    // masks that follow are still those in the vectors.
    w.I32(s.frameCountOverride != INT32_MIN ? s.frameCountOverride : static_cast<int32_t>(s.frames.size()));
    for (Label f : s.frames) w.Ref(f);
    w.I32(s.maskCountOverride != INT32_MIN ? s.maskCountOverride : static_cast<int32_t>(s.masks.size()));
    // One bit a pixel, rounded up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes a
    // row.
    size_t rowBytes = (static_cast<size_t>(s.width) + 7) / 8;
    for (const std::vector<uint8_t>& m : s.masks) {
      for (int32_t y = 0; y < s.height; ++y) {
        std::vector<uint8_t> row(rowBytes, 0);
        for (int32_t x = 0; x < s.width; ++x) {
          size_t at = static_cast<size_t>(y) * s.width + x;
          // The source mask has one byte a pixel, and the leftmost pixel goes to the highest bit:
          // x = 10 sets 0x20 in byte 1. Pixels past the end of a short mask count as clear.
          if (at < m.size() && m[at]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        w.Bytes(row.data(), row.size());
      }
    }
  });
  // Masks and special bodies can have any length, so the last entry may end off a multiple of 4.
  w.Align(4);
  w.EndChunk();
}

void WriteBGND(CWriter& w, const std::vector<SBackgroundEntryRecord>& backgrounds) {
  w.BeginChunk("BGND");
  WriteEntries(w, backgrounds, false, [&](const SBackgroundEntryRecord& b) {
    w.Ref(w.String(b.name));
    for (bool f : {b.transparent, b.smooth, b.preload}) w.U32(f ? 1 : 0);
    // A background has a single page entry; kNone writes a zero offset.
    w.Ref(b.entry);
  });
  w.EndChunk();
}

void WriteFONT(CWriter& w, const std::vector<SFontEntryRecord>& fonts, const std::vector<uint16_t>& codeMap) {
  w.BeginChunk("FONT");
  WriteEntries(w, fonts, true, [&](const SFontEntryRecord& f) {
    w.Ref(w.String(f.name));
    w.Ref(w.String(f.fontName));
    w.I32(f.size);
    w.U32(f.bold ? 1 : 0);
    w.U32(f.italic ? 1 : 0);
    // Three fields share a word: first 32, charset 1 and antialias 2 give 0x02010020.
    w.U32(uint32_t(f.first) | uint32_t(f.charset) << 16 | uint32_t(f.antialias) << 24);
    w.I32(f.last);
    w.Ref(f.entry);
    w.F32(f.xscale);
    w.F32(f.yscale);
    w.I32(f.glyphCountOverride != INT32_MIN ? f.glyphCountOverride : static_cast<int32_t>(f.glyphs.size()));
    // The glyph offsets come straight after the count, which may be overridden, so EntryTable,
    // which writes its own count, does not fit here.
    std::vector<Label> glyphs;
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      glyphs.push_back(w.NewLabel());
      w.Ref(glyphs.back());
    }
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      const SFontGlyphRecord& r = f.glyphs[g];
      w.Place(glyphs[g]);
      w.U16(r.character);
      for (int16_t v : {r.x, r.y, r.width, r.height, r.shift, r.offset}) w.I16(v);
    }
  });
  w.Align(4);
  // Always 256 entries of 16 bits. Codes past the end of codeMap map to themselves, and entries of
  // codeMap from 256 on are not written.
  for (uint32_t c = 0; c < 256; ++c) w.U16(c < codeMap.size() ? codeMap[c] : static_cast<uint16_t>(c));
  w.EndChunk();
}

}  // namespace AssetWriter
