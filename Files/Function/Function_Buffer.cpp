/*
 * Carries out the script calls that create, access, save, load, hash and encode buffers, and
 * registers the whole buffer_ family by name. A call checks its arguments against a letter
 * pattern, turns the script's index into an IBuffer and lets that object do the work, with a
 * fallback result for calls that stop early. New buffers loaded from a file or decoded from text
 * pass through Buffer_StoreNewOrReport, which supplies the index returned to the script. The
 * buffers themselves live in the slot table behind Buffer_Get.
 */
#include "Files/Function/Function_Buffer.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Buffer_Internal.h"
#include "Files/IO/LoadSave.h"
#include "Platform/MemoryManager.h"

using namespace BufferBuiltin;

BUFFER_BUILTIN(BufferCreate) {
  Result_SetReal(result, -1);
  if (!CheckArgs(argc, args, "rrr", "buffer_create: Illegal argument count", "buffer_create: Illegal argument type"))
    return;
  // Conversion comes before the range tests, so a size beyond 32 bits, which Int turns into the
  // lowest integer, fails the size test below. The kind is not tested, because Buffer_Create makes
  // a standard buffer for unknown kinds.
  int32_t size = Int(args[0]), kind = Int(args[1]), alignment = Int(args[2]);
  if (size < 1) {
    Error_Report("buffer_create: Illegal size", false);
    return;
  }
  // Both ends are allowed: 1 and 1024 pass, while 0 and 1025 are reported and leave the result at
  // -1.
  if (alignment < 1 || alignment > 1024) {
    Error_Report("buffer_create: Illegal alignment size", false);
    return;
  }
  Result_SetReal(result, Buffer_Create(size, kind, alignment));
}

BUFFER_BUILTIN(BufferDelete) {
  Result_SetReal(result, 0);
  if (!CheckArgs(argc, args, "r")) return;
  IBuffer* b = Buffer_Get(Int(args[0]));
  if (!b) return;
  // Buffer_Delete makes no use-count check, so this test is what keeps a buffer alive while
  // something still holds it. The result is 0 whether or not the buffer was deleted.
  if (b->useCount > 0) {
    Error_Report("Cannot delete buffer, it's in use", false);
    return;
  }
  Buffer_Delete(Int(args[0]));
}

BUFFER_BUILTIN(BufferWrite) {
  IBuffer* b = Checked(result, -1, argc, args, "rr*");
  if (!b) return;
  int32_t type = Int(args[1]);
  // Write gets only the type and an address, so the value's kind has to be matched to the type
  // here. Text with a numeric type, or a number with the string type, is reported and nothing is
  // written.
  if (type == eBuffer_String ? !IsString(args[2]) : !IsReal(args[2])) {
    Error_Report("Wrong lcl type for buffer type", false);
    return;
  }
  Result_SetReal(result, b->Write(type, &args[2].real));
}

BUFFER_BUILTIN(BufferRead) {
  IBuffer* b = Checked(result, 0, argc, args, "rr");
  if (!b) return;
  Value_Free(result);
  b->Read(Int(args[1]), result);
}

BUFFER_BUILTIN(BufferPoke) {
  IBuffer* b = Checked(result, 0, argc, args, "rrrr");
  if (!b) return;
  int32_t type = Int(args[2]);
  if (type == eBuffer_String) return;  // a real is no text
  b->Poke(Int(args[1]), type, &args[3].real);
}

BUFFER_BUILTIN(BufferPeek) {
  IBuffer* b = Checked(result, 0, argc, args, "rrr");
  if (!b) return;
  Value_Free(result);
  b->Peek(Int(args[1]), Int(args[2]), result);
}

BUFFER_BUILTIN(BufferSeek) {
  IBuffer* b = Checked(result, -1, argc, args, "rrr");
  if (b) Result_SetReal(result, b->Seek(Int(args[1]), Int(args[2])));
}

BUFFER_BUILTIN(BufferSave) {
  IBuffer* b = Checked(result, 0, argc, args, "rs");
  if (b) b->Save(args[1].str, 0, -1);
}

