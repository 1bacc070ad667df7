/*
 * Makes buffers from vertex buffers, or copies vertices into a buffer that exists. Both paths
 * first get a readable vertex buffer and its stride from ReadableVertexBuffer, then measure it
 * with VertexBytes, turn vertex numbers into byte offsets and hand the copy to
 * Buffer_CopyFromMemory. A start vertex out of range is an error, while a count that runs past the
 * end is cut to what is left.
 */
#include "Files/Function/Function_Buffer_Internal.h"

#include <cstdio>

#include "Files/Graphics_API/Graphics_VertexBuffer.h"
#include "Files/Graphics_API/Graphics_VertexFormat.h"

using namespace BufferBuiltin;

namespace {
// The vertex buffer of a buffer_*_vertex_buffer call, with its stride; reports with the prefix and answers null.
SVertexBuffer* ReadableVertexBuffer(const ScriptValue& v, const char* prefix, const char* missing, const char* frozen,
                                    const char* empty, int32_t* stride) {
  char text[200];
  SVertexBuffer* vb = VertexBuffer_Get(Int(v));
  // The order matters: the null test comes first because the later ones read through vb, and
  // finished is tested before its stride. The stride must be above 0 since callers divide by it.
  const char* problem = !vb ? missing : vb->frozen ? frozen
                        : (vb->vertexCount <= 0 || !vb->finished || vb->finished->stride <= 0 || !vb->data) ? empty
                                                                                                           : nullptr;
  if (problem) {
    std::snprintf(text, sizeof text, "%s%s", prefix, problem);
    Error_Report(text, false);
    return nullptr;
  }
  *stride = vb->finished->stride;
  return vb;
}

// The bytes a vertex buffer really holds: never more than its block.
int64_t VertexBytes(const SVertexBuffer* vb, int32_t stride) {
  // Multiplied in 64 bits so that a large count can't overflow. If the block is smaller than the
  // count claims, the answer is cut to whole vertices: 10 vertices of stride 12 need 120 bytes,
  // but a capacity of 100 gives 100 / 12 = 8 vertices, 96 bytes.
  int64_t bytes = int64_t(vb->vertexCount) * stride;
  return bytes > int64_t(vb->capacity) ? int64_t(vb->capacity) / stride * stride : bytes;
}

void CreateFromVertexBuffer(ScriptValue* result, int32_t argc, ScriptValue* args, bool ext) {
  const char* prefix = ext ? "buffer_create_from_vertex_buffer_ext: " : "buffer_create_from_vertex_buffer: ";
  char text[200];
  result->kind = VALUE_REAL;
  // The answer stays -1 on each early return and becomes the index only once the buffer is made.
  result->real = -1;
  int32_t want = ext ? 5 : 3;
  if (argc != want) {
    std::snprintf(text, sizeof text, "%sIllegal argument count", prefix);
    return Error_Report(text, false);
  }
  for (int32_t i = 0; i < want; ++i)
    if (!IsReal(args[i])) {
      std::snprintf(text, sizeof text, "%sIllegal argument type", prefix);
      return Error_Report(text, false);
    }
  int32_t stride = 0;
  SVertexBuffer* vb = ReadableVertexBuffer(args[0], prefix, "Specified vertex buffer doesn't exist.",
                                           "Can't create buffer from frozen vertex buffer.",
                                           "Can't create buffer from empty vertex buffer.", &stride);
  if (!vb) return;
  int32_t alignment = Int(args[2]);
  // Checked before Buffer_Create, so a refused call takes no slot.
  if (alignment < 1 || alignment > 1024) {
    std::snprintf(text, sizeof text, "%sIllegal alignment size", prefix);
    return Error_Report(text, false);
  }
  int64_t available = VertexBytes(vb, stride) / stride;
  // The plain form copies from vertex 0 to the last one held; only the ext form reads a range from
  // its two further arguments.
  int64_t first = 0, count = available;
  if (ext) {
    count = Int(args[4]);
    first = Int(args[3]);
    if (count <= 0) {
      std::snprintf(text, sizeof text, "%sSpecified number of verts invalid.", prefix);
      return Error_Report(text, false);
    }
    if (first < 0 || first >= available) {
      std::snprintf(text, sizeof text, "%sSpecified start vertex out of range.", prefix);
      return Error_Report(text, false);
    }
    // Subtracting first keeps the range inside the vertices held: with 8 available, first 6 and
    // count 5, count becomes 2.
    if (count > available - first) count = available - first;
  }
  int64_t bytes = count * stride;
  // Buffer sizes are int32_t, so the 64-bit product must be tested before the casts below.
  if (bytes <= 0 || bytes > 0x7FFFFFFF)
    return Error_Report("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
  int32_t index = Buffer_Create(int32_t(bytes), Int(args[1]), alignment);
  result->real = index;
  IBuffer* b = Buffer_Get(index);
  if (!b) return Error_Report("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
  Buffer_CopyFromMemory(b, vb->data, int32_t(VertexBytes(vb, stride)), int32_t(first * stride), int32_t(bytes), 0,
                        false, false, false);
}
}  // namespace

BUFFER_BUILTIN(BufferCreateFromVertexBuffer) { CreateFromVertexBuffer(result, argc, args, false); }
BUFFER_BUILTIN(BufferCreateFromVertexBufferExt) { CreateFromVertexBuffer(result, argc, args, true); }

BUFFER_BUILTIN(BufferCopyFromVertexBuffer) {
  const char* prefix = "buffer_copy_from_vertex_buffer: ";
  result->kind = VALUE_REAL;
  // Stays 0 whatever the outcome; failures show only through the reports.
  result->real = 0;
  if (argc != 5) return Error_Report("buffer_copy_from_vertex_buffer: Illegal argument count", false);
  for (int32_t i = 0; i < 5; ++i)
    if (!IsReal(args[i])) return Error_Report("buffer_copy_from_vertex_buffer: Illegal argument type", false);
  int32_t stride = 0;
  SVertexBuffer* vb = ReadableVertexBuffer(args[0], prefix, "Illegal Vertex Buffer Index",
                                           "Can't copy from frozen vertex buffer.",
                                           "Can't copy from empty vertex buffer.", &stride);
  if (!vb) return;
  int64_t available = VertexBytes(vb, stride) / stride;
  int64_t first = Int(args[1]), count = Int(args[2]);
  if (count <= 0) return Error_Report("buffer_copy_from_vertex_buffer: Specified number of verts invalid.", false);
  if (first < 0 || first >= available)
    return Error_Report("buffer_copy_from_vertex_buffer: Specified start vertex out of range.", false);
  if (count > available - first) count = available - first;
  IBuffer* dest = Buffer_Get(Int(args[3]));
  if (!dest) return Error_Report("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index", false);
  // A destination of size 0 may grow whatever its kind, as there would be no room for the vertices
  // otherwise.
  bool grow = dest->kind == eBuffer_Grow || dest->size == 0;
  Buffer_CopyFromMemory(dest, vb->data, int32_t(VertexBytes(vb, stride)), int32_t(first * stride),
                        int32_t(count * stride), Int(args[4]), grow, dest->kind == eBuffer_Wrap, false);
}
