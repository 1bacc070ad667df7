// Vertex formats, script vertex buffers with their checked and unchecked
// writers, submits and freezing, and the buffer built-ins that read vertex
// buffers back. On the recording device.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_VertexBuffer.h"
#include "Graphics_API/Graphics_VertexBuffer.h"
#include "Graphics_API/Graphics_VertexFormat.h"

namespace {

// Calls the built-ins by name with real arguments, as a script would. Formats, buffers and the
// function table outlive a test object, so teardown empties them for the next test.
class VertexBufferTest : public GraphicsTest {
 protected:
  // Teardown empties the buffer table: start from an empty one, whatever earlier suites left.
  static void SetUpTestSuite() { Buffer_FreeAll(); }
  void SetUp() override {
    GraphicsTest::SetUp();
    InitBufferFunctions();
    InitVertexBufferFunctions();
    InitVertexFormatFunctions();
  }
  void TearDown() override {
    Value_Free(&result_);
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    Buffer_FreeAll();
    Function_FreeTable();
    GraphicsTest::TearDown();
  }
  // Resets the error state before the call, so a following ErrorHas sees the error of this call
  // and not an older one. The return value means something just for built-ins that give back a
  // number.
  double Call(const char* name, std::initializer_list<double> reals) {
    std::vector<ScriptValue> args = RealArgs(reals);
    Error_ResetState();
    CallIntoKeptResult(&result_, name, args);
    return result_.real;
  }
  std::string LastError() const { return Error_GetLastMessage() ? Error_GetLastMessage() : ""; }
  bool ErrorHas(const char* text) const { return LastError().find(text) != std::string::npos; }
  // Builds a format in one go. The order of the names is the order of the elements in the vertex,
  // and the adders are called without arguments.
  int32_t Format(std::initializer_list<const char*> adders) {
    Call("vertex_format_begin", {});
    for (const char* a : adders) Call(a, {});
    return int32_t(Call("vertex_format_end", {}));
  }
  ScriptValue result_ = {};
};

TEST_F(VertexBufferTest, FormatsPackElementsAndMakeDeclarations) {
  int32_t id = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord",
                       "vertex_format_add_textcoord"});
  EXPECT_EQ(id, 0x1000000);
  CVertexFormat* f = VertexFormat_Get(id);
  ASSERT_NE(f, nullptr);
  // Position 8 bytes, colour 4 and two texture coordinates of 8 each: 8 + 4 + 8 + 8 = 28, which
  // also gives the offsets 8, 12 and 20.
  EXPECT_EQ(f->stride, 28);
  EXPECT_EQ(f->elements[1].offset, 8);
  EXPECT_EQ(f->elements[2].offset, 12);
  EXPECT_EQ(f->elements[3].offset, 20);
  // 15 has its four low bits set, as many as the format has elements.
  EXPECT_EQ(f->mask, 15u);
  const HostVertexElement* e = nullptr;
  ASSERT_EQ(CRecordingRenderDevice::DeclarationElements(f->declaration, &e), 4);
  EXPECT_EQ(e[0].usage, HDECLUSAGE_POSITION);
  EXPECT_EQ(e[1].type, HDECL_COLOR);
  EXPECT_EQ(e[2].usage, HDECLUSAGE_TEXCOORD);
  // Elements of the same usage are told apart by an index that counts up from 0 in the order they
  // were added.
  EXPECT_EQ(e[2].usageIndex, 0);
  EXPECT_EQ(e[3].usageIndex, 1);
  EXPECT_EQ(VertexFormat_Get(0), nullptr);
  EXPECT_EQ(VertexFormat_Get(0x1000001), nullptr);
  // A format without elements is still registered: it gets an id, a stride of 0 and a declaration
  // of no elements.
  int32_t empty = Format({});
  EXPECT_EQ(VertexFormat_Get(empty)->stride, 0);
  EXPECT_EQ(CRecordingRenderDevice::DeclarationElements(VertexFormat_Get(empty)->declaration, nullptr), 0);
}

