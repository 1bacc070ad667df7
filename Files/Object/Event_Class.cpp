/*
 * Loads the code of an event from the game image, compiles it when it came as text, and runs it.
 * The image supplies either an index into ready-made code or source text, and the same mode test
 * decides both how an entry is loaded and whether Compile has work to do. The event owns its code
 * object and replaces it through SetCode.
 */
#include "Files/Object/Event_Class.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Compiled.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_EventName.h"
#include "Files/Code/Code_Exec.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Action.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_CurrentEvent.h"
#include "Files/Runner/Runner_FormCheck.h"

bool Event_CodeByIndex() { return Code_CompiledMode() || Code_EntryCount() > 0; }

CEvent::~CEvent() { delete code; }

void CEvent::SetCode(CCode* newCode) {
  // Setting the same object again must not delete it.
  if (newCode == code) return;
  delete code;
  code = newCode;
}

// Offsets are checked by subtracting from the image length, since adding to an offset could wrap.
// Only the first action record is used, and a count of 0 succeeds without changing the event.
STARTUP_CODE bool CEvent::LoadFromEntry(const uint8_t* image, uint32_t imageLength, uint32_t actionsOffset) {
  if (actionsOffset == 0 || actionsOffset > imageLength || imageLength - actionsOffset < 4) return false;
  uint32_t count = Form_ReadU32(image + actionsOffset);
  if (count == 0) return true;
  if (imageLength - actionsOffset < 8) return false;
  uint32_t action = Form_ReadU32(image + actionsOffset + 4);
  if (action == 0 || action > imageLength || imageLength - action < EVENT_ACTION_RECORD_SIZE) return false;
  if (Event_CodeByIndex()) {
    sourceText = "";
    SetCode(CCode::FromIndex(static_cast<int32_t>(Form_ReadU32(image + action + 32)), false));
    return true;
  }
  uint32_t textOffset = Form_ReadU32(image + action + 60);
  const char* text = "";
  if (textOffset != 0) {
    // The text must end with a NUL inside the image, or reading it would run past the end.
    if (textOffset >= imageLength || memchr(image + textOffset, 0, imageLength - textOffset) == nullptr) return false;
    text = reinterpret_cast<const char*>(image + textOffset);
  }
  sourceText = text;
  SetCode(CCode::FromText(text, false));
  return true;
}

bool CEvent::Compile() {
  if (Event_CodeByIndex() || code == nullptr) return true;
  char name[256];
  // The name comes from the running event's globals, so they must be set before compiling.
  snprintf(name, sizeof name, "Object.%s.%s.%d", Object_GetName(Run_EventObject),
           Event_ShortName(Run_EventType, Run_EventNumber), int(Run_EventAction));
  if (code->Compile(name)) return true;
  char message[1024];
  const char* why = Error_GetText();
  snprintf(message, sizeof message, "COMPILATION ERROR in code action\n%s", why ? why : "");
  Error_Report(message, true);
  return false;
}

bool CEvent::Execute(CInstance* self, CInstance* other, CCodeBatch* batch) {
  uint8_t relative = Action_RelativeFlag;
  // The code starts with the flag cleared, and the caller's value is put back afterwards.
  Action_RelativeFlag = 0;
  ScriptValue result = {};
  bool ok = batch != nullptr ? batch->RunReport(self, other, &result) : Code_ExecuteReport(self, other, code, &result);
  Value_Free(&result);
  Action_RelativeFlag = relative;
  return ok;
}
