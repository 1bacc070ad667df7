// JSON, digests and base64 as a running game uses them: each row's value is
// printed by the game and compared here.
#include <gtest/gtest.h>

#include "support/EndToEnd.h"
#include "support/FamilyRows.h"

using namespace EndToEnd;
using FamilyRows::Do;

namespace {

const char* kJoinList =
    "var s, i; s = \"\"; for (i = 0; i < ds_list_size(argument0); i += 1) {"
    " if (i > 0) s += \",\"; s += string(ds_list_find_value(argument0, i)); } return s;";

TEST(EndToEndFamily, Json) {
  std::vector<FamilyRows::SRow> rows = {
      // Text to containers: objects become maps, arrays lists, null members are left out.
      Do("j = json_decode('{\"a\": 1, \"b\": [1, \"x\", {\"c\": null}, null, true], \"n\": null, \"f\": 2.5}')"),
      {"ds_map_find_value(j, \"a\")", "1"},
      {"ds_map_find_value(j, \"f\")", "2.50"},
      {"ds_map_exists(j, \"n\")", "0"},
      {"ds_map_size(j)", "3"},
      Do("lb = ds_map_find_value(j, \"b\"); inner = ds_list_find_value(lb, 2)"),
      {"ds_exists(lb, ds_type_list)", "1"},
      {"string(ds_list_size(lb)) + \" \" + string(ds_list_find_value(lb, 1))", "5 x"},
      {"string(ds_list_find_value(lb, 3)) + string(ds_list_find_value(lb, 4))", "01"},
      {"string(ds_exists(inner, ds_type_map)) + string(ds_map_size(inner))", "10"},
      // The decoded map owns what it holds.
      Do("ds_map_destroy(j)"),
      {"string(ds_exists(lb, ds_type_list)) + string(ds_exists(inner, ds_type_map))", "00"},
      // Texts that are not an object are wrapped under the key "default".
      {"joinlist(ds_map_find_value(json_decode(\"[1, 2]\"), \"default\"))", "1,2"},
      {"ds_map_find_value(json_decode(\"hello\"), \"default\")", "hello"},
      {"ds_map_find_value(json_decode(3), \"default\")", "3.00"},
      {"ds_map_find_value(json_decode(\"{abc\"), \"default\")", "{abc"},
      // Text with quotes stays one string member: it cannot add members of its own.
      {"ds_map_find_value(json_decode('{\"a\": 1'), \"default\")", "{\"a\": 1"},
      Do("inj = json_decode('x\", \"admin\": \"1')"),
      {"string(ds_map_size(inj)) + ds_map_find_value(inj, \"default\")", "1x\", \"admin\": \"1"},
      // Containers to text (json-c's layout, numbers with six decimals).
      Do("m = ds_map_create(); ds_map_add(m, \"k\", 1.5)"),
      {"json_encode(m)", "{ \"k\": 1.500000 }"},
      // Members come in the map's hash order, not the order they were added.
      Do("ds_map_clear(m); ds_map_add(m, \"a\", 1); ds_map_add(m, \"b\", 2); ds_map_add(m, \"c\", 3)"),
      {"json_encode(m)", "{ \"b\": 2.000000, \"c\": 3.000000, \"a\": 1.000000 }"},
      Do("ds_map_clear(m); ds_map_add(m, \"s\", 'a\"b')"),
      {"json_encode(m)", "{ \"s\": \"a\\\"b\" }"},
      Do("ds_map_clear(m); l = ds_list_create(); ds_list_add(l, 1, \"two\"); ds_map_add_list(m, \"l\", l)"),
      {"json_encode(m)", "{ \"l\": [ 1.000000, \"two\" ] }"},
      Do("ds_list_destroy(l)"),
      {"json_encode(m)", "{ \"l\": null }"},
      Do("ds_map_clear(m); arr[1, 0] = 3; arr[0, 0] = 1; arr[0, 1] = 2; ds_map_add(m, 3.7, arr)"),
      {"json_encode(m)", "{ \"3\": [ 1.000000, 2.000000, 3.000000 ] }"},
      {"json_encode(json_decode('{\"a\": [1, {\"b\": \"c\"}]}'))", "{ \"a\": [ 1.000000, { \"b\": \"c\" } ] }"},
      {"json_encode(-1)", ""},
      Do("ds_map_destroy(m)"),
      {"json_encode(m)", ""},
  };
  SGame g = FamilyRows::Game(rows);
  g.scripts.push_back({"joinlist", kJoinList});
  SRunResult r = FamilyRows::Run(g);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(FamilyRows::Mismatches(rows, r), "") << r.Describe();
}

// "e acute" and "euro sign" in UTF-8.
#define EE "\xC3\xA9\xE2\x82\xAC"

TEST(EndToEndFamily, DigestsAndBase64) {
  std::vector<FamilyRows::SRow> rows = {
      {"md5_string_utf8(\"abc\")", "900150983cd24fb0d6963f7d28e17f72"},
      {"md5_string_utf8(\"\")", "d41d8cd98f00b204e9800998ecf8427e"},
      {"md5_string_utf8(\"" EE "\")", "d75285edbed0b771f00bbaefc623c709"},
      {"md5_string_unicode(\"abc\")", "ce1473cf80c6b3fda8e3dfc006adc315"},
      {"md5_string_unicode(\"" EE "\")", "f5f1ec1f282573bf79778b3f0eca7402"},
      {"md5_string_utf8(5)", ""},
      {"sha1_string_utf8(\"abc\")", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha1_string_utf8(\"\")", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"sha1_string_utf8(\"" EE "\")", "f299a77642b6437431ada56c0643f7b8e99b5622"},
      {"sha1_string_unicode(\"abc\")", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
      {"sha1_string_unicode(\"" EE "\")", "3ba5ad8ee581a1c1f1d71988ffaf1a4affb55c22"},
      {"sha1_string_unicode(5)", ""},
      // Files from the game folder.
      {"md5_file(\"data.txt\")", "900150983cd24fb0d6963f7d28e17f72"},
      {"sha1_file(\"data.txt\")", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"md5_file(\"missing.txt\")", ""},
      {"sha1_file(\"missing.txt\")", ""},
      // Base64 both ways.
      {"base64_encode(\"abc\")", "YWJj"},
      {"base64_encode(\"ab\")", "YWI="},
      {"base64_encode(\"a\")", "YQ=="},
      {"base64_encode(\"\")", ""},
      {"base64_encode(\"\xC3\xA9\")", "w6k="},
      {"base64_decode(\"YWJj\")", "abc"},
      {"base64_decode(\"YWI=\")", "ab"},
      {"base64_decode(\"YW*I\")", "a"},
      {"base64_decode(base64_encode(\"Hello, " EE "!\"))", "Hello, " EE "!"},
      {"base64_decode(\"AGE=\")", ""},
      {"base64_encode(7)", ""},
  };
  SRunOptions o;
  o.gameFiles = {{"data.txt", "abc"}};
  SRunResult r = FamilyRows::Run(FamilyRows::Game(rows), o);
  ASSERT_TRUE(r.exited) << r.Describe();
  EXPECT_EQ(FamilyRows::Mismatches(rows, r), "") << r.Describe();
}

}  // namespace
