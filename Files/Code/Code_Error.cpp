/*
 * Builds the texts of compile and run-time errors, shows them in a modal form and records whether
 * the game must end. A compile error is only stored as the error text, to which script headings
 * can be added. A run-time error goes through Error_Report, which gathers the event, the code
 * position and the call stack, and then through Error_Show, which runs the form and starts the
 * shutdown on an abort. All of it shares the file's global state, which Error_ResetState puts back
 * to its start values.
 */
#include "Files/Code/Code_Error.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/UTF8.h"
#include "Files/Code/Code_ErrStreamConsole.h"
#include "Files/Code/Code_EventName.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Services.h"
#include "Host/Host_Dialog.h"
#include "Platform/MemoryManager.h"

CErrorForm g_ErrorForm = {nullptr, false};

uint8_t Debug_ErrorsCaptured = 0;

namespace {

// This text and the last message are owned copies, replaced through SetOwned; the getters lend
// them out, so a borrowed pointer ends with the next set.
char* g_errorText = nullptr;
char* g_lastMessage = nullptr;
bool g_occurred = false;
// Once set, Error_Report and Error_Show show nothing more, so errors raised during the shutdown
// open no further forms.
bool g_aborting = false;
bool g_fatalEnd = false;  // the abort came from a fatal report, not a choice in the form
bool g_display = true;
bool g_abortOnEveryError = false;
char g_shaderName[256];
bool g_shaderFragment = false;

constexpr int32_t kHeadingSize = 32768;
const char kHashLine[] =
    "############################################################################################\n";
const char kDashLine[] =
    "--------------------------------------------------------------------------------------------\n";
static_assert(sizeof(kHashLine) == 94 && sizeof(kDashLine) == 94, "rulers are 92 characters");

// Error button ids of the form, as its dialog resource numbers them.
constexpr int32_t kAbort = 1, kIgnore = 0, kCopy = 1063, kClear = 1064;

void SetOwned(char*& slot, const char* text) {
  // The copy is made before the old block is freed, so text may point into the slot's own string.
  char* copy = text ? String_Dup(text) : nullptr;
  if (slot) MEM_FREE(slot);
  slot = copy;
}

// Object-event code carries its action number at the end of its name.
void TakeActionNumber(const char* name, int32_t* action) {
  // Other names leave the action as the caller set it. A name ending in "_12" gives 12, and one
  // without digits at its end gives 0.
  if (!name || std::strncmp(name, "lcl_Object", 10) != 0) return;
  size_t end = std::strlen(name), start = end;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  int64_t n = 0;
  for (size_t i = start; i < end && n < 1000000000; ++i) n = n * 10 + (name[i] - '0');
  *action = int32_t(n);
}

// Where one piece of running code stands, with its "#line" name when it has one.
struct CodeLine {
  bool hasTable = false;
  const VM_LINE_ENTRY* entry = nullptr;
  int32_t line = 0;
  // Owned and freed with the struct. shownName may point to it, so that name is valid only while
  // the CodeLine lives.
  char* directiveName = nullptr;
  const char* shownName = nullptr;
  ~CodeLine() {
    if (directiveName) MEM_FREE(directiveName);
  }
};

void Locate(CodeLine* at, const char* codeName, const VM_LINE_ENTRY* table, int32_t count, int32_t offset,
            const char* source) {
  at->shownName = codeName ? codeName : "";
  // Without a line table only the name is known: hasTable stays false and line stays 0, which the
  // report checks before it prints a position.
  if (!table) return;
  at->hasTable = true;
  at->entry = VM_FindDebugLine(table, count, offset);
  at->line = VM_ResolveLineDirective(at->entry, source, &at->directiveName);
  if (at->directiveName) at->shownName = at->directiveName;
}

void DumpList(const char* title, const IErrorVariableDump* list) {
  if (!list || list->IsEmpty()) return;
  Code_Console(CODE_CONSOLE_OUTPUT)->Output("%s", kDashLine);
  Code_Console(CODE_CONSOLE_OUTPUT)->Output("%s", title);
  list->Dump(Code_Console(CODE_CONSOLE_OUTPUT));
}

// The stretch of a long line shown around an error's position. Reports that
// carry a compile error are cut to 1,024 bytes, which a whole long line (a
// long string, a table on one line) would fill before the message.
struct ShownPart {
  // Byte offsets into the source, with end one past the last byte shown; before and after are
  // "..." on a side that was cut, else empty.
  int32_t start, end;
  const char* before;
  const char* after;
};

ShownPart Around(const char* source, int32_t start, int32_t end, int32_t position) {
  constexpr int32_t kWhole = 240, kSide = 120;
  ShownPart part = {start, end, "", ""};
  // Up to 240 bytes are shown whole. In a line from 0 to 1000 with the error at 500, bytes 380 to
  // 620 are shown with dots on both sides; with the error at 50 the start stays 0 and the end
  // becomes 170.
  if (end - start <= kWhole) return part;
  if (position - start > kSide) {
    // A cut can land inside a UTF-8 character. The start moves forward and the end moves back past
    // continuation bytes, so no partial character is quoted.
    part.start = position - kSide;
    while (part.start < position && (uint8_t(source[part.start]) & 0xC0) == 0x80) ++part.start;
    part.before = "...";
  }
  if (end - position > kSide) {
    part.end = position + kSide;
    while (part.end > position && (uint8_t(source[part.end]) & 0xC0) == 0x80) --part.end;
    part.after = "...";
  }
  return part;
}

// A growable text for the form.
struct GrowText {
  char* data = nullptr;
  size_t length = 0, capacity = 0;
  void Add(const char* s, size_t n) {
    // The extra byte is for the terminator, which is written after every addition. Capacity starts
    // at 256 and doubles: 250 bytes held and 10 more need 261, so it becomes 512.
    if (length + n + 1 > capacity) {
      size_t grown = capacity ? capacity : 256;
      while (length + n + 1 > grown) grown *= 2;
      data = static_cast<char*>(MEM_REALLOC(data, grown));
      capacity = grown;
    }
    std::memcpy(data + length, s, n);
    length += n;
    data[length] = '\0';
  }
  void Add(const char* s) { Add(s, std::strlen(s)); }
};

}  // namespace

