// Records the debugger's replies carry: script values, variable lists, the
// room's instance list and the ds slot-table lengths.
#pragma once
#include <cstdint>

class IBuffer;
class CVariableList;
struct ScriptValue;

// The kind word, then by kind: real float64, string, array/pointer uint64
// reference, int64 uint64, int32 int32; nothing more for other kinds.
void Debug_WriteValue(IBuffer* b, const ScriptValue* value);
// uint32 count (0 unless the list exists and is wanted), then id and value per variable.
void Debug_WriteVariables(IBuffer* b, const CVariableList* list, bool wanted);
// uint32 n (0 unless wanted), then id and object index of each room instance.
void Debug_WriteInstanceList(IBuffer* b, bool wanted);
// The slot-table lengths of ds_list, ds_stack, ds_map, ds_queue, ds_priority, ds_grid.
void Debug_WriteDSCounts(IBuffer* b);
