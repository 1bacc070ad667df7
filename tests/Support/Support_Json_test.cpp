/*
 * Runs text through the JSON decoder into maps and lists and back out through the encoder, by the
 * script routines and by Json_TextToMap and Json_MapToText directly. Decoding gives the id of a
 * top map, and nested containers hang from it as values whose kind marks them as a list or a map.
 * Encoding and destroying follow those marks. Text that is not an object comes back as a map with
 * a "default" member. The containers live in the global slot tables, which outlast a test, so the
 * fixture empties both afterwards.
 */
#include "Files/Support/Support_Json.h"

#include <json-c/json.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Files/Function/Function_Json.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"
#include "support/DsTest.h"

namespace {

class JsonTest : public DsTest {
 protected:
  // Walks the slot tables by index, so a test may leave its ids undestroyed. The loop also passes
  // indexes the test has already freed, so the two destroy functions have to put up with an empty
  // slot.
  void TearDown() override {
    for (int32_t i = 0; i < g_DsMaps.count; ++i) DsMap_DestroyById(i);
    for (int32_t i = 0; i < g_DsLists.count; ++i) DsList_DestroyById(i);
    DsTest::TearDown();
  }
  Val Decode(const Val& v) { return Call(F_JsonDecode, {v}); }
  Val Find(const Val& map, const Val& key) { return Call(F_DsMapFindValue, {map, key}); }
  // The raw stored value, marks included.
  const ScriptValue* Raw(const Val& map, const char* key) {
    // Goes past the script routine because F_DsMapFindValue turns a marked value into a plain
    // real. The pointer returned points into the map's entry, so it is good only while that entry
    // lives; it is null when the key is missing.
    Val k(key);
    DsMapEntry* e = DsMap_Get(int32_t(map.Real()))->Find(k.get());
    return e ? &e->value : nullptr;
  }
  std::string Encode(const Val& map) { return Call(F_JsonEncode, {map}).Str(); }
};

TEST_F(JsonTest, DecodesNestedObjectsAndArrays) {
  Val m = Decode("{\"a\": 1, \"b\": [1, \"x\", {\"c\": null}], \"t\": true, \"f\": false, \"n\": null}");
  ASSERT_GE(m.Real(), 0);
  // Five members go in and four are stored.
  EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 4);  // the null member is left out
  EXPECT_EQ(Find(m, "a").Real(), 1);
  EXPECT_EQ(Find(m, "t").Real(), 1);
  EXPECT_EQ(Find(m, "f").Real(), 0);
  const ScriptValue* b = Raw(m, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, VALUE_MARK_LIST);
  Val list = Find(m, "b");  // scripts see a plain id
  EXPECT_EQ(list.Kind(), VALUE_REAL);
  EXPECT_EQ(Call(F_DsListSize, {list}).Real(), 3);
  EXPECT_EQ(Call(F_DsListFindValue, {list, 1}).Str(), "x");
  CDS_List* l = DsList_Get(int32_t(list.Real()));
  EXPECT_EQ(l->Get(2)->kind, VALUE_MARK_MAP);
  // The inner object's only member is null, so the map exists but is empty.
  EXPECT_EQ(Call(F_DsMapSize, {Call(F_DsListFindValue, {list, 2})}).Real(), 0);

  // Destroying the top map destroys what it owns.
  Call(F_DsMapDestroy, {m});
  // The plain number in list still holds the old id, so the slot table can be asked whether that
  // id is live.
  EXPECT_FALSE(g_DsLists.Valid(int32_t(list.Real())));
}

TEST_F(JsonTest, WrapsTextThatIsNotAnObject) {
  // White space around the array does not turn it into plain text; the list is stored under
  // "default".
  Val arr = Decode("  [1,2]  ");
  Val inner = Find(arr, "default");
  EXPECT_EQ(Call(F_DsListSize, {inner}).Real(), 2);
  EXPECT_EQ(Call(F_DsListFindValue, {inner, 1}).Real(), 2);

  EXPECT_EQ(Find(Decode("hello"), "default").Str(), "hello");
  // The number is made into text first, and "3.00" is not an object, so it is kept as a string and
  // not as the real 3.
  EXPECT_EQ(Find(Decode(3), "default").Str(), "3.00");
  // An object cut short is kept whole as text; the part that did parse is not used.
  EXPECT_EQ(Find(Decode("{\"a\": 1"), "default").Str(), "{\"a\": 1");
  // Quotes and braces in the text stay text: nothing is pasted into JSON.
  const char* sly = "x\", \"evil\": {\"y\": 1}, \"z\": \"";
  Val m = Decode(sly);
  EXPECT_EQ(Call(F_DsMapSize, {m}).Real(), 1);
  EXPECT_EQ(Find(m, "default").Str(), sly);
  EXPECT_EQ(Find(Decode("{\"a\": 1} trailing"), "default").Str(), "{\"a\": 1} trailing");
  // Undefined is the one input here that gives -1 instead of a wrapping map.
  EXPECT_EQ(Decode(Val::Undefined()).Real(), -1);

  // 200 nested arrays go deeper than the decoder accepts, so the text comes back unchanged as a
  // string.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  EXPECT_EQ(Find(Decode(deep.c_str()), "default").Str(), deep);
}