BUFFER_BUILTIN(BufferSaveExt) {
  IBuffer* b = Checked(result, 0, argc, args, "rsrr");
  if (b) b->Save(args[1].str, Int(args[2]), Int(args[3]));
}

BUFFER_BUILTIN(BufferLoad) {
  Result_SetReal(result, -1);
  if (!CheckArgs(argc, args, "s")) return;
  IBuffer* b = new Buffer_Standard();
  // The buffer has no slot yet. Buffer_StoreNewOrReport gets it together with the outcome, so a
  // failed load is handled there and not here.
  bool ok = b->Load(args[0].str, 0, -1, 0);
  Result_SetReal(result, Buffer_StoreNewOrReport(b, ok));
}

BUFFER_BUILTIN(BufferLoadExt) {
  IBuffer* b = Checked(result, 0, argc, args, "rsr");
  // buffer_load_ext(b, f, 16) makes the same Load call as buffer_load_partial(b, f, 0, -1, 16).
  if (b) b->Load(args[1].str, 0, -1, Int(args[2]));
}

BUFFER_BUILTIN(BufferLoadPartial) {
  IBuffer* b = Checked(result, 0, argc, args, "rsrrr");
  if (b) b->Load(args[1].str, Int(args[2]), Int(args[3]), Int(args[4]));
}

BUFFER_BUILTIN(BufferCopy) {
  Result_SetReal(result, 0);
  if (!CheckArgs(argc, args, "rrrrr")) return;
  int32_t srcIndex = Int(args[0]), destIndex = Int(args[3]);
  IBuffer* src = Buffer_Get(srcIndex);
  IBuffer* dest = Buffer_Get(destIndex);
  // Both lookups are tested before the indexes are compared, so two equal but invalid indexes get
  // the index error.
  if (!src || !dest) {
    Error_Report("Illegal Source Buffer Index", false);
    return;
  }
  if (srcIndex == destIndex) {
    Error_Report("Source and Destination buffers can't be the same", false);
    return;
  }
  src->CopyTo(Int(args[1]), Int(args[2]), dest, Int(args[4]));
}

BUFFER_BUILTIN(BufferFill) {
  IBuffer* b = Checked(result, 0, argc, args, "rrrrr");
  if (!b) return;
  int32_t type = Int(args[2]);
  if (type == eBuffer_String) return;  // a real is no text
  // The script passes the value before the size, while Fill takes the size first, hence args[4]
  // ahead of args[3].
  b->Fill(Int(args[1]), Int(args[4]), type, &args[3].real, -1, true);
}

BUFFER_BUILTIN(BufferGetSize) {
  IBuffer* b = Checked(result, -1, argc, args, "r");
  if (b) Result_SetReal(result, b->size);
}

BUFFER_BUILTIN(BufferTell) {
  IBuffer* b = Checked(result, -1, argc, args, "r");
  if (b) Result_SetReal(result, b->position);
}

BUFFER_BUILTIN(BufferResize) {
  IBuffer* b = Checked(result, 0, argc, args, "rr");
  // A size past the 32-bit range arrives as the lowest integer: refused with the rest.
  if (b && !b->Resize(Int(args[1]))) Error_Report("buffer_resize: Illegal size", false);
}

namespace {
// Gives the result the string kind with a null text pointer, so a hash call that stops early still
// returns a string and not a number. Code that takes script strings must therefore accept null
// text, as BufferAsyncGroupBegin does.
void SetEmptyString(ScriptValue* result) {
  Value_Free(result);
  result->str = nullptr;
  result->flags = 0;
  result->kind = VALUE_STRING;
}
}  // namespace

BUFFER_BUILTIN(BufferMD5) {
  SetEmptyString(result);
  if (!CheckArgs(argc, args, "rrr")) return;
  if (IBuffer* b = BufferArg(args[0])) b->MD5(result, Int(args[1]), Int(args[2]));
}

