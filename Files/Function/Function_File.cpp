#include "Files/Function/Function_File.h"

#include "Files/Code/Code_Builtin.h"
#include "Files/Function/Function_Http.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "Files/Code/Code_Error.h"
#include "Files/Command/Command_Unzip.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Ini.h"
#include "Files/Function/Function_Json.h"
#include "Files/Function/Zarn_FunctionsM.h"
#include "Files/IO/LoadSave.h"
#include "Files/IO/LoadSaveFOpen.h"
#include "Files/Runner/Runner_Parameters.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"

#define FILE_BUILTIN(name) static BUILTIN(F_##name)

namespace {

constexpr size_t PATH_SIZE = LOADSAVE_PATH_SIZE;
const char* const MSG_NOT_OPENED = "File is not opened.";
const char* const MSG_MAXIMUM = "Cannot open another file (maximum exceeded).";
const char* const MSG_TEXT_NOT_READING = "File is not opened for reading.";
const char* const MSG_NOT_WRITING = "File not opened for writing.";
const char* const MSG_LEGACY_NOT_READING = "File not opened for reading.";
const char* const MSG_ARGUMENT_COUNT = "Wrong number of arguments to function or script.";
const char* const MSG_FAILED_OPEN = "ERROR!!! :: Failed to open file: %s\n";

// Binary slots: kind 0 reads through a buffered handle, 1 (write) and 2
// (read-write) go through a C library file.
struct BinarySlot {
  char* path;  // the mapped path the handle is on
  char* name;  // the script's name, mapped again when the slot is rewritten
  int32_t kind;
  SBufferedFile* buffered;
  FILE* file;
  bool lastWasWrite;  // a read-write stream must seek between reads and writes
  SFileWriter beside;  // the file written beside the path, renamed over it at close
};
BinarySlot g_binary[FILE_SLOT_COUNT];
bool g_binaryInUse[FILE_SLOT_COUNT];
char g_lastBinaryMode[10];

enum TextState : int32_t { TEXT_FREE = 0, TEXT_READ = 1, TEXT_WRITE = 2 };
// Text slots 1..31; slot 0 is the legacy file, read through the C library.
// Every written text file is a buffered handle: it reaches the disk whole at
// close, written beside the old file and renamed, so a crash never cuts it.
struct TextSlot {
  char* path;
  SBufferedFile* handle;
  FILE* file;
  int32_t state;
};
TextSlot g_text[FILE_SLOT_COUNT];

FileNameList g_search;
bool g_searchActive = false;

// --- argument and result helpers

bool HaveArgs(int32_t argc, int32_t needed) { return Argument_HaveOrReport(argc, needed, MSG_ARGUMENT_COUNT); }

const char* StringArg(const ScriptValue* args, int32_t i) {
  return args[i].Kind() == VALUE_STRING && args[i].str ? args[i].str : nullptr;
}


void ReturnString(ScriptValue* result, const char* text) {
  Result_SetString(result, text ? text : "");
}

// Takes a tracked text as the result.
void ReturnOwned(ScriptValue* result, char* text) {
  ReturnString(result, text);
  MEM_FREE(text);
}

void SetOwnedText(char*& slot, const char* text) {
  MEM_FREE(slot);
  slot = text ? String_Dup(text) : nullptr;
}

// --- mapping

// A script name to read: the save folder when the file is there, else the game folder.
bool ReadPath(const char* name, char* out) { return LoadSave_FindFile(out, PATH_SIZE, name); }

// A script name to write: the save folder only, with its folders made; false
// when the file could never be written there. A file that so far exists only
// in the game folder is first copied over, so that appending or updating
// continues it.
bool WritePath(const char* name, char* out, bool continueGameFile) {
  LoadSave_SaveFileName(out, PATH_SIZE, name);
  if (!LoadSave_PrepareWrite(out)) return false;
  char found[PATH_SIZE];
  if (continueGameFile && LoadSave_FindFile(found, sizeof found, name) && strcmp(found, out) != 0) {
    int32_t size = 0;
    uint8_t* bytes = LoadSave_ReadWholeFile(found, &size);
    if (bytes) {
      LoadSave_WriteWholeFile(out, bytes, size);
      MEM_FREE(bytes);
    }
  }
  return true;
}

// --- binary slots

// A written binary file works on a copy beside its place (the bytes so far
// first, for the read-write modes) that replaces it whole at close: a crash
// or a full disk never leaves it cut.
FILE* OpenBeside(BinarySlot& s, const char* path, bool keepBytes) {
  if (!File_BeginWrite(&s.beside, path)) return nullptr;
  int32_t n = 0;
  uint8_t* old = keepBytes ? LoadSave_ReadWholeFile(path, &n) : nullptr;
  if (old) {
    File_WritePart(&s.beside, old, size_t(n));
    MEM_FREE(old);
  }
  int fd = s.beside.failed ? -1 : dup(s.beside.fd);
  FILE* f = fd >= 0 ? fdopen(fd, "r+b") : nullptr;
  if (!f) {
    if (fd >= 0) close(fd);
    File_AbandonWrite(&s.beside);
    return nullptr;
  }
  fseek(f, 0, SEEK_SET);
  return f;
}

void CloseBinaryHandle(BinarySlot& s) {
  if (s.buffered) BufferedFile_Close(s.buffered);
  if (s.file) {
    bool ok = fflush(s.file) == 0;
    int error = errno;
    if (fclose(s.file) != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (!ok) {
      s.beside.failed = true;
      s.beside.error = error;
    }
    if (!File_EndWrite(&s.beside)) LoadSave_ReportWriteFailure(s.path, s.beside.error);
  }
  s.buffered = nullptr;
  s.file = nullptr;
}

void FreeBinarySlot(int32_t i) {
  CloseBinaryHandle(g_binary[i]);
  MEM_FREE(g_binary[i].path);
  MEM_FREE(g_binary[i].name);
  g_binary[i].path = g_binary[i].name = nullptr;
  g_binaryInUse[i] = false;
}

// The open slot a script names, or null after the report.
BinarySlot* BinaryArg(const ScriptValue* args, const char* message = MSG_NOT_OPENED) {
  int32_t i = Argument_GetRound(args, 0);
  if (i < 1 || i >= FILE_SLOT_COUNT || !g_binaryInUse[i]) {
    Error_Report(message, false);
    return nullptr;
  }
  return &g_binary[i];
}

// A slot whose handle could not be reopened stays in use without one.
bool HasHandle(const BinarySlot* s) {
  if (s && (s->buffered || s->file)) return true;
  if (s) Error_Report(MSG_NOT_OPENED, false);
  return false;
}

void SwitchDirection(BinarySlot* s, bool write) {
  if (s->file && s->lastWasWrite != write) fseek(s->file, 0, SEEK_CUR);
  s->lastWasWrite = write;
}

// --- text slots

void CloseTextSlot(int32_t i) {
  TextSlot& t = g_text[i];
  // A write that fails has logged the file and the reason; the old file stays.
  if (t.handle) BufferedFile_Close(t.handle);
  if (t.file) fclose(t.file);
  t.handle = nullptr;
  t.file = nullptr;
  t.state = TEXT_FREE;
  MEM_FREE(t.path);
  t.path = nullptr;
}

// The lowest free text slot in 1..31, or -1 after the report.
int32_t FreeTextSlot() {
  for (int32_t i = 1; i < FILE_SLOT_COUNT; i++) {
    if (g_text[i].state == TEXT_FREE) {
      MEM_FREE(g_text[i].path);
      g_text[i].path = nullptr;
      return i;
    }
  }
  Error_Report(MSG_MAXIMUM, false);
  return -1;
}

TextSlot* TextArg(const ScriptValue* args, int32_t state) {
  int32_t i = Argument_GetRound(args, 0);
  if (i < 1 || i >= FILE_SLOT_COUNT || g_text[i].state != state) {
    Error_Report(state == TEXT_READ ? MSG_TEXT_NOT_READING : MSG_NOT_WRITING, false);
    return nullptr;
  }
  return &g_text[i];
}

const char* FileNameArg(const ScriptValue* args, int32_t i) {
  const char* name = StringArg(args, i);
  if (!name) OutputConsole->Output("ERROR!!! :: wrong type for filename\n");
  return name;
}

// Reads bytes while `more` says so; a CR or LF that ends a string is put back.
char* ReadTextLine(SBufferedFile* f, bool wholeLine) {
  int64_t cap = 1024, len = 0;
  char* s = static_cast<char*>(MEM_ALLOC(cap));
  while (!BufferedFile_Eof(f)) {
    int32_t c = BufferedFile_ReadChar(f);
    if (!wholeLine && (c == '\r' || c == '\n')) {
      BufferedFile_Seek(f, -1, 1);
      break;
    }
    if (len + 2 > cap) {
      // By half again, for a line as for a string: a fixed step makes a long
      // line cost time in the square of its length.
      cap += cap / 2;
      s = static_cast<char*>(MEM_REALLOC(s, size_t(cap)));
    }
    s[len++] = char(c);
    if (wholeLine && c == '\n') break;
  }
  s[len] = 0;
  return s;
}

void WriteText(SBufferedFile* f, const char* text) {
  if (text) BufferedFile_Write(f, text, int32_t(strlen(text)));
}

// The text a write built-in writes: a string as it is, any other value in its text form.
void WriteValueText(SBufferedFile* f, const ScriptValue* v) {
  if (v->Kind() == VALUE_STRING) {
    WriteText(f, v->str);
    return;
  }
  TextBuffer tb;
  Value_ToText(&tb, v);
  WriteText(f, tb.start);
  TextBuffer_Free(&tb);
}

void WriteRealText(SBufferedFile* f, const char* format, double value) {
  char text[512];
  snprintf(text, sizeof text, format, value);
  WriteText(f, text);
}

// --- the legacy file (text slot 0)

TextSlot& Legacy() { return g_text[0]; }

void OpenLegacyRead(const char* path) {
  CloseTextSlot(0);
  FILE* f = path[0] ? fopen(path, "rt") : nullptr;
  if (!f) return;
  Legacy().file = f;
  Legacy().state = TEXT_READ;
  Legacy().path = String_Dup(path);
}

void OpenLegacyWrite(const char* name, bool append) {
  CloseTextSlot(0);
  SBufferedFile* f = BufferedFile_Open(name, append ? "at" : "wt");
  if (!f) return;
  Legacy().handle = f;
  Legacy().state = TEXT_WRITE;
  Legacy().path = String_Dup(f->fileName);
}

FILE* LegacyReader() {
  if (Legacy().state != TEXT_READ || !Legacy().file) {
    Error_Report(MSG_LEGACY_NOT_READING, false);
    return nullptr;
  }
  return Legacy().file;
}

SBufferedFile* LegacyWriter() {
  if (Legacy().state != TEXT_WRITE || !Legacy().handle) {
    Error_Report(MSG_NOT_WRITING, false);
    return nullptr;
  }
  return Legacy().handle;
}

// At most 1024 characters up to the line end; a string drops the CR or LF it stops at.
char* ReadLegacyLine(FILE* f, bool wholeLine) {
  char* s = static_cast<char*>(MEM_ALLOC(1025));
  int32_t len = 0;
  while (len < 1024) {
    int c = fgetc(f);
    if (c == EOF) break;
    if (!wholeLine && (c == '\n' || c == '\r')) break;
    s[len++] = char(c);
    if (wholeLine && c == '\n') break;
  }
  s[len] = 0;
  return s;
}

}  // namespace

// ---------------------------------------------------------------- binary files

FILE_BUILTIN(FileBinOpen) {
  Result_SetReal(result, -1);
  if (!HaveArgs(argc, 2)) return;
  int32_t slot = -1;
  for (int32_t i = 1; i < FILE_SLOT_COUNT && slot < 0; i++)
    if (!g_binaryInUse[i]) slot = i;
  if (slot < 0) {
    Error_Report(MSG_MAXIMUM, false);
    return;
  }
  const char* name = FileNameArg(args, 0);
  if (!name) return;
  FreeBinarySlot(slot);
  int32_t mode = Argument_GetRound(args, 1);
  BinarySlot& s = g_binary[slot];
  char path[PATH_SIZE];
  bool opened = false;
  if (mode == 0) {
    strcpy(g_lastBinaryMode, "rb");
    if (ReadPath(name, path)) {
      s.buffered = BufferedFile_Open(name, "rb");
      opened = s.buffered != nullptr;
    }
  } else if (WritePath(name, path, mode != 1)) {
    // Read-write modes keep an existing file; modes other than 0 and 1 all act as 2.
    const char* m = "wb";
    if (mode != 1) m = File_Exists(path) ? "r+b" : "w+b";
    strcpy(g_lastBinaryMode, m);
    s.file = OpenBeside(s, path, mode != 1);
    opened = s.file != nullptr;
  }
  if (!opened) {
    OutputConsole->Output("Error opening binary file %s\n", name);
    FreeBinarySlot(slot);
    return;
  }
  s.path = String_Dup(path);
  s.name = String_Dup(name);
  s.kind = mode == 0 || mode == 1 ? mode : 2;
  s.lastWasWrite = false;
  g_binaryInUse[slot] = true;
  Result_SetReal(result, slot);
}

FILE_BUILTIN(FileBinRewrite) {
  if (!HaveArgs(argc, 1)) return;
  BinarySlot* s = BinaryArg(args, "Trying to rewrite unopened file.");
  if (!s) return;
  CloseBinaryHandle(*s);
  // Rewriting writes, so it goes to the save folder even for a file read from the game folder.
  char path[PATH_SIZE];
  if (WritePath(s->name, path, false)) s->file = OpenBeside(*s, path, false);
  if (!s->file) {
    OutputConsole->Output("Error opening binary file %s\n", s->name);
    return;
  }
  SetOwnedText(s->path, path);
  s->kind = 1;
  s->lastWasWrite = true;
}

FILE_BUILTIN(FileBinClose) {
  if (!HaveArgs(argc, 1)) return;
  int32_t i = Argument_GetRound(args, 0);
  if (i < 1 || i >= FILE_SLOT_COUNT || !g_binaryInUse[i]) {
    Error_Report("Trying to close unopened file.", false);
    return;
  }
  FreeBinarySlot(i);
}

FILE_BUILTIN(FileBinPosition) {
  if (!HaveArgs(argc, 1)) return;
  BinarySlot* s = BinaryArg(args);
  if (!HasHandle(s)) return;
  Result_SetReal(result, s->buffered ? BufferedFile_Tell(s->buffered) : double(ftell(s->file)));
}

FILE_BUILTIN(FileBinSize) {
  if (!HaveArgs(argc, 1)) return;
  BinarySlot* s = BinaryArg(args);
  if (!HasHandle(s)) return;
  if (s->buffered) {
    int32_t at = BufferedFile_Tell(s->buffered);
    int32_t size = BufferedFile_Seek(s->buffered, 0, 2);
    BufferedFile_Seek(s->buffered, at, 0);
    Result_SetReal(result, size);
    return;
  }
  long at = ftell(s->file);
  fseek(s->file, 0, SEEK_END);
  long size = ftell(s->file);
  fseek(s->file, at, SEEK_SET);
  Result_SetReal(result, double(size));
}

FILE_BUILTIN(FileBinSeek) {
  if (!HaveArgs(argc, 2)) return;
  BinarySlot* s = BinaryArg(args);
  if (!HasHandle(s)) return;
  // Held at the 32-bit limits (below 0 is the start); NaN names no position.
  double d = Argument_GetReal(args, 1);
  if (std::isnan(d)) return;
  int32_t to = std::max(Value_TruncClampInt32(d), 0);
  if (s->buffered) BufferedFile_Seek(s->buffered, to, 0);
  else fseek(s->file, to, SEEK_SET);
}

FILE_BUILTIN(FileBinReadByte) {
  if (!HaveArgs(argc, 1)) return;
  BinarySlot* s = BinaryArg(args);
  if (!s) return;
  int c = EOF;
  if (s->kind == 0 && s->buffered && s->path) {
    if (!BufferedFile_Eof(s->buffered)) c = BufferedFile_ReadChar(s->buffered);
  } else if (s->kind == 2 && s->file && s->path) {
    SwitchDirection(s, false);
    c = fgetc(s->file);
  }
  if (c == EOF) {
    Error_Report("Error reading byte.", false);
    return;
  }
  Result_SetReal(result, c & 0xFF);
}

FILE_BUILTIN(FileBinWriteByte) {
  if (!HaveArgs(argc, 2)) return;
  BinarySlot* s = BinaryArg(args);
  if (!s) return;
  int32_t value = Argument_GetRound(args, 1);
  if ((s->kind == 1 || s->kind == 2) && s->file) {
    SwitchDirection(s, true);
    fputc(value & 0xFF, s->file);
  }
}

// ---------------------------------------------------------------- text files

// The start of every text-file opening: -1 to the script until it is open, the
// name argument and a free slot; -1 when any of them is missing.
static int32_t TextOpenSlot(ScriptValue* result, int32_t argc, ScriptValue* args, const char** name) {
  Result_SetReal(result, -1);
  if (!HaveArgs(argc, 1)) return -1;
  *name = FileNameArg(args, 0);
  if (!*name) return -1;
  return FreeTextSlot();
}

// Slot i now holds an open text file: it keeps its path and answers its index.
static void TextOpened(ScriptValue* result, int32_t i, const char* path, int32_t state) {
  g_text[i].path = String_Dup(path);
  g_text[i].state = state;
  Result_SetReal(result, i);
}

FILE_BUILTIN(FileTextOpenFromString) {
  const char* text = nullptr;
  int32_t i = TextOpenSlot(result, argc, args, &text);
  if (i < 0) return;
  g_text[i].handle = BufferedFile_OpenMemory(text, int32_t(strlen(text)));
  TextOpened(result, i, "FileFromString", TEXT_READ);
}

FILE_BUILTIN(FileTextOpenRead) {
  const char* name = nullptr;
  int32_t i = TextOpenSlot(result, argc, args, &name);
  if (i < 0) return;
  char path[PATH_SIZE];
  SBufferedFile* f = ReadPath(name, path) ? BufferedFile_Open(name, "rt") : nullptr;
  if (!f) {
    OutputConsole->Output(MSG_FAILED_OPEN, name);
    return;
  }
  g_text[i].handle = f;
  TextOpened(result, i, path, TEXT_READ);
}

static void OpenTextForWriting(ScriptValue* result, int32_t argc, ScriptValue* args, bool append) {
  const char* name = nullptr;
  int32_t i = TextOpenSlot(result, argc, args, &name);
  if (i < 0) return;
  // Appending starts from a copy of the file (the save area's, else the game's).
  SBufferedFile* f = BufferedFile_Open(name, append ? "at" : "wt");
  if (!f) return;  // the mapping has said why
  if (!append) OutputConsole->Output("Output file is %s\n", f->fileName);
  g_text[i].handle = f;
  TextOpened(result, i, f->fileName, TEXT_WRITE);
}

FILE_BUILTIN(FileTextOpenWrite) { OpenTextForWriting(result, argc, args, false); }
FILE_BUILTIN(FileTextOpenAppend) { OpenTextForWriting(result, argc, args, true); }

FILE_BUILTIN(FileTextClose) {
  if (!HaveArgs(argc, 1)) return;
  int32_t i = Argument_GetRound(args, 0);
  if (i < 1 || i >= FILE_SLOT_COUNT) {
    Error_Report("Trying to close unexisting text file.", false);
    return;
  }
  CloseTextSlot(i);
}

FILE_BUILTIN(FileTextReadString) {
  ReturnString(result, "");
  if (!HaveArgs(argc, 1)) return;
  if (TextSlot* t = TextArg(args, TEXT_READ)) ReturnOwned(result, ReadTextLine(t->handle, false));
}

FILE_BUILTIN(FileTextReadln) {
  ReturnString(result, "");
  if (!HaveArgs(argc, 1)) return;
  if (TextSlot* t = TextArg(args, TEXT_READ)) ReturnOwned(result, ReadTextLine(t->handle, true));
}

FILE_BUILTIN(FileTextReadReal) {
  if (!HaveArgs(argc, 1)) return;
  TextSlot* t = TextArg(args, TEXT_READ);
  if (!t) return;
  double d = 0;
  BufferedFile_ReadNumber(t->handle, &d);
  Result_SetReal(result, d);
}

FILE_BUILTIN(FileTextEof) {
  if (!HaveArgs(argc, 1)) return;
  if (TextSlot* t = TextArg(args, TEXT_READ)) Result_SetReal(result, BufferedFile_Eof(t->handle) ? 1 : 0);
}

FILE_BUILTIN(FileTextEoln) {
  if (!HaveArgs(argc, 1)) return;
  if (TextSlot* t = TextArg(args, TEXT_READ)) Result_SetReal(result, BufferedFile_Eoln(t->handle) ? 1 : 0);
}

FILE_BUILTIN(FileTextWriteString) {
  if (!HaveArgs(argc, 2)) return;
  TextSlot* t = TextArg(args, TEXT_WRITE);
  if (!t) return;
  WriteValueText(t->handle, &args[1]);
}

FILE_BUILTIN(FileTextWriteReal) {
  if (!HaveArgs(argc, 2)) return;
  TextSlot* t = TextArg(args, TEXT_WRITE);
  if (!t) return;
  WriteRealText(t->handle, "%g ", Argument_GetReal(args, 1));
}

FILE_BUILTIN(FileTextWriteln) {
  if (!HaveArgs(argc, 1)) return;
  if (TextSlot* t = TextArg(args, TEXT_WRITE)) WriteText(t->handle, "\n");
}

// ---------------------------------------------------------------- the legacy file

FILE_BUILTIN(FileOpenRead) {
  if (!HaveArgs(argc, 1)) return;
  CloseTextSlot(0);
  const char* name = FileNameArg(args, 0);
  char path[PATH_SIZE];
  if (name && ReadPath(name, path) && File_Exists(path)) OpenLegacyRead(path);
}

FILE_BUILTIN(FileOpenWrite) {
  if (!HaveArgs(argc, 1)) return;
  CloseTextSlot(0);
  if (const char* name = FileNameArg(args, 0)) OpenLegacyWrite(name, false);
}

FILE_BUILTIN(FileOpenAppend) {
  if (!HaveArgs(argc, 1)) return;
  CloseTextSlot(0);
  if (const char* name = FileNameArg(args, 0)) OpenLegacyWrite(name, true);
}

FILE_BUILTIN(FileClose) { CloseTextSlot(0); }

FILE_BUILTIN(FileEof) {
  if (Legacy().state != TEXT_READ || !Legacy().file) {
    Error_Report(MSG_TEXT_NOT_READING, false);
    return;
  }
  Result_SetReal(result, feof(Legacy().file) ? 1 : 0);
}

FILE_BUILTIN(FileReadString) {
  ReturnString(result, "");
  if (FILE* f = LegacyReader()) ReturnOwned(result, ReadLegacyLine(f, false));
}

FILE_BUILTIN(FileReadln) {
  ReturnString(result, "");
  if (FILE* f = LegacyReader()) ReturnOwned(result, ReadLegacyLine(f, true));
}

FILE_BUILTIN(FileReadReal) {
  FILE* f = LegacyReader();
  if (!f) return;
  double d = 0;
  if (fscanf(f, "%lf", &d) != 1) d = 0;
  Result_SetReal(result, d);
}

FILE_BUILTIN(FileWriteString) {
  if (!HaveArgs(argc, 1)) return;
  if (SBufferedFile* f = LegacyWriter()) WriteValueText(f, &args[0]);
}

FILE_BUILTIN(FileWriteReal) {
  if (!HaveArgs(argc, 1)) return;
  if (SBufferedFile* f = LegacyWriter()) WriteRealText(f, "%10.4f", Argument_GetReal(args, 0));
}

FILE_BUILTIN(FileWriteln) {
  if (SBufferedFile* f = LegacyWriter()) WriteText(f, "\n");
}

// ---------------------------------------------------------------- files and folders

FILE_BUILTIN(FileExists) {
  if (!HaveArgs(argc, 1)) return;
  const char* name = StringArg(args, 0);
  Result_SetReal(result, name && LoadSave_FileExists(name) ? 1 : 0);
}

FILE_BUILTIN(FileDelete) {
  if (!HaveArgs(argc, 1)) return;
  const char* name = StringArg(args, 0);
  if (!name || !LoadSave_SaveFileExists(name)) return;
  char path[PATH_SIZE];
  LoadSave_SaveFileName(path, sizeof(path), name);
  Result_SetReal(result, path[0] && remove(path) == 0 ? 1 : 0);
}

FILE_BUILTIN(FileRename) {
  if (!HaveArgs(argc, 2)) return;
  const char* from = StringArg(args, 0);
  const char* to = StringArg(args, 1);
  if (!from || !to || !LoadSave_SaveFileExists(from)) return;
  char a[PATH_SIZE], b[PATH_SIZE];
  LoadSave_SaveFileName(a, sizeof(a), from);
  LoadSave_SaveFileName(b, sizeof(b), to);
  Result_SetReal(result, a[0] && b[0] && File_RenameNoReplace(a, b) ? 1 : 0);
}

FILE_BUILTIN(FileCopy) {
  Result_SetReal(result, -1);
  if (!HaveArgs(argc, 2)) return;
  const char* source = StringArg(args, 0);
  const char* destination = StringArg(args, 1);
  if (!source || !destination) return;
  char from[PATH_SIZE], to[PATH_SIZE];
  FILE* in = ReadPath(source, from) ? fopen(from, "rb") : nullptr;
  if (!in) {
    OutputConsole->Output("Unable to open source file %s\n", source);
    return;
  }
  bool writable = WritePath(destination, to, false);
  // Copying a file onto itself keeps it: opening the destination would empty the source.
  if (writable && File_SameFile(from, to)) {
    fclose(in);
    Result_SetReal(result, 0);
    return;
  }
  // The copy is written beside the destination and renamed when whole.
  SFileWriter out;
  if (!writable || !File_BeginWrite(&out, to)) {
    OutputConsole->Output("Unable to open destination file %s\n", destination);
    fclose(in);
    return;
  }
  char piece[4096];
  size_t n;
  while (!out.failed && (n = fread(piece, 1, sizeof(piece), in)) > 0) File_WritePart(&out, piece, n);
  if (ferror(in)) File_AbandonWrite(&out);
  fclose(in);
  bool ok = File_EndWrite(&out);
  if (!ok) LoadSave_ReportWriteFailure(to, errno);
  // A copy that did not reach the disk whole is a failure.
  Result_SetReal(result, ok ? 0 : -1);
}

FILE_BUILTIN(DirectoryExists) {
  if (!HaveArgs(argc, 1)) return;
  const char* name = StringArg(args, 0);
  if (!name) return;
  char path[PATH_SIZE];
  Result_SetReal(result, LoadSave_FindFolder(path, sizeof(path), name) ? 1 : 0);
}

// directory_create and directory_destroy: the named folder of the save area.
template <bool (*kAct)(const char*)>
static void OnSaveFolder(int32_t argc, ScriptValue* args) {
  if (!HaveArgs(argc, 1)) return;
  const char* name = StringArg(args, 0);
  char path[PATH_SIZE];
  if (!name) return;
  LoadSave_SaveFileName(path, sizeof(path), name);
  if (path[0]) kAct(path);
}

FILE_BUILTIN(DirectoryCreate) { OnSaveFolder<Directory_CreateRecursive>(argc, args); }

FILE_BUILTIN(DirectoryDestroy) { OnSaveFolder<Directory_DeleteRecursive>(argc, args); }

static void EndSearch() {
  g_search.Clear();
  g_searchActive = false;
}

FILE_BUILTIN(FileFindFirst) {
  ReturnString(result, "");
  if (!HaveArgs(argc, 2)) return;
  EndSearch();
  const char* mask = StringArg(args, 0);
  double attributes = Argument_GetReal(args, 1);
  if (!mask) return;
  char savePattern[PATH_SIZE], gamePattern[PATH_SIZE];
  LoadSave_SaveFileName(savePattern, sizeof(savePattern), mask);
  LoadSave_BundleFileName(gamePattern, sizeof(gamePattern), mask);
  File_FindFirst(&g_search, savePattern, gamePattern, attributes);
  if (g_search.count == 0) {
    EndSearch();
    return;
  }
  g_searchActive = true;
  g_search.cursor = 0;
  ReturnString(result, g_search.names[0]);
}

FILE_BUILTIN(FileFindNext) {
  ReturnString(result, "");
  if (!g_searchActive || g_search.cursor + 1 >= g_search.count) return;
  g_search.cursor++;
  ReturnString(result, g_search.names[g_search.cursor]);
}

FILE_BUILTIN(FileFindClose) { EndSearch(); }

// True when the file has any of the attribute bits asked for.
FILE_BUILTIN(FileAttributes) {
  if (!HaveArgs(argc, 2)) return;
  const char* name = StringArg(args, 0);
  int32_t wanted = Argument_GetRound(args, 1);
  char path[PATH_SIZE];
  if (!name || !ReadPath(name, path)) return;
  Result_SetReal(result, (File_GetAttributes(path) & wanted & kFileAttrMask) != 0 ? 1 : 0);
}

// ---------------------------------------------------------------- path parts

static void PathPart(ScriptValue* result, int32_t argc, ScriptValue* args, char* (*part)(const char*)) {
  ReturnString(result, "");
  if (!HaveArgs(argc, 1)) return;
  if (const char* name = StringArg(args, 0)) ReturnOwned(result, part(name));
}

FILE_BUILTIN(FilenameName) { PathPart(result, argc, args, File_GetFileName); }
FILE_BUILTIN(FilenamePath) { PathPart(result, argc, args, File_GetDirectoryName); }
FILE_BUILTIN(FilenameDrive) { PathPart(result, argc, args, File_GetDrive); }
FILE_BUILTIN(FilenameExt) { PathPart(result, argc, args, File_GetExtension); }

FILE_BUILTIN(FilenameDir) {
  ReturnString(result, "");
  if (!HaveArgs(argc, 1)) return;
  const char* name = StringArg(args, 0);
  if (!name) return;
  char* dir = File_GetDirectoryName(name);
  size_t n = strlen(dir);
  if (n > 0 && (dir[n - 1] == '\\' || dir[n - 1] == '/')) dir[n - 1] = 0;
  ReturnOwned(result, dir);
}

FILE_BUILTIN(FilenameChangeExt) {
  ReturnString(result, "");
  if (!HaveArgs(argc, 2)) return;
  const char* name = StringArg(args, 0);
  const char* ext = StringArg(args, 1);
  if (!name || !ext) return;
  const char* dot = strrchr(name, '.');
  if (!dot) {
    char* joined = static_cast<char*>(MEM_ALLOC(strlen(name) + strlen(ext) + 2));
    sprintf(joined, "%s.%s", name, ext);
    ReturnOwned(result, joined);
    return;
  }
  char* stem = String_DupRange(name, size_t(dot - name));
  ReturnOwned(result, String_Concat(stem, ext));
  MEM_FREE(stem);
}

// ---------------------------------------------------------------- programs, environment, parameters

FILE_BUILTIN(ExecuteProgram) {
  Result_SetReal(result, -1);
  if (!HaveArgs(argc, 3)) return;
  const char* program = StringArg(args, 0);
  const char* arguments = StringArg(args, 1);
  bool wait = Argument_GetReal(args, 2) >= 0.5;
  char* cwd = File_GetCurrentDirectory();
  bool ok = program && File_RunProgram(program, arguments, cwd, wait);
  MEM_FREE(cwd);
  if (!ok) OutputConsole->Output("Cannot execute %s\n", program ? program : "");
  else Result_SetReal(result, 0);
}

FILE_BUILTIN(ExecuteShell) {
  Result_SetReal(result, -1);
  if (!HaveArgs(argc, 2)) return;
  // Only an address with a scheme other than file: (https:, mailto:, ...)
  // goes on, to the desktop's opener and without the arguments: a program or
  // a local file named by a game is never started.
  const char* file = StringArg(args, 0);
  bool ok = file && Platform_ShellOpen(file, "execute_shell");
  if (!ok) OutputConsole->Output("Cannot execute %s\n", file ? file : "");
  else Result_SetReal(result, 0);
}

FILE_BUILTIN(EnvironmentGetVariable) {
  ReturnString(result, "");
  if (!HaveArgs(argc, 1)) return;
  if (const char* name = StringArg(args, 0)) ReturnString(result, getenv(name));
}

FILE_BUILTIN(ParameterCount) { Result_SetReal(result, Parameters_Count()); }

FILE_BUILTIN(ParameterString) {
  ReturnString(result, "");
  if (!HaveArgs(argc, 1)) return;
  ReturnString(result, Parameters_Get(Argument_GetRound(args, 0)));
}

// ---------------------------------------------------------------- zip

FILE_BUILTIN(ZipUnzip) {
  Result_SetReal(result, 0);
  if (argc != 2) {
    Error_Show(MSG_ARGUMENT_COUNT, false);
    return;
  }
  const char* zip = StringArg(args, 0);
  const char* destination = StringArg(args, 1);
  if (!zip || !destination) {
    Error_Show("Wrong type of arguments to zip_unzip()", false);
    return;
  }
  char from[PATH_SIZE], to[PATH_SIZE];
  LoadSave_FindFileOrSavePath(from, sizeof(from), zip);
  if (!from[0]) {
    OutputConsole->Output(
        "Unable to open %s for decompression: the name leads outside the game's folders or is too long\n", zip);
    return;
  }
  LoadSave_SaveFileName(to, sizeof(to), destination);
  if (!to[0]) return;  // the mapping has refused the folder
  // Each entry's name under the script's destination is mapped once, there.
  Result_SetReal(result, Command_Unzip(from, destination));
}

// ---------------------------------------------------------------- registration and shutdown

STARTUP_CODE void File_CloseAll() {
  for (int32_t i = 0; i < FILE_SLOT_COUNT; i++) {
    FreeBinarySlot(i);
    CloseTextSlot(i);
  }
  EndSearch();
}

STARTUP_CODE void InitFileFunctions() {
  for (int32_t i = 0; i < FILE_SLOT_COUNT; i++) {
    g_binary[i] = BinarySlot{};
    g_binaryInUse[i] = false;
    g_text[i] = TextSlot{};
  }
  g_lastBinaryMode[0] = 0;

  static const SBuiltinEntry kFirst[] = {
      {"file_bin_open", F_FileBinOpen, 2},
      {"file_bin_rewrite", F_FileBinRewrite, 1},
      {"file_bin_close", F_FileBinClose, 1},
      {"file_bin_position", F_FileBinPosition, 1},
      {"file_bin_size", F_FileBinSize, 1},
      {"file_bin_seek", F_FileBinSeek, 2},
      {"file_bin_read_byte", F_FileBinReadByte, 1},
      {"file_bin_write_byte", F_FileBinWriteByte, 2},
      {"file_text_open_from_string", F_FileTextOpenFromString, 1},
      {"file_text_open_read", F_FileTextOpenRead, 1},
      {"file_text_open_write", F_FileTextOpenWrite, 1},
      {"file_text_open_append", F_FileTextOpenAppend, 1},
      {"file_text_close", F_FileTextClose, 1},
      {"file_text_read_string", F_FileTextReadString, 1},
      {"file_text_read_real", F_FileTextReadReal, 1},
      {"file_text_readln", F_FileTextReadln, 1},
      {"file_text_eof", F_FileTextEof, 1},
      {"file_text_eoln", F_FileTextEoln, 1},
      {"file_text_write_string", F_FileTextWriteString, 2},
      {"file_text_write_real", F_FileTextWriteReal, 2},
      {"file_text_writeln", F_FileTextWriteln, 1},
      {"file_open_read", F_FileOpenRead, 1},
      {"file_open_write", F_FileOpenWrite, 1},
      {"file_open_append", F_FileOpenAppend, 1},
      {"file_close", F_FileClose, 0},
      {"file_read_string", F_FileReadString, 0},
      {"file_read_real", F_FileReadReal, 0},
      {"file_readln", F_FileReadln, 0},
      {"file_eof", F_FileEof, 0},
      {"file_write_string", F_FileWriteString, 1},
      {"file_write_real", F_FileWriteReal, 1},
      {"file_writeln", F_FileWriteln, 0},
      {"file_exists", F_FileExists, 1},
      {"file_delete", F_FileDelete, 1},
      {"file_rename", F_FileRename, 2},
      {"file_copy", F_FileCopy, 2},
      {"directory_exists", F_DirectoryExists, 1},
      {"directory_create", F_DirectoryCreate, 1},
      {"directory_destroy", F_DirectoryDestroy, 1},
      {"file_find_first", F_FileFindFirst, 2},
      {"file_find_next", F_FileFindNext, 0},
      {"file_find_close", F_FileFindClose, 0},
      {"file_attributes", F_FileAttributes, 2},
      {"filename_name", F_FilenameName, 1},
      {"filename_path", F_FilenamePath, 1},
      {"filename_dir", F_FilenameDir, 1},
      {"filename_drive", F_FilenameDrive, 1},
      {"filename_ext", F_FilenameExt, 1},
      {"filename_change_ext", F_FilenameChangeExt, 2},
      {"execute_program", F_ExecuteProgram, 3},
      {"execute_shell", F_ExecuteShell, 2},
      {"parameter_count", F_ParameterCount, 0},
      {"parameter_string", F_ParameterString, 1},
      {"environment_get_variable", F_EnvironmentGetVariable, 1},
  };
  Builtin_AddAll(kFirst);
  RegisterRegistryFunctions();
  RegisterIniFunctions();
  static const SBuiltinEntry kSecond[] = {
      {"http_post_string", F_HttpPostString, 2},
      {"http_get", F_HttpGet, 1},
      {"http_get_file", F_HttpGetFile, 2},
      {"http_request", F_HttpRequest, 4},
      {"json_encode", F_JsonEncode, 1},
      {"json_decode", F_JsonDecode, 1},
      {"zip_unzip", F_ZipUnzip, 2},
  };
  Builtin_AddAll(kSecond);
}