// --- State

const char* Error_GetText() { return g_errorText; }
void Error_SetText(const char* text) { SetOwned(g_errorText, text); }
const char* Error_GetLastMessage() { return g_lastMessage; }
void Error_SetLastMessage(const char* text) { SetOwned(g_lastMessage, text); }
bool Error_GetOccurred() { return g_occurred; }
void Error_SetOccurred(bool occurred) { g_occurred = occurred; }
bool Error_IsAborting() { return g_aborting; }
bool Error_EndedFatally() { return g_fatalEnd; }
void Error_SetDisplay(bool on) { g_display = on; }
bool Error_GetDisplay() { return g_display; }
STARTUP_CODE void Error_SetAbortOnEveryError(bool on) { g_abortOnEveryError = on; }

void Error_SetShader(const char* name, bool fragment) {
  // A name longer than 255 bytes is cut to fit, and null becomes an empty name.
  std::snprintf(g_shaderName, sizeof(g_shaderName), "%s", name ? name : "");
  g_shaderFragment = fragment;
}

void Error_ApplyDisplayChanges() {
  if (g_CodeServices.ApplyDisplayChanges) g_CodeServices.ApplyDisplayChanges();
}

void Error_ResetState() {
  SetOwned(g_errorText, nullptr);
  SetOwned(g_lastMessage, nullptr);
  // The form's text is a separate owned block, so it is released along with the two messages.
  SetOwned(g_ErrorForm.text, nullptr);
  g_ErrorForm.canIgnore = false;
  g_occurred = false;
  g_aborting = false;
  g_fatalEnd = false;
  g_display = true;
  g_abortOnEveryError = false;
  g_shaderName[0] = '\0';
  g_shaderFragment = false;
  g_ErrorPending = false;
  Debug_ErrorsCaptured = 0;
}