BUFFER_BUILTIN(BufferSHA1) {
  SetEmptyString(result);
  if (!CheckArgs(argc, args, "rrr")) return;
  if (IBuffer* b = BufferArg(args[0])) b->SHA1(result, Int(args[1]), Int(args[2]));
}

BUFFER_BUILTIN(BufferBase64Encode) {
  IBuffer* b = Checked(result, -1, argc, args, "rrr");
  if (b) b->Base64Encode(result, Int(args[1]), Int(args[2]));
}

BUFFER_BUILTIN(BufferBase64Decode) {
  Result_SetReal(result, -1);
  if (!CheckArgs(argc, args, "s")) return;
  IBuffer* b = new Buffer_Standard();
  bool ok = b->Base64Decode(args[0].str, 0, -1);
  Result_SetReal(result, Buffer_StoreNewOrReport(b, ok));
}

BUFFER_BUILTIN(BufferBase64DecodeExt) {
  IBuffer* b = Checked(result, 0, argc, args, "rsr");
  if (b) b->Base64Decode(args[1].str, Int(args[2]), -1);
}

BUFFER_BUILTIN(BufferSizeof) {
  Result_SetReal(result, -1);
  if (CheckArgs(argc, args, "r")) Result_SetReal(result, Buffer_TypeSize(Int(args[0])));
}

BUFFER_BUILTIN(BufferGetAddress) {
  Result_SetReal(result, -1);
  if (!CheckArgs(argc, args, "r", "buffer_get_address: Illegal argument count",
                 "buffer_get_address: Illegal argument type"))
    return;
  IBuffer* b = BufferArg(args[0], "buffer_get_address: Illegal Buffer Index");
  if (!b) return;
  Value_Free(result);
  // The script gets the buffer's own memory, not a copy, so the pointer is good only while the
  // buffer keeps this data block.
  result->ptr = b->data;
  result->flags = 0;
  result->kind = VALUE_PTR;
}

// A surface's pixels into the buffer, row by row with a gap after each row.

STARTUP_CODE void InitBufferFunctions() {
  // Ids follow from the row order, so a row inserted or removed shifts the ids of those after it.
  // The number is the argument count: buffer_copy has 5, matching its pattern rrrrr.
  static const SBuiltinEntry kEntries[] = {
      {"buffer_create", F_BufferCreate, 3},
      {"buffer_delete", F_BufferDelete, 1},
      {"buffer_write", F_BufferWrite, 3},
      {"buffer_read", F_BufferRead, 2},
      {"buffer_poke", F_BufferPoke, 4},
      {"buffer_peek", F_BufferPeek, 3},
      {"buffer_seek", F_BufferSeek, 3},
      {"buffer_save", F_BufferSave, 2},
      {"buffer_save_ext", F_BufferSaveExt, 4},
      {"buffer_load", F_BufferLoad, 1},
      {"buffer_load_ext", F_BufferLoadExt, 3},
      {"buffer_load_partial", F_BufferLoadPartial, 5},
      {"buffer_save_async", F_BufferSaveAsync, 4},
      {"buffer_load_async", F_BufferLoadAsync, 4},
      {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
      {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
      {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
      {"buffer_copy", F_BufferCopy, 5},
      {"buffer_fill", F_BufferFill, 5},
      {"buffer_get_size", F_BufferGetSize, 1},
      {"buffer_tell", F_BufferTell, 1},
      {"buffer_resize", F_BufferResize, 2},
      {"buffer_md5", F_BufferMD5, 3},
      {"buffer_sha1", F_BufferSHA1, 3},
      {"buffer_base64_encode", F_BufferBase64Encode, 3},
      {"buffer_base64_decode", F_BufferBase64Decode, 1},
      {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
      {"buffer_sizeof", F_BufferSizeof, 1},
      {"buffer_get_address", F_BufferGetAddress, 1},
      {"buffer_get_surface", F_BufferGetSurface, 5},
      {"buffer_set_surface", F_BufferSetSurface, 5},
      {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
      {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
      {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
  };
  Builtin_AddAll(kEntries);
}