TEST_F(VertexBufferTest, FormatMisuseIsReportedAndChangesNothing) {
  Call("vertex_format_add_position", {});
  EXPECT_TRUE(ErrorHas("vertex_format_add_position(): haven't started a new format."));
  Call("vertex_format_begin", {});
  // The refused second begin leaves the first format open, and the elements below go into that
  // one.
  Call("vertex_format_begin", {});
  EXPECT_TRUE(ErrorHas("vertex_format_begin(): Can't start a new format, still creating another one."));
  // Fills the format to its limit of 32 elements; the next add is the 33rd.
  for (int i = 0; i < 32; ++i) Call("vertex_format_add_custom", {1, 1});
  Call("vertex_format_add_position", {});
  EXPECT_TRUE(ErrorHas("vertex_format_add_position(): Too many elements"));
  // Type 7 is illegal as well, but the full format is reported first. The type error shows up
  // below, in a format that still has room.
  Call("vertex_format_add_custom", {7, 1});
  EXPECT_TRUE(ErrorHas("vertex_format_add_custom(): Too many elements"));
  int32_t id = int32_t(Call("vertex_format_end", {}));
  EXPECT_EQ(VertexFormat_Get(id)->count, 32);
  Call("vertex_format_begin", {});
  Call("vertex_format_add_custom", {7, 1});
  EXPECT_TRUE(ErrorHas("vertex_format_add_custom(): illegal types"));
  Call("vertex_format_add_custom", {1, 15});
  EXPECT_TRUE(ErrorHas("vertex_format_add_custom(): illegal usage"));
  int32_t empty = int32_t(Call("vertex_format_end", {}));
  // Neither refused element was stored, so the format ends empty.
  EXPECT_EQ(VertexFormat_Get(empty)->count, 0);
  Call("vertex_format_end", {});
  EXPECT_TRUE(ErrorHas("vertex_format_end(): Can't end format, you haven't started one yet."));
}

TEST_F(VertexBufferTest, CheckedWritersFillElementsInAnyOrderOnce) {
  int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
  double b = Call("vertex_create_buffer", {});
  EXPECT_EQ(Call("vertex_get_number", {b}), 0);
  Call("vertex_begin", {b, double(f)});
  // Colour is the second element of the format but is written first: the checked writers find a
  // matching element by themselves and need no order.
  Call("vertex_colour", {b, 0x0000FF, 1});
  Call("vertex_float2", {b, 5, 6});   // the first free type-2 element: the position
  Call("vertex_position", {b, 1, 2}); // the position is taken now
  EXPECT_TRUE(ErrorHas("VERTEX BUILDER: element already written, must write the whole vertex first"));
  // Fills the last free element, which completes the vertex and raises the count to 1.
  Call("vertex_texcoord", {b, 0.5, 0.25});
  EXPECT_EQ(Call("vertex_get_number", {b}), 1);
  // Opens the second vertex, where the position is free again. The repeat after it is refused.
  Call("vertex_position", {b, 1, 2});
  Call("vertex_position", {b, 1, 2});
  EXPECT_TRUE(ErrorHas("VERTEX BUILDER: element already written, must write the whole vertex first"));
  Call("vertex_normal", {b, 0, 0, 1});
  EXPECT_TRUE(ErrorHas("VERTEX BUILDER: Vertex format does not contain selected type."));
  // The second vertex has its position but no colour or texture coordinate, so the end is
  // reported.
  Call("vertex_end", {b});
  EXPECT_TRUE(ErrorHas("vertex_end: Must finish writing vertex before end."));
  SVertexBuffer* vb = VertexBuffer_Get(int32_t(b));
  float xy[2];
  uint32_t colour;
  memcpy(xy, vb->data, 8);
  memcpy(&colour, vb->data + 8, 4);
  // Still the 5 from vertex_float2: the refused vertex_position did not overwrite it with 1.
  EXPECT_EQ(xy[0], 5.0f);
  // A script colour keeps red in its low byte, so 0x0000FF with alpha 1 is stored as 0xFFFF0000,
  // with red and blue exchanged.
  EXPECT_EQ(colour, 0xFFFF0000u);
}

