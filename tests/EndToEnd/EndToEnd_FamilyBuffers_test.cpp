// In-memory buffers as a running game uses them: typed writes and reads of
// every type, positions, peek and poke, fill, copy, resize, digests and
// base64. Each row's value is printed by the game and compared here.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"

using namespace EndToEnd;
using FamilyRows::Do;

namespace {

// hexbytes(buffer, offset, count): the bytes as upper-case hexadecimal digits.
const char* kHexBytes =
    "var s, i, v, h; h = \"0123456789ABCDEF\"; s = \"\"; for (i = 0; i < argument2; i += 1) {"
    " v = buffer_peek(argument0, argument1 + i, 1);"
    " s += string_char_at(h, floor(v / 16) + 1) + string_char_at(h, (v mod 16) + 1); } return s;";

TEST(EndToEndFamily, Buffers) {
  std::vector<FamilyRows::SRow> rows = {
      // The kinds, types and seek bases are the engine's constants.
      {"string(buffer_fixed) + string(buffer_grow) + string(buffer_wrap) + string(buffer_fast) + string(buffer_network)",
       "01235"},
      {"string(buffer_u8) + \" \" + string(buffer_s8) + \" \" + string(buffer_u16) + \" \" + string(buffer_s16) + \" \""
       " + string(buffer_u32) + \" \" + string(buffer_s32) + \" \" + string(buffer_f16) + \" \" + string(buffer_f32) + \" \""
       " + string(buffer_f64) + \" \" + string(buffer_bool) + \" \" + string(buffer_string) + \" \" + string(buffer_u64)",
       "1 2 3 4 5 6 7 8 9 10 11 12"},
      {"string(buffer_seek_start) + string(buffer_seek_relative) + string(buffer_seek_end)", "012"},
      // A grow buffer doubles as it is written.
      Do("b = buffer_create(4, buffer_grow, 1); for (i = 0; i < 5; i += 1) buffer_write(b, buffer_u8, i + 1)"),
      {"b", "0"},
      {"string(buffer_get_size(b)) + \" \" + string(buffer_tell(b))", "8 5"},
      {"hexbytes(b, 0, 8)", "0102030405000000"},
      // A fixed buffer refuses what does not fit; reads past the end give -3.
      Do("f = buffer_create(3, buffer_fixed, 1)"),
      {"buffer_write(f, buffer_u32, 1)", "-2"},
      {"buffer_tell(f)", "0"},
      {"buffer_seek(f, buffer_seek_start, 1000)", "1000"},
      {"buffer_read(f, buffer_u8)", "-3"},
      {"buffer_seek(f, buffer_seek_end, 20)", "0"},
      {"buffer_seek(f, buffer_seek_relative, -5)", "0"},
      {"buffer_seek(f, buffer_seek_end, 1)", "2"},
      {"buffer_read(f, buffer_u16)", "-3"},
      {"buffer_tell(f)", "2"},
      // Alignment moves the position before a typed write.
      Do("a4 = buffer_create(16, buffer_fixed, 4); buffer_seek(a4, buffer_seek_start, 1);"
         "buffer_write(a4, buffer_u16, 4660)"),
      {"string(buffer_peek(a4, 4, buffer_u16)) + \" \" + string(buffer_tell(a4))", "4660 6"},
      // A wrap buffer runs round its end.
      Do("w = buffer_create(10, buffer_wrap, 4); buffer_write(w, buffer_u32, 1); buffer_write(w, buffer_u32, 2);"
         "buffer_write(w, buffer_u32, 3)"),
      {"buffer_tell(w)", "2"},
      Do("buffer_write(w, buffer_u32, 4)"),
      {"string(buffer_peek(w, 2, buffer_u32)) + \" \" + string(buffer_tell(w))", "4 6"},
      // Digests and base64 of a wrap buffer's range run round its end.
      Do("wr = buffer_create(4, buffer_wrap, 1); for (i = 1; i <= 5; i += 1) buffer_write(wr, buffer_u8, i)"),
      {"buffer_md5(wr, 2, 4)", "4b2fd9e1243e19cdbd78f3ef6e7f53ab"},
      {"buffer_base64_encode(wr, 0, 4)", "BQIDBA=="},
      // Every type written, then read back.
      Do("t = buffer_create(1, buffer_grow, 1);"
         "buffer_write(t, buffer_u8, 255); buffer_write(t, buffer_s8, -1); buffer_write(t, buffer_u16, 65535);"
         "buffer_write(t, buffer_s16, -2); buffer_write(t, buffer_u32, 4294967295); buffer_write(t, buffer_s32, -3);"
         "buffer_write(t, buffer_f32, 1.1); buffer_write(t, buffer_f64, 1.1); buffer_write(t, buffer_bool, 0.7);"
         "buffer_write(t, buffer_string, \"h\xC3\xA9\"); buffer_write(t, buffer_u64, 1.5); buffer_seek(t, buffer_seek_start, 0)"),
      {"buffer_read(t, buffer_u8)", "255"},
      {"buffer_read(t, buffer_s8)", "-1"},
      {"buffer_read(t, buffer_u16)", "65535"},
      {"buffer_read(t, buffer_s16)", "-2"},
      {"buffer_read(t, buffer_u32)", "4294967295"},
      {"buffer_read(t, buffer_s32)", "-3"},
      {"fmt16(buffer_read(t, buffer_f32))", "1.1000000238418579"},
      {"fmt16(buffer_read(t, buffer_f64))", "1.1000000000000001"},
      {"buffer_read(t, buffer_bool)", "1"},
      {"buffer_read(t, buffer_string)", "h\xC3\xA9"},
      {"buffer_read(t, buffer_u64)", "1.50"},
      {"buffer_tell(t)", "39"},
      {"buffer_read(t, buffer_f16)", "0"},
      // Conversions keep the low bits; wrong value kinds are refused.
      Do("c = buffer_create(8, buffer_fixed, 1); buffer_write(c, buffer_u8, 256); buffer_write(c, buffer_u8, -1);"
         "buffer_write(c, buffer_s8, 200); buffer_write(c, buffer_u16, 65537)"),
      {"hexbytes(c, 0, 5)", "00FFC80100"},
      {"buffer_peek(c, 2, buffer_s8)", "-56"},
      {"buffer_write(c, buffer_u8, \"x\")", "-1"},
      {"reported(\"Wrong lcl type for buffer type\")", "1"},
      {"buffer_write(c, buffer_string, 5)", "-1"},
      {"buffer_write(c, buffer_f16, 1)", "-1"},
      // Sizes of the types.
      {"string(buffer_sizeof(buffer_u8)) + string(buffer_sizeof(buffer_s16)) + string(buffer_sizeof(buffer_f32)) +"
       " string(buffer_sizeof(buffer_u64)) + string(buffer_sizeof(buffer_string)) + string(buffer_sizeof(99))",
       "124800"},
      // Peek and poke leave the position; out of range they do nothing.
      Do("buffer_seek(c, buffer_seek_start, 3); buffer_poke(c, 6, buffer_u16, 513); buffer_poke(c, 7, buffer_u16, 9);"
         "buffer_poke(c, -1, buffer_u8, 9)"),
      {"hexbytes(c, 5, 3)", "000102"},
      {"buffer_tell(c)", "3"},
      {"buffer_peek(c, 7, buffer_u16)", "0"},
      {"buffer_peek(c, 0, buffer_string)", "0"},
      // Fill: aligned values with zeroed gaps, cut at the range's end.
      Do("fb = buffer_create(10, buffer_fixed, 1); buffer_fill(fb, 0, buffer_u8, 255, 10);"
         "buffer_fill(fb, 0, buffer_u32, 16909060, 10)"),
      {"hexbytes(fb, 0, 10)", "04030201040302010000"},
      Do("fa = buffer_create(12, buffer_fixed, 4); buffer_fill(fa, 0, buffer_u8, 7, -1)"),
      {"hexbytes(fa, 0, 12)", "070000000700000007000000"},
      // Copies between buffers: a grow buffer takes the whole range, a fixed one what fits.
      Do("src = buffer_create(10, buffer_fixed, 1); buffer_fill(src, 0, buffer_u8, 170, 10);"
         "gd = buffer_create(4, buffer_grow, 1); buffer_copy(src, 0, 10, gd, 2);"
         "fd = buffer_create(4, buffer_fixed, 1); buffer_copy(src, 0, 10, fd, 2)"),
      {"buffer_get_size(gd)", "12"},
      {"hexbytes(fd, 0, 4)", "0000AAAA"},
      Do("buffer_copy(src, 0, 1, src, 0)"),
      {"reported(\"Source and Destination buffers can't be the same\")", "1"},
      Do("buffer_copy(src, 0, 1, 999, 0)"),
      {"reported(\"Illegal Source Buffer Index\")", "1"},
      // Resize keeps the bytes that still fit.
      Do("buffer_resize(b, 2)"),
      {"string(buffer_get_size(b)) + \" \" + hexbytes(b, 0, 2)", "2 0102"},
      Do("buffer_resize(b, 4)"),
      {"hexbytes(b, 0, 4)", "01020000"},
      // A size past the 32-bit range, or below 0, is refused aloud and changes nothing.
      Do("error_last = \"\"; buffer_resize(b, 2147483648)"),
      {"string(reported(\"buffer_resize: Illegal size\")) + \" \" + hexbytes(b, 0, 4)", "1 01020000"},
      Do("error_last = \"\"; buffer_resize(b, 4294967298)"),
      {"string(reported(\"buffer_resize: Illegal size\")) + \" \" + string(buffer_get_size(b))", "1 4"},
      Do("error_last = \"\"; buffer_resize(b, -1)"),
      {"string(reported(\"buffer_resize: Illegal size\")) + \" \" + string(buffer_get_size(b))", "1 4"},
      // Digests and base64 of ranges.
      Do("d = buffer_create(3, buffer_fixed, 1); buffer_write(d, buffer_u8, 97); buffer_write(d, buffer_u8, 98);"
         "buffer_write(d, buffer_u8, 99)"),
      {"buffer_md5(d, 0, 3)", "900150983cd24fb0d6963f7d28e17f72"},
      {"buffer_md5(d, 0, -1)", "900150983cd24fb0d6963f7d28e17f72"},
      {"buffer_sha1(d, 0, 3)", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"buffer_sha1(d, 1, 1)", "e9d71f5ee7c92d6dc9e92ffdad17b8bd49418f98"},
      {"buffer_base64_encode(d, 0, 3)", "YWJj"},
      {"buffer_base64_encode(d, 0, 2)", "YWI="},
      Do("e = buffer_base64_decode(\"YWJj\")"),
      {"string(buffer_get_size(e)) + \" \" + buffer_read(e, buffer_string)", "7 abc"},
      Do("buffer_base64_decode_ext(d, \"eHk=\", 1)"),
      {"hexbytes(d, 0, 3)", "617879"},
      // Network buffers store multi-byte values big-endian and grow; fast ones hold bytes.
      Do("n = buffer_create(2, buffer_network, 1); buffer_write(n, buffer_u16, 258); buffer_write(n, buffer_u64, 4294967297);"
         "buffer_write(n, buffer_f64, 2.5); buffer_seek(n, buffer_seek_start, 0)"),
      {"hexbytes(n, 0, 10)", "01020000000100000001"},
      {"string(buffer_read(n, buffer_u16)) + \" \" + string(buffer_read(n, buffer_u64)) + \" \" +"
       " string(buffer_read(n, buffer_f64))",
       "258 4294967297 2.50"},
      // A string read stops at the end of a buffer that holds no NUL.
      Do("nb = buffer_create(3, buffer_network, 1); buffer_write(nb, buffer_u8, 65); buffer_write(nb, buffer_u8, 66);"
         "buffer_write(nb, buffer_u8, 67); buffer_seek(nb, buffer_seek_start, 0)"),
      {"buffer_get_size(nb)", "6"},
      Do("fx = buffer_create(3, buffer_fixed, 1); buffer_copy(nb, 0, 3, fx, 0)"),
      {"buffer_read(fx, buffer_string) + \" \" + string(buffer_tell(fx))", "ABC 3"},
      Do("fs = buffer_create(2, buffer_fast, 1); buffer_write(fs, buffer_u8, 300)"),
      {"buffer_write(fs, buffer_u16, 1)", "-4"},
      {"string(buffer_peek(fs, 0, buffer_u8)) + \" \" + string(buffer_read(fs, buffer_u8)) + \" \" +"
       " string(buffer_read(fs, buffer_u8))",
       "44 0 0"},
      // The address of the data, and the surface write this platform does not have.
      {"is_ptr(buffer_get_address(b))", "1"},
      {"buffer_set_surface(b, 0, 0, 0, 0)", "-1"},
      {"reported(\"Error in buffer_set_surface(): Not yet implemented.\")", "1"},
      // The largest buffer there is (its size is kept below 2 GiB), with
      // many small ones beside it: the allocator's totals pass 2 GiB.
      Do("big = buffer_create(2147483647, buffer_fixed, 1);"
         "for (i = 0; i < 500; i += 1) small[i] = buffer_create(4096, buffer_fixed, 1)"),
      {"buffer_get_size(big)", "2147482623"},
      Do("for (i = 0; i < 500; i += 1) buffer_delete(small[i])"),
      // Refused creations, deleted slots and their reuse.
      {"buffer_create(0, buffer_grow, 1)", "-1"},
      {"reported(\"buffer_create: Illegal size\")", "1"},
      {"buffer_create(8, buffer_grow, 2000)", "-1"},
      {"reported(\"buffer_create: Illegal alignment size\")", "1"},
      Do("buffer_delete(b); error_last = \"\"; buffer_delete(1000)"),
      {"error_last", ""},
      {"buffer_get_size(b)", "-1"},
      {"reported(\"Illegal Buffer Index\")", "1"},
      {"buffer_create(8, buffer_grow, 1024)", "0"},
      {"buffer_read(\"x\", buffer_u8)", "0"},
      {"reported(\"Illegal argument type\")", "1"},
      // A vertex buffer's bytes copied into a new buffer and into an existing one.
      Do("vertex_format_begin(); vertex_format_add_position(); vf = vertex_format_end();"
         "vb = vertex_create_buffer(); vertex_begin(vb, vf); vertex_position(vb, 1, 2);"
         "vertex_position(vb, 3, 4); vertex_position(vb, 5, 6); vertex_end(vb)"),
      Do("vc = buffer_create_from_vertex_buffer(vb, buffer_fixed, 1)"),
      {"string(buffer_get_size(vc)) + \" \" + string(buffer_peek(vc, 0, buffer_f32)) + \" \""
       " + string(buffer_peek(vc, 20, buffer_f32))", "24 1 6"},
      Do("ve = buffer_create_from_vertex_buffer_ext(vb, buffer_fixed, 1, 1, 5)"),
      {"string(buffer_get_size(ve)) + \" \" + string(buffer_peek(ve, 0, buffer_f32))", "16 3"},
      {"buffer_create_from_vertex_buffer_ext(vb, buffer_fixed, 1, 3, 1)", "-1"},
      {"reported(\"Specified start vertex out of range.\")", "1"},
      Do("vd = buffer_create(4, buffer_grow, 1); buffer_copy_from_vertex_buffer(vb, 2, 1, vd, 4)"),
      {"string(buffer_get_size(vd)) + \" \" + string(buffer_peek(vd, 8, buffer_f32))", "12 6"},
      {"buffer_copy_from_vertex_buffer(999, 0, 1, vd, 0)", "0"},
      {"reported(\"Illegal Vertex Buffer Index\")", "1"},
      // A surface read into a buffer is proven in the drawn game of the misc family.
      Do("sb = buffer_create(16, buffer_fixed, 1)"),
      {"buffer_get_surface(sb, 999, 0, 0, 0)", "-1"},
      {"reported(\"Error in buffer_get_surface(): surface does not exist\")", "1"},
  };
  SGame g = FamilyRows::Game(rows);
  g.scripts.push_back({"hexbytes", kHexBytes});
  SRunResult r = FamilyRows::Run(g);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(FamilyRows::Mismatches(rows, r), "") << r.Describe();
}

}  // namespace