// An array text is read one element at a time; what it accepts must be what
// one json-c parse of the whole text accepts (nesting limit, no trailing text
// but white space), and an accepted text gives what the same array as an
// object's member gives. Hand-picked texts, the nesting limit, then random ones.
bool WholeParseAccepts(const std::string& text) {
  // A tokener is used, and not the one-call parse, because both the error state and the place
  // where parsing stopped are needed.
  json_tokener* tok = json_tokener_new_ex(JSON_MAX_DEPTH);
  json_object* j = json_tokener_parse_ex(tok, text.c_str(), int(text.size()));
  bool ok = json_tokener_get_error(tok) == json_tokener_success;
  // After a good parse this checks what follows the value: "[1] x ]" stops after the first "]",
  // and the x makes it refused. After a failed parse the loop starts at the end and does nothing.
  for (size_t at = ok ? json_tokener_get_parse_end(tok) : text.size(); at < text.size(); ++at)
    ok = ok && std::isspace(static_cast<unsigned char>(text[at]));
  // json_object_put accepts null, which is what a failed parse leaves in j.
  json_object_put(j);
  json_tokener_free(tok);
  return ok;
}

TEST_F(JsonTest, ArrayTextsAcceptedAsAWholeParseAcceptsThem) {
  std::vector<std::string> texts = {
      "[]", "[ ]", "[1,]", "[1, ]", "[,]", "[1,,2]", "[,1]", "[/*c*/]", "[1 /*x*/ , 2 // y\n ]", "[1] //]\n",
      "[1]/*x*/]", "\v[1]", " \t[1]\r\n", "\f[1]\f", "[{\"a\":]", "[1 2]", "[1//]", "[1/*]", "[[1]]", "[1]]",
      "[[1]", "[1]\v", "[\v1]", "[1\v]", "[\"]\", \"x\"]", "[\"a\" , {\"b\": [null, {}]}, true, 1.5e3]", "[nan]",
      "[-]", "[1x]", "[{}/x]", "[{} , {}]", "[ {\"k\": 1} ]", "[] ]", "[1] x ]", "[\"\\u0041\"]"};
  // Tries one level below the limit, the limit itself and one above, in three shapes of equal
  // depth. A depth of 3 gives "[[[]]]", "[1, [[]]]" and an array holding two nested objects.
  for (int depth = JSON_MAX_DEPTH - 1; depth <= JSON_MAX_DEPTH + 1; ++depth) {
    texts.push_back(std::string(size_t(depth), '[') + std::string(size_t(depth), ']'));
    texts.push_back("[1, " + std::string(size_t(depth - 1), '[') + std::string(size_t(depth - 1), ']') + "]");
    std::string objects = "[";
    for (int i = 1; i < depth; ++i) objects += "{\"a\":";
    objects += "1" + std::string(size_t(depth - 1), '}') + "]";
    texts.push_back(objects);
  }
  const char* pieces[] = {"[", "]", "{", "}", ",", " ", "\t", "\n", "\v", "/*", "*/", "//", "/", "*", "1",
                          "-", "2.5", "\"s\"", "\"", ":", "true", "nul", "null", "x", "\\", "{\"k\":"};
  // The fixed seed gives the same texts on each run. The raw generator with % is used because the
  // standard fixes its output, while the results of the library's distributions may differ between
  // implementations.
  std::mt19937 random(12345);
  for (int i = 0; i < 10000; ++i) {
    std::string t = "[";
    // Joins zero to nine pieces; with zero the text is "[]". The brackets outside the loop make
    // each text start as an array, which is the path under test.
    for (int n = int(random() % 10); n > 0; --n) t += pieces[random() % (sizeof pieces / sizeof *pieces)];
    texts.push_back(t + "]");
  }
  int accepted = 0;
  for (const std::string& text : texts) {
    Val m = Decode(text.c_str());
    ASSERT_GE(m.Real(), 0) << text;
    const ScriptValue* v = Raw(m, "default");
    ASSERT_NE(v, nullptr) << text;
    bool isList = v->kind == VALUE_MARK_LIST;
    // An accepted array is compared by its encoding, a refused text by the string stored for it.
    std::string got = isList ? Encode(m) : Find(m, "default").Str();
    Call(F_DsMapDestroy, {m});  // one at a time: deep texts fill the slot tables
    if (!WholeParseAccepts(text)) {
      EXPECT_EQ(got, text);
      continue;
    }
    ++accepted;
    EXPECT_TRUE(isList) << text;
    // Wrapping the array in an object adds a level of nesting, so an array right at the limit is
    // accepted alone but not as a member. The second check skips the comparison then.
    std::string member = "{\"default\": " + text + "}";
    if (WholeParseAccepts(member)) {
      Val whole = Decode(member.c_str());
      EXPECT_EQ(got, Encode(whole)) << text;
      Call(F_DsMapDestroy, {whole});
    }
  }
  EXPECT_GT(accepted, 1000);  // the random texts reach both sides
  int32_t left = 0;  // a refused text leaves no container behind
  // Valid gives a bool, so the sum counts the live slots. This works only because each pass of the
  // loop above destroyed the maps it made.
  for (int32_t i = 0; i < g_DsMaps.count; ++i) left += g_DsMaps.Valid(i);
  for (int32_t i = 0; i < g_DsLists.count; ++i) left += g_DsLists.Valid(i);
  EXPECT_EQ(left, 0);
}

