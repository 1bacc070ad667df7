/*
 * Gives scripts the ds_stack_ functions on top of the slot table g_DsStacks. Routines look up a
 * CDS_Stack by id and forward to it, and reads from an empty stack answer real 0.
 */
#include "Files/Function/Function_DS_Internal.h"

#include "Files/Support/DS_Stack.h"

using namespace DsBuiltin;

// --- Stacks

DS_BUILTIN(DsStackCreate) { Result_SetReal(result, DsStack_NewIndex()); }

DS_SLOT_BUILTINS(Stack, g_DsStacks)

DS_BUILTIN(DsStackPush) {
  if (argc < 2) {  // the id alone pushes nothing and is reported like a missing structure
    Ds_ReportMissing();
    return;
  }
  // Push truncates its id while pop and top round theirs, so 1.7 pushes to stack 1 but pops from
  // stack 2.
  CDS_Stack* s = Lookup(g_DsStacks, IdArgTruncated(args, 0));
  if (!s) return;
  // Values go on in argument order, so the last argument is pushed last.
  for (int32_t i = 1; i < argc; ++i) s->Push(&args[i]);
}

DS_BUILTIN(DsStackPop) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Stack* s = Lookup(g_DsStacks, IdArg(args, 0))) ReturnValueOrZero(result, s->Pop());
}

DS_BUILTIN(DsStackTop) {
  if (!HaveArgs(argc, 1)) return;
  if (CDS_Stack* s = Lookup(g_DsStacks, IdArg(args, 0))) ReturnValueOrZero(result, s->Top());
}

DS_BUILTIN(DsStackWrite) { WriteText(result, argc, args, g_DsStacks); }

DS_BUILTIN(DsStackRead) { ReadText(argc, args, g_DsStacks); }

// --- Registration

STARTUP_CODE void DsStack_RegisterBuiltins() {
  // Push is entered with -1, as it accepts one or more values after the id.
  static const SBuiltinEntry kEntries[] = {
    {"ds_stack_create", F_DsStackCreate, 0},
    {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},
    {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},
  };
  Builtin_AddAll(kEntries);
}