TEST_F(VertexBufferTest, SubmitDrawsThroughTheBatcherWithTheDeclaration) {
  int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  double b = Call("vertex_create_buffer_ext", {100});
  // The 100 bytes asked for are rounded up to 256.
  EXPECT_EQ(VertexBuffer_Get(int32_t(b))->capacity, 256u);
  Call("vertex_begin", {b, double(f)});
  // 30 vertices of 8 + 4 bytes take 360 bytes, more than the 256 at hand, so the buffer has to
  // grow while it is being written.
  for (int i = 0; i < 30; ++i) {
    Call("vertex_position", {b, double(i), 0});
    Call("vertex_argb", {b, 0xFF00FF00});
  }
  Call("vertex_end", {b});
  EXPECT_GE(VertexBuffer_Get(int32_t(b))->capacity, 360u);
  Call("vertex_submit", {b, 6, -1});
  EXPECT_TRUE(ErrorHas("vertex_submit: Primitive type error."));
  device_->ClearLog();
  Call("vertex_submit", {b, 4, -1});
  // An unfrozen buffer goes through the batcher, so the flush comes before the log is read. The
  // frozen submit further down is checked without one.
  GraphicsFlush();
  const HostRecordedCall* draw = device_->Last(HREC_DRAW);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->a[3], 12);  // the stride
  EXPECT_EQ(draw->dataSize, 30u * 12);
  // The layout comes from the declaration, so the fixed vertex format is set to 0.
  EXPECT_EQ(device_->Last(HREC_SETFVF)->a[0], 0);
  EXPECT_EQ(device_->CurrentDeclaration(), VertexFormat_Get(f)->declaration);
  // Frozen: no more writing, still drawn, from its own buffer.
  Call("vertex_freeze", {b});
  EXPECT_EQ(VertexBuffer_Get(int32_t(b))->frozen, 1);
  Call("vertex_begin", {b, double(f)});
  EXPECT_TRUE(ErrorHas("vertex_begin: Illegal vertex buffer specified."));
  device_->ClearLog();
  Call("vertex_submit", {b, 4, -1});
  ASSERT_NE(device_->Last(HREC_DRAW), nullptr);
  EXPECT_EQ(device_->Last(HREC_DRAW)->dataSize, 30u * 12);
  // Freezing works once; a frozen buffer is refused like an illegal one.
  Call("vertex_freeze", {b});
  EXPECT_TRUE(ErrorHas("vertex_freeze: Illegal vertex buffer specified."));
}

TEST_F(VertexBufferTest, UncheckedWritersWriteInFormatOrderAndNeverCrash) {
  int32_t f = Format({"vertex_format_add_position_3d", "vertex_format_add_custom"});
  (void)f;
  Call("vertex_format_begin", {});
  Call("vertex_format_add_position", {});
  Call("vertex_format_add_custom", {6, 2});
  int32_t g = int32_t(Call("vertex_format_end", {}));
  // This choice of writers outlasts the call and must be switched back before the test ends, or
  // later tests would run without the checks.
  VertexBuffer_SelectWriters(false);
  double b = Call("vertex_create_buffer", {});
  Call("vertex_position", {99, 1, 2});  // no such buffer: nothing
  Call("vertex_position", {b, 1, 2});   // not begun: nothing
  Call("vertex_begin", {b, double(g)});
  Call("vertex_position", {b, 1, 2});
  Call("vertex_ubyte4", {b, 1, 2, 3, 300});
  SVertexBuffer* vb = VertexBuffer_Get(int32_t(b));
  // The two ignored positions left no bytes: 8 for the position and 4 for the bytes make 12, one
  // whole vertex.
  EXPECT_EQ(vb->writePosition, 12u);
  EXPECT_EQ(vb->vertexCount, 1);
  // The last of the four values is cut to its low byte: 300 becomes 44.
  EXPECT_EQ(vb->data[11], 300 & 0xFF);
  Call("vertex_submit", {b, 9, -1});  // an unknown kind draws nothing
  Call("vertex_freeze", {55});
  // Back to the checked writers: the same write to buffer 99 that passed silently above is now
  // reported.
  VertexBuffer_SelectWriters(true);
  Call("vertex_position", {99, 1, 2});
  EXPECT_TRUE(ErrorHas("VERTEX BUILDER: Illegal vertex buffer specified."));
}

