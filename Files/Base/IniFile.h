// IniFile: one ini document in memory. Sections and keys are kept newest
// first, so lookups find the last of a name in the file and serialising
// writes them in reverse file order.
#pragma once
#include <cstddef>
#include <cstdint>

struct IniKey {
  IniKey* next;
  char* name;
  char* value;  // without the quotes of its file form
  bool quoted;  // written in this session or read in quotes: serialised inside double quotes
};

struct IniSection {
  IniSection* next;
  IniKey* keys;
  char* name;
};

class IniFile {
 public:
  // Reads the named file (save area first, else the game folder) and parses
  // it; a null name gives an empty document that is never written.
  IniFile(const char* name, bool log);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* p);

  void OpenFromString(const char* text);
  bool Parse();

  IniSection* FindSection(const char* section) const;
  IniKey* FindKey(const char* section, const char* key) const;
  const char* ReadString(const char* section, const char* key, const char* def) const;
  int32_t ReadInt(const char* section, const char* key, int32_t def) const;
  // False, storing nothing, for a section or key name the file cannot hold.
  bool WriteString(const char* section, const char* key, const char* value);
  // Whether the file form reads the names back as given: a section name with
  // "]" or a line break, or a key with "=" or a line break, that starts with
  // "[", "#" or ";", or has blanks at its ends, would read back as other
  // names (or start keys of another section).
  static bool NamesFit(const char* section, const char* key);
  bool DeleteKey(const char* section, const char* key);
  bool DeleteSection(const char* section);

  int32_t TextSize() const;
  // A new tracked text of the document; a dirty, named document is also
  // written to the save area, and stays dirty when that write fails.
  char* Serialise();

  const char* Name() const { return m_name; }
  bool IsDirty() const { return m_dirty; }
  IniSection* Sections() const { return m_sections; }

 private:
  void SkipWhite();
  IniSection* ParseSection();
  IniKey* ParseKey();
  bool Load();

  char* m_name;
  int32_t m_textSize;
  IniSection* m_sections;
  int32_t m_cursor;
  char* m_text;
  int32_t m_line;
  bool m_dirty;
};
