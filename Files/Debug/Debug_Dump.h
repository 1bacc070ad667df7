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

class CInstance;

// The instance record: motion, image, alarms, path, box, sprite size,
// physics and time-line fields, then its own variables.
void Debug_WriteInstance(IBuffer* b, CInstance* inst);
// uint32 total, uint32 count sent (at most 50; a negative start sends all
// only when the total is at most 50).
int32_t Debug_WriteRange(IBuffer* b, int32_t total, int32_t start);
// Container range of one ds kind (0 list, 1 map, 2 stack, 3 queue,
// 4 priority, 5 grid); uint32 0xFFFFFFFF for a missing container.
void Debug_WriteDSRange(IBuffer* b, uint32_t kind, uint32_t index, int32_t start);
// Replaces one element with a copy of the value; false when the position,
// the index or the slot is bad.
bool Debug_SetDSValue(uint32_t kind, uint32_t index, uint32_t position, uint32_t row, const ScriptValue* value);
// The rows of an array (command 11): reference, row count, start, rows sent,
// then each row's length and values (at most 10 rows).
void Debug_WriteArrayRows(IBuffer* b, uint64_t reference, const struct ScriptArray* array, int32_t start);

struct VMContext;
// The call stack (uint32 0xFFFFFFFF when not wanted): the running script's
// arguments, then per frame its code address, offset, self and other ids,
// saved arguments and locals.
void Debug_WriteCallStack(IBuffer* b, const VMContext* ctx, bool wanted);

// Not wanted: uint32 0. Wanted: uint32 35, the wanted values of render
// states 1 to 32, the draw colour, the draw alpha (0-255) and the 3D flag.
void Debug_WriteGraphicsState(IBuffer* b, bool wanted);
// Not wanted: uint32 0. Wanted: int32 the texture slot count and, when above
// 0, the application surface's id, uint32 n and the n surface ids.
void Debug_WriteSurfaceList(IBuffer* b, bool wanted);
