/*
 * Turns ini text into linked lists of sections and keys, answers lookups and edits on those lists,
 * and turns them back into text. Load or OpenFromString fills m_text, and Parse walks it with
 * m_cursor, then frees it, so later calls work on the lists alone. Edits only mark the document
 * dirty; the file is written by Serialise, which WriteString can also trigger through a reserved
 * section name.
 */
#include "Files/Base/IniFile.h"

#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsComment(char c) { return c == '#' || c == ';'; }

// The caller unlinks the key first; nothing here repairs the list.
void FreeKey(IniKey* k) {
  MEM_FREE(k->name);
  MEM_FREE(k->value);
  MEM_FREE(k);
}

void FreeSection(IniSection* s) {
  while (s->keys) {
    IniKey* n = s->keys->next;
    FreeKey(s->keys);
    s->keys = n;
  }
  MEM_FREE(s->name);
  MEM_FREE(s);
}
}  // namespace

void* IniFile::operator new(size_t size) { return MEM_ALLOC(size); }
void IniFile::operator delete(void* p) { MEM_FREE(p); }

IniFile::IniFile(const char* name, bool log)
    : m_name(name ? String_Dup(name) : nullptr),
      m_textSize(0),
      m_sections(nullptr),
      m_cursor(0),
      m_text(nullptr),
      m_line(0),
      m_dirty(false) {
  // Read once: a name the mapping refuses says so once, and a missing file
  // is an empty document without a second look.
  if (!m_name || !Load()) return;
  // Logged before Parse, which frees the text.
  if (log) OutputConsole->Output("%s file contents: %s\n", m_name, m_text);
  Parse();
}

// Writes nothing: changes not yet serialised are lost with the object.
IniFile::~IniFile() {
  while (m_sections) {
    IniSection* n = m_sections->next;
    FreeSection(m_sections);
    m_sections = n;
  }
  MEM_FREE(m_name);
  MEM_FREE(m_text);
}

bool IniFile::Load() {
  if (!m_name) return false;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile(m_name, &size);
  if (!bytes) return false;
  // Keep a terminator after the text so that it can be logged.
  m_text = String_DupRange(reinterpret_cast<char*>(bytes), size);
  m_textSize = size;
  MEM_FREE(bytes);
  return true;
}

// Sections already held stay. The new ones go in front, so they hide older sections of the same
// name, and the document is not marked dirty.
void IniFile::OpenFromString(const char* text) {
  if (!text) return;
  MEM_FREE(m_text);
  m_text = String_Dup(text);
  m_textSize = static_cast<int32_t>(strlen(text));
  Parse();
}

// Skips blanks, line breaks and whole comments. m_line counts the '\n' passed here, which is how
// ParseKey notices that a value is missing.
void IniFile::SkipWhite() {
  while (m_cursor < m_textSize && (IsWhite(m_text[m_cursor]) || IsComment(m_text[m_cursor]))) {
    if (IsComment(m_text[m_cursor]))
      while (m_cursor < m_textSize && m_text[m_cursor] != '\r' && m_text[m_cursor] != '\n') ++m_cursor;
    // A comment on the last line can run up to the end of the text.
    if (m_cursor >= m_textSize) break;
    if (m_text[m_cursor] == '\n') ++m_line;
    ++m_cursor;
  }
}

// Passes over everything before the next '[', so keys ahead of the first section are dropped. The
// name is kept as written, blanks included.
IniSection* IniFile::ParseSection() {
  SkipWhite();
  while (m_cursor < m_textSize && m_text[m_cursor] != '[') ++m_cursor;
  if (m_cursor >= m_textSize) return nullptr;
  int32_t start = ++m_cursor;
  while (m_cursor < m_textSize && m_text[m_cursor] != ']') ++m_cursor;
  if (m_cursor >= m_textSize) return nullptr;  // unclosed: the document ends here
  // keys is not set here, so the list relies on MEM_ALLOC returning cleared memory.
  auto* s = static_cast<IniSection*>(MEM_ALLOC(sizeof(IniSection)));
  s->name = String_DupRange(m_text + start, m_cursor - start);
  ++m_cursor;
  return s;
}