// --- Compile errors

void Error_Compile(const char* source, int32_t codeKind, int32_t position, const char* message) {
  Error_ApplyDisplayChanges();
  // Only the first error is kept. Later ones return here until g_ErrorPending is cleared, so
  // follow-on errors cannot replace the one that caused them.
  if (g_ErrorPending) return;
  g_ErrorPending = true;
  SetOwned(g_errorText, nullptr);
  if (!source) source = "";
  if (!message) message = "";

  size_t fullLength = std::strlen(source);
  int32_t length = fullLength > 0x7FFFFFFEu ? 0x7FFFFFFE : int32_t(fullLength);
  // The position is held within the text, so the scans below stay inside it; a position equal to
  // the length means the error is at the end.
  if (position < 0) position = 0;
  if (position > length) position = length;
  int32_t line = 1, column = 0;
  for (int32_t i = 0; i < position; ++i) {
    if (source[i] == '\n') {
      ++line;
      column = 0;
    } else if (source[i] != '\r') {
      ++column;
    }
  }
  int32_t start = position;
  while (start > 0 && source[start - 1] != '\n') --start;
  int32_t end = start;
  while (end < length && source[end] != '\n') ++end;
  // A line of a text stored with CRLF ends is quoted without its CR.
  if (end > start && source[end - 1] == '\r') --end;

  TErrStreamConsole text;
  if (codeKind == CODE_KIND_PROGRAM) {
    ShownPart part = Around(source, start, end, position);
    text.Output("Error in code at line %d:\n   %s%.*s%s\n\nat position %d: %s", line, part.before,
                int(part.end - part.start), source + part.start, part.after, column + 1, message);
  } else {
    ShownPart part = Around(source, 0, length, position);
    text.Output("Error in expression: %s%.*s%s\n position %d: %s", part.before, int(part.end - part.start),
                source + part.start, part.after, column + 1, message);
  }
  // The console's buffer goes away with this function, so the global takes its own copy.
  SetOwned(g_errorText, text.Text());
}

void Error_NameScript(const char* name) {
  // At most 1,023 bytes. A longer text loses its middle, never its heading
  // nor its end: the report names the script the error came through and
  // keeps the failing statement's message (deep recursion stacks headings).
  constexpr size_t kKept = 1023;
  static const char kGap[] = "\n...\n";
  constexpr size_t kGapLength = sizeof(kGap) - 1;
  const char* inner = Error_GetText();
  if (!inner) inner = "";
  char text[kKept + 2];
  int n = std::snprintf(text, sizeof(text), "In script %s:\n", name ? name : "");
  if (n < 0) return;
  // A very long script name can fill the buffer by itself, so the heading is held to the same
  // limit before the remaining room is worked out.
  size_t length = UTF8_CutLength(text, std::strlen(text), kKept);
  const size_t innerLength = std::strlen(inner);
  size_t room = kKept - length;
  if (innerLength <= room) {
    std::memcpy(text + length, inner, innerLength);
    length += innerLength;
  } else if (room > kGapLength) {
    // With no room beyond the gap mark the inner text is left out and only the heading stays.
    // Otherwise, a 15-byte heading leaves 1008 bytes; less 5 for the gap that is 1003, so a
    // 2000-byte text keeps up to 502 bytes of its front and its last 501.
    room -= kGapLength;
    const size_t front = UTF8_CutLength(inner, innerLength, room - room / 2);
    // The tail may begin inside a character; skipping its continuation bytes makes the tail
    // slightly shorter, never longer than its share.
    size_t back = innerLength - room / 2;
    while (back < innerLength && (uint8_t(inner[back]) & 0xC0) == 0x80) ++back;
    std::memcpy(text + length, inner, front);
    std::memcpy(text + length + front, kGap, kGapLength);
    std::memcpy(text + length + front + kGapLength, inner + back, innerLength - back);
    length += front + kGapLength + innerLength - back;
  }
  text[length] = '\0';
  // inner still points at the stored error text, so that text is replaced only now that everything
  // needed has been copied out of it.
  Error_SetText(text);
}