TEST_F(JsonTest, NumbersSurvive) {
  Val m = Decode("{\"big\": 9007199254740993, \"neg\": -9000000000000000000, \"d\": 0.1, \"tiny\": 1e-300}");
  EXPECT_EQ(Find(m, "big").Real(), 9007199254740992.0);  // nearest double, not a clamped int32
  EXPECT_EQ(Find(m, "neg").Real(), -9e18);
  EXPECT_EQ(Find(m, "d").Real(), 0.1);
  EXPECT_EQ(Find(m, "tiny").Real(), 1e-300);

  // Six decimals are expected where they read back as the same double. 1e-7 would turn into
  // 0.000000 and 1/3 would lose digits, so those two need another form.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "{ \"k\": 1.500000 }"},
      {-2, "{ \"k\": -2.000000 }"},
      {0.1, "{ \"k\": 0.100000 }"},
      {1e-7, "{ \"k\": 1e-07 }"},
      {1.0 / 3, "{ \"k\": 0.3333333333333333 }"},
      {9007199254740994.0, "{ \"k\": 9007199254740994.000000 }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Val one = Call(F_DsMapCreate, {});
    Call(F_DsMapAdd, {one, "k", c.value});
    std::string text = Encode(one);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(Find(Decode(text.c_str()), "k").Real(), c.value);
  }
}

TEST_F(JsonTest, EncodesNestedMapsAndLists) {
  Val top = Call(F_DsMapCreate, {});
  Val list = Call(F_DsListCreate, {});
  Val inner = Call(F_DsMapCreate, {});
  Call(F_DsMapAdd, {inner, "c", "q\"/"});
  Call(F_DsListAdd, {list, 1, "x"});
  // A map added this way is only its id, a real, until the next call marks index 2, after 1 and
  // "x", as a map for the encoder to follow.
  Call(F_DsListAdd, {list, inner});
  Call(F_DsListMarkAsMap, {list, 2});
  Call(F_DsMapAddList, {top, "l", list});
  EXPECT_EQ(Encode(top), "{ \"l\": [ 1.000000, \"x\", { \"c\": \"q\\\"\\/\" } ] }");

  Val keys = Call(F_DsMapCreate, {});
  // A real key is cut toward zero, so -2.7 becomes "-2" and not "-3". An undefined value is
  // written as null.
  Call(F_DsMapAdd, {keys, -2.7, Val::Undefined()});
  EXPECT_EQ(Encode(keys), "{ \"-2\": null }");

  // A member whose list is gone, a map that holds itself, and no map at all.
  Val gone = Call(F_DsMapCreate, {});
  Val dead = Call(F_DsListCreate, {});
  Call(F_DsMapAddList, {gone, "l", dead});
  // Destroys the list behind the map's back, so the member keeps its mark but names a dead id.
  DsList_DestroyById(int32_t(dead.Real()));
  EXPECT_EQ(Encode(gone), "{ \"l\": null }");
  Val self = Call(F_DsMapCreate, {});
  Call(F_DsMapAddMap, {self, "me", self});
  // The encoder has to stop by itself on a cycle. Only a null somewhere in the text is required,
  // not the depth at which it appears.
  EXPECT_NE(Encode(self).find("null"), std::string::npos);
  DsMapEntry* e = DsMap_Get(int32_t(self.Real()))->FindFirst();
  e->value.kind = VALUE_REAL;  // let the test's clean-up end the cycle
  EXPECT_EQ(Encode(-1), "");
  EXPECT_EQ(Encode(999), "");
}

TEST_F(JsonTest, TextToMapAndBack) {
  // With -1 as the second argument a new map is made and its id returned.
  int32_t id = Json_TextToMap("{ \"a\": { \"b\": [ 1, 2 ] } }", -1);
  ASSERT_GE(id, 0);
  char* text = Json_MapToText(id);
  EXPECT_STREQ(text, "{ \"a\": { \"b\": [ 1.000000, 2.000000 ] } }");
  // The text belongs to the caller, who frees it.
  MEM_FREE(text);
  // Unlike the script routine, this function does not wrap an array under "default"; it refuses
  // it.
  EXPECT_EQ(Json_TextToMap("[1]", -1), -1);
  EXPECT_EQ(Json_TextToMap("{", -1), -1);
  // Given an existing id, the members go into that map and the result is still -1, the same as on
  // failure. Success shows only in the map's contents.
  EXPECT_EQ(Json_TextToMap("{\"z\": 5}", id), -1);
  Val map(id);
  EXPECT_EQ(Find(map, "z").Real(), 5);
  EXPECT_EQ(Json_MapToText(12345), nullptr);
}

}  // namespace