TEST_F(VertexBufferTest, BinaryBuffersAndVertexBuffersCopyBothWays) {
  // 12 + 4 + 8 = 24 bytes a vertex.
  int32_t f = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_textcoord"});
  int32_t src = Buffer_Create(100, eBuffer_Fixed, 1);
  IBuffer* sb = Buffer_Get(src);
  // Each byte holds its own offset, so a copied byte tells where it came from.
  for (int i = 0; i < 100; ++i) sb->data[i] = uint8_t(i);
  sb->usedSize = 100;
  double vb = Call("vertex_create_buffer_from_buffer", {double(src), double(f)});
  // 100 bytes hold four whole vertices of 24; the 4 bytes left over are dropped.
  EXPECT_EQ(Call("vertex_get_number", {vb}), 4);
  double ext = Call("vertex_create_buffer_from_buffer_ext", {double(src), double(f), 24, 2});
  EXPECT_EQ(VertexBuffer_Get(int32_t(ext))->data[0], 24);
  // Two vertices from offset 90 would end at 90 + 48 = 138, past the 100 bytes of the source.
  Call("vertex_create_buffer_from_buffer_ext", {double(src), double(f), 90, 2});
  EXPECT_TRUE(ErrorHas("vertex_create_buffer_from_buffer_ext: could not create vertex buffer"));
  Call("vertex_create_buffer_from_buffer_ext", {double(src), double(f), 0, -3});
  EXPECT_TRUE(ErrorHas("could not create vertex buffer"));
  // Starts at vertex 1 and asks for 10, but just 3 of the 4 are left: 3 * 24 = 72 bytes, the first
  // of them source byte 24.
  double back = Call("buffer_create_from_vertex_buffer_ext", {vb, eBuffer_Fixed, 1, 1, 10});
  IBuffer* bb = Buffer_Get(int32_t(back));
  ASSERT_NE(bb, nullptr);
  EXPECT_EQ(bb->size, 72);  // cut to the three vertices after the first
  EXPECT_EQ(bb->data[0], 24);
  Call("buffer_create_from_vertex_buffer", {vb, eBuffer_Fixed, 2000});
  EXPECT_TRUE(ErrorHas("buffer_create_from_vertex_buffer: Illegal alignment size"));
  // The vertices are 0 to 3, so a start of 4 is the first one out of range.
  Call("buffer_copy_from_vertex_buffer", {vb, 4, 1, back, 0});
  EXPECT_TRUE(ErrorHas("buffer_copy_from_vertex_buffer: Specified start vertex out of range."));
  int32_t grow = Buffer_Create(0, eBuffer_Grow, 1);
  // 4 * 24 = 96 bytes written at offset 8 need 104, so the empty buffer has to grow. Source byte
  // 50 lands at 58.
  Call("buffer_copy_from_vertex_buffer", {vb, 0, 4, double(grow), 8});
  EXPECT_GE(Buffer_Get(grow)->size, 104);
  EXPECT_EQ(Buffer_Get(grow)->data[8 + 50], 50);
  Call("vertex_freeze", {vb});
  Call("buffer_create_from_vertex_buffer", {vb, eBuffer_Fixed, 1});
  EXPECT_TRUE(ErrorHas("buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."));
}

}  // namespace

namespace {
// A format of 16 bytes is another layout than the 16-byte fixed vertex: the batches must not merge.
TEST_F(VertexBufferTest, BatchesOfEqualStrideButAnotherLayoutDoNotMerge) {
  int32_t f = Format({"vertex_format_add_position_3d", "vertex_format_add_colour"});
  double b = Call("vertex_create_buffer", {});
  Call("vertex_begin", {b, double(f)});
  for (int i = 0; i < 3; ++i) {
    Call("vertex_position_3d", {b, double(i), 0, 0});
    Call("vertex_argb", {b, 0});
  }
  Call("vertex_end", {b});
  device_->ClearLog();
  Call("vertex_submit", {b, 4, -1});
  // Asks for the same primitive kind and stride as the submitted buffer, 12 + 4 = 16 bytes, which
  // leaves the layout to keep the two batches apart.
  ASSERT_NE(GR_D3D_BeginPrimitive(4, nullptr, 16, 3), nullptr);
  GraphicsFlush();
  // One draw for each batch; merged, they would give a single one.
  EXPECT_EQ(device_->Count(HREC_DRAW), 2);
}
}  // namespace