// --- The report

void Error_Report(const char* message, bool fatal) {
  if (!message) message = "";
  char* heading = static_cast<char*>(MEM_ALLOC(kHeadingSize));
  const char* prefix = fatal ? "FATAL " : "";
  const SCodeEvent event = Code_RunningEvent();
  // The event's action number counts from 0 and is shown from 1. A number found in a code name
  // replaces it as it stands.
  int32_t action = event.action + 1;

  // The context is null when no service is installed or the service gives none; the report then
  // has no position, stack or instance variables.
  const ErrorVMContext* ctx = g_CodeServices.ErrorContext ? g_CodeServices.ErrorContext() : nullptr;
  CodeLine current;
  if (ctx) {
    Locate(&current, ctx->codeName, ctx->lineTable, ctx->lineCount, ctx->offset, ctx->source);
    TakeActionNumber(current.directiveName, &action);
  }

  TErrStreamConsole stack;
  if (ctx && ctx->callDepth > 0) {
    stack.Append(kDashLine);
    stack.Output("stack frame is\n%s (line %d)\n", current.shownName, current.hasTable ? current.line : 0);
    // The depth can be larger than the number of frames recorded, so the smaller of the two limits
    // the loop.
    int32_t frames = ctx->callDepth < ctx->frameCount ? ctx->callDepth : ctx->frameCount;
    for (int32_t i = 0; i < frames && ctx->frames; ++i) {
      const ErrorCallFrame& f = ctx->frames[i];
      if (!f.codeName) break;
      if (f.lineTable) {
        CodeLine at;
        Locate(&at, f.codeName, f.lineTable, f.lineCount, f.returnOffset, f.source);
        // Each frame may overwrite the action, so the last frame that names an object event
        // decides the number in the heading. This is why the stack is walked before the heading is
        // written.
        TakeActionNumber(at.directiveName, &action);
        stack.Output("called from - %s (line %d) - %s\n", at.shownName, at.line,
                     VM_GetSourceLineText(at.entry, f.source));
      } else {
        stack.Output("%s\n", f.codeName);
      }
    }
  }

  // The running event selects the wording of the heading. Shader failures always read as fatal,
  // whatever the fatal argument says.
  if (event.type == EVENT_TYPE_SHADER_FAILED) {
    std::snprintf(heading, kHeadingSize, "%sShaderName: %s\n\n\n%s\n",
                  g_shaderFragment ? "FATAL ERROR in Fragment Shader compilation\n\n"
                                   : "FATAL ERROR in Vertex Shader compilation\n\n",
                  g_shaderName, message);
  } else if (event.type == EVENT_TYPE_TIMELINE_MOMENT) {
    // The lookup service is optional and may find no name; both cases print "<undefined>" instead
    // of passing null to the formatter.
    const char* name = g_CodeServices.TimeLineName ? g_CodeServices.TimeLineName(event.object) : nullptr;
    std::snprintf(heading, kHeadingSize, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                  prefix, action, event.number, name ? name : "<undefined>", message);
  } else if (event.type == EVENT_TYPE_ROOM_CODE || event.type == EVENT_TYPE_INSTANCE_CODE) {
    const char* room = g_CodeServices.RoomName ? g_CodeServices.RoomName(event.object) : nullptr;
    if (event.type == EVENT_TYPE_ROOM_CODE)
      std::snprintf(heading, kHeadingSize, "%sERROR in\ncreation code\nof room %s:\n\n\n%s", prefix,
                    room ? room : "<undefined>", message);
    else
      std::snprintf(heading, kHeadingSize, "%sERROR in\ncreation code\nof instance %d\nin room %s:\n\n\n%s",
                    prefix, event.number, room ? room : "<undefined>", message);
  } else if (event.type == EVENT_TYPE_EXTENSION_CODE) {
    std::snprintf(heading, kHeadingSize, "%sERROR in\n%s code\nof an extension package:\n\n\n%s", prefix,
                  event.number ? "finalization" : "initialization", message);
  } else {
    // The long name lives in a shared buffer; the object name may not, so take it first.
    const char* object = EventName_ObjectName(event.object);
    std::snprintf(heading, kHeadingSize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix,
                  action, Event_LongName(event.type, event.number), object, message);
  }

  // A message cut at the buffer's end loses its last character whole.
  size_t headingLength = std::strlen(heading);
  if (headingLength == size_t(kHeadingSize - 1)) {
    // Walk back over the continuation bytes to the last lead byte, then compare the length it
    // announces with what is there. If the text ends in E2 82, the lead E2 needs three bytes and
    // only two exist, so the text is ended before it; a complete E2 82 AC stays.
    size_t lead = headingLength;
    while (lead > 0 && (uint8_t(heading[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      const uint8_t c = uint8_t(heading[lead - 1]);
      const size_t size = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (lead - 1 + size > headingLength) heading[lead - 1] = '\0';
    }
  }

  TErrStreamConsole report;
  report.Append(kHashLine);
  report.Append(heading);
  report.Append("\n");
  if (ctx) {
    if (current.hasTable)
      report.Output(" at %s (line %d) - %s\n", current.shownName, current.line,
                    VM_GetSourceLineText(current.entry, ctx->source));
    else
      report.Output("at %s\n", current.shownName);
  }
  report.Append(kHashLine);
  report.Append(stack.Text());
  MEM_FREE(heading);

  // Checked only after the heading is freed, so leaving here leaks nothing. The variable dumps are
  // skipped as well.
  if (g_aborting) return;
  Error_Show(report.Text(), fatal);

  // After the form has closed, also when Abort was chosen.
  if (g_display) {
    // The local and self lists come from the context, while the global list has its own service
    // and is written even without one.
    if (ctx) {
      DumpList("Local Variables : \n", ctx->locals);
      DumpList("Self Variables : \n", ctx->selfVariables);
    }
    if (g_CodeServices.GlobalVariables) DumpList("Global Variables : \n", g_CodeServices.GlobalVariables());
  }
}

void Error_ShowMessage(const char* text) {
  if (!text) text = "";
  // The console gets the text even when display is off; only the message box is skipped.
  Code_Console(CODE_CONSOLE_OUTPUT)->Output("%s\n", text);
  if (!g_display) return;
  Error_ApplyDisplayChanges();
  HostDialogButton ok = {1, "OK", true};
  HostMessageBox box = {"Tolva", text, HOST_DIALOG_ERROR, &ok, 1};
  Host_GetDialogProvider()->ShowMessageBox(box);
}

void Error_Show(const char* message, bool abort) {
  if (g_aborting) return;
  // This must come before fatal is taken from abort, so that an ordinary error under this option
  // also counts as a fatal end.
  if (g_abortOnEveryError) abort = true;
  // Asked for by the report (a fatal error, or the game's option that makes
  // every error one), not chosen in the form: the process ends with 255.
  const bool fatal = abort;
  Error_ApplyDisplayChanges();
  // A fatal error gets a form without Ignore and its answer is not used, as the game ends anyway.
  // For other errors the answer decides. With display off no form opens, and a non-fatal error
  // lets the game go on.
  if (g_display) {
    if (abort)
      Error_ShowForm(message, false);
    else
      abort = Error_ShowForm(message, true);
  }
  if (g_CodeServices.ClearInput) g_CodeServices.ClearInput();
  SetOwned(g_lastMessage, message);
  // While errors are captured the console line is left out, but the last message and the occurred
  // flag are still set.
  if (!Debug_ErrorsCaptured) Code_Console(CODE_CONSOLE_OUTPUT)->Output("ERROR!!! :: %s\n", message ? message : "");
  g_occurred = true;
  if (abort) {
    // Set before the quit is requested, so an error raised from those calls is already ignored.
    // Nothing stops the process here: the services are only asked to end the game, and control
    // returns to the caller.
    g_aborting = true;
    g_fatalEnd = fatal;
    if (g_CodeServices.SetPendingRoomCode) g_CodeServices.SetPendingRoomCode(-400);
    if (g_CodeServices.PostQuit) g_CodeServices.PostQuit();
  }
}

// --- The form

char* Error_FormatFormText(const char* text) {
  // The result is a tracked block that the caller must free. The ruler is added first, so even a
  // null or empty text gives a valid string.
  GrowText out;
  out.Add("\r\n___________________________________________\r\n");
  for (size_t i = 0; text && text[i]; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out.Add("\r\n", 2);
      // Two break characters in a row, in any order, make one break.
      char next = text[i + 1];
      // A CRLF pair gives one break and so does "\n\n", which closes up single blank lines; three
      // line feeds in a row give two breaks.
      if (next == '\r' || next == '\n') ++i;
    } else if (c == '\t') {
      out.Add("       ", 7);
    } else {
      out.Add(&c, 1);
    }
  }
  return out.data;
}

bool Error_ShowForm(const char* text, bool canIgnore) {
  Error_ApplyDisplayChanges();
  // The new text is made before the old one is freed, so the caller may pass the form's current
  // text.
  char* formText = Error_FormatFormText(text);
  if (g_ErrorForm.text) MEM_FREE(g_ErrorForm.text);
  g_ErrorForm.text = formText;
  g_ErrorForm.canIgnore = canIgnore;

  if (g_CodeServices.DebuggerTakesErrors && g_CodeServices.DebuggerTakesErrors()) {
    // The debugger shows the error and the game waits there instead.
    if (g_CodeServices.DebuggerPause) g_CodeServices.DebuggerPause(g_ErrorForm.text);
    // False means the user did not choose Abort. Error_Show still ends the game after a fatal
    // error, since it does not use the answer there.
    return false;
  }
  if (g_CodeServices.SettleBeforeModal) g_CodeServices.SettleBeforeModal();

  // Room for all four buttons; without Ignore only three are filled, and count tells the dialog
  // how many to read.
  HostDialogButton buttons[4];
  int32_t count = 0;
  buttons[count++] = {kAbort, "Abort", true};
  if (canIgnore) buttons[count++] = {kIgnore, "Ignore", false};
  buttons[count++] = {kCopy, "Copy", false};
  buttons[count++] = {kClear, "Clear", false};

  IHostDialogProvider* dialogs = Host_GetDialogProvider();
  // Copy and Clear act on the text and then open the box again; only Abort, or Ignore where it is
  // offered, leaves the loop.
  for (;;) {
    HostMessageBox box = {"Code Error", g_ErrorForm.text ? g_ErrorForm.text : " ", HOST_DIALOG_ERROR, buttons,
                          count};
    int32_t chosen = dialogs->ShowMessageBox(box);
    if (chosen == kAbort) return true;
    // Ignore has the id 0, so the canIgnore test keeps a 0 answer from dismissing a form that has
    // no such button.
    if (chosen == kIgnore && canIgnore) return false;
    if (chosen == kCopy) {
      if (g_ErrorForm.text) dialogs->SetClipboardText(g_ErrorForm.text);
    } else if (chosen == kClear) {
      if (g_ErrorForm.text) MEM_FREE(g_ErrorForm.text);
      // The null marks the text as cleared: the box then shows a single space, and Copy leaves the
      // clipboard as it was.
      g_ErrorForm.text = nullptr;
    }
    // Anything else (the close box, Escape) leaves the form open.
  }
}