// Null means no key was read: the cursor is at a '[', the text has ended, or nothing follows '='.
// In the last case the cursor has already moved on, so Parse can simply call again.
IniKey* IniFile::ParseKey() {
  SkipWhite();
  if (m_cursor >= m_textSize || m_text[m_cursor] == '[') return nullptr;
  int32_t start = m_cursor;
  while (m_cursor < m_textSize && m_text[m_cursor] != '=') ++m_cursor;
  if (m_cursor >= m_textSize) return nullptr;
  // Blanks before '=' are trimmed, so "speed = 4" names the key "speed".
  int32_t end = m_cursor;
  while (end > start && (IsWhite(m_text[end - 1]) || IsComment(m_text[end - 1]))) --end;
  ++m_cursor;  // past '='
  int32_t line = m_line;
  SkipWhite();
  // For "a=" followed by the line "b=2", SkipWhite crosses the line break and stops at 'b'. Key a
  // is dropped and the next call reads b.
  if (m_line != line) return nullptr;  // nothing after '=' on its line
  int32_t vstart = m_cursor, vend;
  bool quoted = m_cursor < m_textSize && (m_text[m_cursor] == '"' || m_text[m_cursor] == '\'');
  if (quoted) {
    // A quoted value runs to the last matching quote of its line, so quotes
    // and blanks inside it are kept as written; whatever follows on the line
    // is ignored.
    char quote = m_text[m_cursor++];
    vstart = m_cursor;
    vend = -1;
    while (m_cursor < m_textSize && m_text[m_cursor] != '\r' && m_text[m_cursor] != '\n') {
      if (m_text[m_cursor] == quote) vend = m_cursor;
      ++m_cursor;
    }
    // No closing quote: the value is the rest of the line without the opening quote.
    if (vend < 0) vend = m_cursor;
  } else {
    // A comment sign ends an unquoted value, so "a=1 ; x" gives "1" once the trailing blank is
    // trimmed.
    while (m_cursor < m_textSize && !IsComment(m_text[m_cursor]) && m_text[m_cursor] != '\r' &&
           m_text[m_cursor] != '\n')
      ++m_cursor;
    vend = m_cursor;
    while (vend > vstart && (m_text[vend - 1] == ' ' || m_text[vend - 1] == '\t')) --vend;
  }
  auto* k = static_cast<IniKey*>(MEM_ALLOC(sizeof(IniKey)));
  k->name = String_DupRange(m_text + start, end - start);
  k->value = String_DupRange(m_text + vstart, vend - vstart);
  // Written back in quotes, so it reads the same again.
  k->quoted = quoted;
  return k;
}

bool IniFile::Parse() {
  // With no text pending, the file is read again and its sections go in front of those already
  // held.
  if (!m_text && !Load()) return false;
  m_cursor = 0;
  m_line = 0;
  if (m_textSize > 2 && (uint8_t)m_text[0] == 0xEF && (uint8_t)m_text[1] == 0xBB && (uint8_t)m_text[2] == 0xBF)
    m_cursor = 3;
  IniSection* current = ParseSection();
  if (current) {
    current->next = m_sections;
    m_sections = current;
    while (m_cursor < m_textSize) {
      // Each pass moves the cursor or leaves the loop: ParseKey stands still only at '[' or at the
      // end, and an unclosed '[' breaks out.
      if (IniKey* k = ParseKey()) {
        k->next = current->keys;
        current->keys = k;
      } else if (m_cursor < m_textSize && m_text[m_cursor] == '[') {
        IniSection* s = ParseSection();
        if (!s) break;
        s->next = m_sections;
        m_sections = s;
        current = s;
      }
    }
  }
  MEM_FREE(m_text);
  m_text = nullptr;
  m_textSize = 0;
  return true;
}

// Names match exactly, case included. When a name occurs twice, only the section nearest the front
// is searched for keys.
IniSection* IniFile::FindSection(const char* section) const {
  if (!section) return nullptr;
  for (IniSection* s = m_sections; s; s = s->next)
    if (!strcmp(s->name, section)) return s;
  return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) const {
  IniSection* s = FindSection(section);
  if (!s || !key) return nullptr;
  for (IniKey* k = s->keys; k; k = k->next)
    if (!strcmp(k->name, key)) return k;
  return nullptr;
}

