/*
 * Gives scripts the ds_queue_ functions on top of the slot table g_DsQueues. Routines look up a
 * CDS_Queue by its rounded id and forward to it, and reads from an empty queue answer real 0.
 */
#include "Files/Function/Function_DS_Internal.h"

#include "Files/Support/DS_Queue.h"

using namespace DsBuiltin;

// --- Queues

DS_BUILTIN(DsQueueCreate) { Result_SetReal(result, DsQueue_NewIndex()); }

DS_SLOT_BUILTINS(Queue, g_DsQueues)

DS_BUILTIN(DsQueueEnqueue) {
  // Only the id is required: with no values the loop does not run and the call passes without a
  // report, unlike DsStackPush.
  if (!HaveArgs(argc, 1)) return;
  CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0));
  if (!q) return;
  for (int32_t i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

DS_BUILTIN(DsQueueDequeue) {
  if (!HaveArgs(argc, 1)) return;
  // Dequeue returns a pointer, so the value is copied into result at once; null becomes 0.
  if (CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0))) ReturnValueOrZero(result, q->Dequeue());
}

DS_BUILTIN(DsQueueHead) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0))) ReturnValueOrZero(result, q->Head());
}

DS_BUILTIN(DsQueueTail) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Queue* q = Lookup(g_DsQueues, IdArg(args, 0))) ReturnValueOrZero(result, q->Tail());
}

DS_BUILTIN(DsQueueWrite) { WriteText(result, argc, args, g_DsQueues); }

DS_BUILTIN(DsQueueRead) { ReadText(argc, args, g_DsQueues); }

// --- Registration

STARTUP_CODE void DsQueue_RegisterBuiltins() {
  // Enqueue is entered with -1 because it takes any number of values.
  static const SBuiltinEntry kEntries[] = {
    {"ds_queue_create", F_DsQueueCreate, 0},
    {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},
    {"ds_queue_read", F_DsQueueRead, 2},
  };
  Builtin_AddAll(kEntries);
}