// The returned text belongs to the document and lasts until the key is rewritten or deleted.
const char* IniFile::ReadString(const char* section, const char* key, const char* def) const {
  IniKey* k = FindKey(section, key);
  return k ? k->value : def;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t def) const {
  IniKey* k = FindKey(section, key);
  // The default serves a missing key only: "12px" reads as 12, and text without a leading number
  // as 0.
  return k ? atoi(k->value) : def;
}

bool IniFile::NamesFit(const char* section, const char* key) {
  if (!section || !key || strpbrk(section, "]\r\n") || strpbrk(key, "=\r\n")) return false;
  size_t n = strlen(key);
  // An empty key has no first or last character to test, and "=v" does read back as an empty name.
  if (n == 0) return true;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  return !strchr("[#;", key[0]) && !blank(key[0]) && !blank(key[n - 1]);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
  // Set before the flush command is handled, because Serialise writes only a dirty document.
  m_dirty = true;
  // Writes to this section are commands: they store nothing and report true. The flush needs only
  // the file write, so the returned text is freed at once.
  if (section && !strcmp(section, "SYSTEM_COMMAND")) {
    if (key && value && !strcmp(key, "INI_FILE_FLUSH") && !strcmp(value, "NOW")) MEM_FREE(Serialise());
    return true;
  }
  if (!NamesFit(section, key)) return false;
  IniKey* k = FindKey(section, key);
  if (!k) {
    IniSection* s = FindSection(section);
    if (!s) {
      s = static_cast<IniSection*>(MEM_ALLOC(sizeof(IniSection)));
      s->name = String_Dup(section);
      s->next = m_sections;
      m_sections = s;
    }
    k = static_cast<IniKey*>(MEM_ALLOC(sizeof(IniKey)));
    k->name = String_Dup(key);
    k->next = s->keys;
    s->keys = k;
  }
  MEM_FREE(k->value);
  // Quotes belong to the file form only, so the value reads back as written. A
  // value is one line of the file: it ends before its first line break, now
  // as after the file is read again.
  const char* v = value ? value : "";
  k->value = String_DupRange(v, strcspn(v, "\r\n"));
  // A null value is stored empty and unquoted. Its line "key=" is dropped when read again, while
  // an empty text written as key="" survives.
  k->quoted = value != nullptr;
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (!s || !key) return false;
  // link points at the pointer that leads to the key, so the first key needs no special case. Only
  // the first match goes; an older duplicate becomes visible again.
  for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
    if (!strcmp((*link)->name, key)) {
      IniKey* k = *link;
      *link = k->next;
      FreeKey(k);
      m_dirty = true;
      return true;
    }
  }
  return false;
}

bool IniFile::DeleteSection(const char* section) {
  if (!section) return false;
  for (IniSection** link = &m_sections; *link; link = &(*link)->next) {
    if (!strcmp((*link)->name, section)) {
      IniSection* s = *link;
      *link = s->next;
      FreeSection(s);
      m_dirty = true;
      return true;
    }
  }
  return false;
}

// Must match what Serialise puts out, byte for byte. A section adds 4 for the brackets and "\r\n",
// a key 3 for '=' and "\r\n", plus 2 if quoted: section a with b="1" takes 5 + 7 = 12.
int32_t IniFile::TextSize() const {
  int64_t n = 0;
  for (IniSection* s = m_sections; s; s = s->next) {
    n += strlen(s->name) + 4;
    for (IniKey* k = s->keys; k; k = k->next) n += strlen(k->name) + strlen(k->value) + 3 + (k->quoted ? 2 : 0);
  }
  return static_cast<int32_t>(n);
}

char* IniFile::Serialise() {
  int32_t size = TextSize();
  char* text = static_cast<char*>(MEM_ALLOC(size + 1));
  char* p = text;
  // Copies without a bounds check or terminator; TextSize is what keeps it inside the buffer.
  auto put = [&p](const char* s) {
    size_t n = strlen(s);
    memcpy(p, s, n);
    p += n;
  };
  for (IniSection* s = m_sections; s; s = s->next) {
    put("[");
    put(s->name);
    put("]\r\n");
    for (IniKey* k = s->keys; k; k = k->next) {
      put(k->name);
      put(k->quoted ? "=\"" : "=");
      put(k->value);
      put(k->quoted ? "\"\r\n" : "\r\n");
    }
  }
  *p = 0;
  if (m_dirty && m_name && LoadSave_WriteSaveFile(m_name, text, size)) m_dirty = false;
  return text;
}
