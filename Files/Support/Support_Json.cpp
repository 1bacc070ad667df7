#include "Files/Support/Support_Json.h"

#include <json-c/json.h>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Support/DS_Common.h"
#include "Files/Support/DS_List.h"
#include "Files/Support/DS_Map.h"

namespace {

// --- JSON to containers

int32_t NewMap(json_object* obj, int32_t depth);
int32_t NewList(json_object* arr, int32_t depth);

void Marked(ScriptValue* v, int32_t id, uint32_t mark) {
  Value_SetReal(v, id);
  v->kind = VALUE_REAL | mark;
}

// Scalars: strings copied; numbers as reals (integers read as 64-bit); booleans 1 and 0.
void ToValue(json_object* j, ScriptValue* out) {
  switch (json_object_get_type(j)) {
    case json_type_string:
      Value_SetString(out, json_object_get_string(j));
      return;
    case json_type_int: {
      int64_t i = json_object_get_int64(j);
      // Beyond the signed range json-c holds the number unsigned.
      Value_SetReal(out, i == INT64_MAX ? double(json_object_get_uint64(j)) : double(i));
      return;
    }
    case json_type_double:
      Value_SetReal(out, json_object_get_double(j));
      return;
    case json_type_boolean:
      Value_SetReal(out, json_object_get_boolean(j) ? 1 : 0);
      return;
    default:
      Value_SetReal(out, 0);
      return;
  }
}

// An element or member: nested containers made and marked, scalars converted.
void ToNested(json_object* j, ScriptValue* out, int32_t depth) {
  if (json_object_is_type(j, json_type_object))
    Marked(out, NewMap(j, depth + 1), VALUE_MARK_MAP);
  else if (json_object_is_type(j, json_type_array))
    Marked(out, NewList(j, depth + 1), VALUE_MARK_LIST);
  else ToValue(j, out);
}

// A member once converted is dropped from the parsed tree, so that the tree
// and the containers made from it are never both whole in memory: the tree of
// a text of many small objects is many times larger than their maps.
void Release(json_object* obj, const char* name) {
  json_object_object_add(obj, name, nullptr);
}

void ObjectToMap(json_object* obj, CDS_Map* map, int32_t depth) {
  json_object_object_foreach(obj, name, member) {
    if (!member) continue;  // null members are left out
    ScriptValue key, value;
    Value_SetString(&key, name);
    ToNested(member, &value, depth);
    // An existing key keeps its first value; a container made for the loser goes again.
    if (!map->Add(&key, &value)) DsValue_DestroyOwned(&value);
    Value_Free(&key);
    value.kind &= VALUE_KIND_MASK;
    Value_Free(&value);
    Release(obj, name);
  }
}

// One element: null as real 0.
void Append(CDS_List* list, json_object* e, int32_t depth) {
  ScriptValue v;
  if (!e) Value_SetReal(&v, 0);
  else ToNested(e, &v, depth);
  list->Add(&v);
  v.kind &= VALUE_KIND_MASK;
  Value_Free(&v);
}

void ArrayToList(json_object* arr, CDS_List* list, int32_t depth) {
  size_t n = json_object_array_length(arr);
  // Room for every element at once: growing step by step would hold two copies at the end.
  if (n > size_t(list->m_capacity) && n <= size_t(DS_MAX_SLOTS) && DsStorage_Grow(&list->m_values, int32_t(n)))
    list->m_capacity = int32_t(n);
  for (size_t i = 0; i < n; ++i) {
    Append(list, json_object_array_get_idx(arr, i), depth);
    json_object_array_put_idx(arr, i, nullptr);  // converted: its tree goes now (see Release)
  }
}

// An empty map or list, stored under its new id.
CDS_Map* StoredMap(int32_t* id) {
  *id = DsMap_NewIndex();
  CDS_Map* map = new CDS_Map();
  DsMap_Store(*id, map);
  return map;
}

CDS_List* StoredList(int32_t* id) {
  *id = DsList_NewIndex();
  CDS_List* list = new CDS_List();
  DsList_Store(*id, list);
  return list;
}

int32_t NewMap(json_object* obj, int32_t depth) {
  int32_t id;
  ObjectToMap(obj, StoredMap(&id), depth);
  return id;
}

int32_t NewList(json_object* arr, int32_t depth) {
  int32_t id;
  ArrayToList(arr, StoredList(&id), depth);
  return id;
}

// Whether text[at..len) is white space alone: all a whole parse allows after its value.
bool OnlySpace(const char* text, size_t at, size_t len) {
  for (; at < len; ++at)
    if (!std::isspace(static_cast<unsigned char>(text[at]))) return false;
  return true;
}

// The whole text as one JSON value, or null: trailing text other than white
// space, nesting past the limit, or any syntax error refuses it.
json_object* ParseWhole(const char* text) {
  json_tokener* tok = json_tokener_new_ex(JSON_MAX_DEPTH);
  if (!tok) return nullptr;
  size_t len = std::strlen(text);
  if (len > size_t(INT32_MAX)) {
    json_tokener_free(tok);
    return nullptr;
  }
  json_object* j = json_tokener_parse_ex(tok, text, int(len));
  bool ok = json_tokener_get_error(tok) == json_tokener_success &&
            OnlySpace(text, json_tokener_get_parse_end(tok), len);
  json_tokener_free(tok);
  if (!ok) {
    json_object_put(j);
    return nullptr;
  }
  return j;
}

// json-c reading only an array's own syntax (white space, comments, brackets
// and commas): a tokener allowed no nesting refuses any element at its first
// character. Reads prefix, then text[0..len); end is where it stopped in text.
json_tokener_error ReadBare(const char* prefix, const char* text, size_t len, size_t* end) {
  json_tokener* tok = json_tokener_new_ex(1);
  if (!tok) return json_tokener_error_depth;
  if (prefix) json_object_put(json_tokener_parse_ex(tok, prefix, int(std::strlen(prefix))));
  json_object_put(json_tokener_parse_ex(tok, text, int(len)));
  json_tokener_error err = json_tokener_get_error(tok);
  *end = json_tokener_get_parse_end(tok);
  json_tokener_free(tok);
  return err;
}

// Whether the array closes at text[at]: white space and comments, ']', and
// after it nothing but what a whole parse allows (see ParseWhole).
bool ClosesAt(const char* text, size_t at, size_t len) {
  size_t end = 0;
  return ReadBare("[", text + at, len - at, &end) == json_tokener_success && OnlySpace(text, at + end, len);
}

// The text (its '[' at text[open]) as { "default": list }, parsed one element at
// a time, each converted and released before the next: json-c's tree of a
// whole large array costs many times the containers made from it (some 800
// bytes for each empty object against a few dozen for its map). json-c reads
// the syntax between elements too (ReadBare), so exactly the texts that one
// parse of the whole accepts are accepted, with the same nesting limit; -1,
// with nothing left behind, for any other.
int32_t DecodeArray(const char* text, size_t open, size_t len) {
  size_t end = 0;
  if (len > size_t(INT32_MAX) || ReadBare(nullptr, text, open + 1, &end) != json_tokener_continue) return -1;
  json_tokener* tok = json_tokener_new_ex(JSON_MAX_DEPTH - 1);  // the array itself is one level
  if (!tok) return -1;
  int32_t id, listId;
  CDS_Map* map = StoredMap(&id);
  CDS_List* list = StoredList(&listId);
  ScriptValue key, value;
  Value_SetString(&key, "default");
  Marked(&value, listId, VALUE_MARK_LIST);
  map->Add(&key, &value);
  Value_Free(&key);
  bool ok = false;
  for (size_t at = open + 1;;) {
    json_tokener_reset(tok);
    json_object* e = json_tokener_parse_ex(tok, text + at, int(len - at));
    if (json_tokener_get_error(tok) != json_tokener_success) {
      // No element: right after '[' or a ',' (json-c allows a trailing one) the array may close.
      ok = ClosesAt(text, at, len);
      break;
    }
    at += json_tokener_get_parse_end(tok);  // past the element and the white space and comments after it
    Append(list, e, 1);
    json_object_put(e);
    if (text[at] != ',') {
      ok = text[at] == ']' && ClosesAt(text, at, len);
      break;
    }
    ++at;
  }
  json_tokener_free(tok);
  if (ok) return id;
  DsMap_DestroyById(id);
  return -1;
}

// { "default": value }, built as a tree, never by pasting text into JSON.
json_object* WrapAsDefault(json_object* value) {
  json_object* obj = json_object_new_object();
  json_object_object_add(obj, "default", value);
  return obj;
}

// --- Containers to JSON

// `level` is the nesting level of the container being written (the top map
// is 1); its members are one deeper.
json_object* FromMap(const CDS_Map* map, int32_t level);
json_object* FromList(const CDS_List* list, int32_t level);

// Six decimals as the engine has always written, unless that loses the value:
// then the shortest form that reads back exactly.
json_object* NewNumber(double d) {
  if (!std::isfinite(d)) return json_object_new_double(d);
  char text[400];
  std::snprintf(text, sizeof text, "%lf", d);
  if (std::strtod(text, nullptr) != d) {
    for (int digits = 15; digits <= 17; ++digits) {
      std::snprintf(text, sizeof text, "%.*g", digits, d);
      if (std::strtod(text, nullptr) == d) break;
    }
  }
  return json_object_new_double_s(d, text);
}

// Set when a container past the depth limit was written as null.
bool g_cut = false;

// A value at `level`: a container here would nest that deep.
json_object* FromValue(const ScriptValue* v, int32_t level) {
  bool container = (v->kind & (VALUE_MARK_MAP | VALUE_MARK_LIST)) != 0 || v->Kind() == VALUE_ARRAY;
  // Deeper containers (and maps or lists that hold themselves) go as null.
  if (container && level > JSON_WRITE_LEVELS) {
    g_cut = true;
    return nullptr;
  }
  if (v->kind & VALUE_MARK_MAP) {
    CDS_Map* m = DsMap_Get(Ds_TruncateToInt(v->real));
    return m ? FromMap(m, level) : nullptr;
  }
  if (v->kind & VALUE_MARK_LIST) {
    CDS_List* l = DsList_Get(Ds_TruncateToInt(v->real));
    return l ? FromList(l, level) : nullptr;
  }
  switch (v->Kind()) {
    case VALUE_REAL:
      return NewNumber(v->real);
    case VALUE_STRING:
      return json_object_new_string(v->str ? v->str : "");
    case VALUE_ARRAY: {
      json_object* arr = json_object_new_array();
      if (const ScriptArray* a = v->arr)
        for (int32_t r = 0; r < a->rowCount; ++r)
          for (int32_t c = 0; c < a->rows[r].length; ++c)
            json_object_array_add(arr, FromValue(&a->rows[r].elements[c], level + 1));
      return arr;
    }
    default:
      return nullptr;
  }
}

json_object* FromMap(const CDS_Map* map, int32_t level) {
  json_object* obj = json_object_new_object();
  map->ForEach([&](const DsMapEntry* e) {
    char name[32];
    const char* key = name;
    if (e->key.Kind() == VALUE_STRING) key = e->key.str ? e->key.str : "";
    else std::snprintf(name, sizeof name, "%lld", static_cast<long long>(Value_TruncInt64(e->key.real)));
    json_object_object_add(obj, key, FromValue(&e->value, level + 1));
    return true;
  });
  return obj;
}

json_object* FromList(const CDS_List* list, int32_t level) {
  json_object* arr = json_object_new_array();
  for (int32_t i = 0; i < list->m_count; ++i) json_object_array_add(arr, FromValue(&list->m_values[i], level + 1));
  return arr;
}

int32_t ConvertTop(json_object* obj, int32_t mapIndex) {
  if (mapIndex < 0) return NewMap(obj, 0);
  if (CDS_Map* m = DsMap_Get(mapIndex)) ObjectToMap(obj, m, 0);
  return -1;
}

}  // namespace

int32_t Json_TextToMap(const char* text, int32_t mapIndex) {
  if (!text) return -1;
  json_object* j = ParseWhole(text);
  if (!j || !json_object_is_type(j, json_type_object)) {
    json_object_put(j);
    return -1;
  }
  int32_t id = ConvertTop(j, mapIndex);
  json_object_put(j);
  return id;
}

char* Json_MapToText(int32_t mapIndex, const char* caller) {
  CDS_Map* m = DsMap_Get(mapIndex);
  if (!m) return nullptr;
  g_cut = false;
  json_object* obj = FromMap(m, 1);
  if (g_cut)
    OutputConsole->Output("%s: containers nested deeper than %d levels were written as null\n", caller,
                          JSON_WRITE_LEVELS);
  char* text = String_Dup(json_object_to_json_string_ext(obj, JSON_C_TO_STRING_SPACED));
  json_object_put(obj);
  return text;
}

int32_t Json_Decode(const ScriptValue* argument) {
  json_object* top = nullptr;
  if (argument->Kind() == VALUE_REAL) {
    char text[400];
    std::snprintf(text, sizeof text, "%.2f", argument->real);
    top = WrapAsDefault(json_object_new_string(text));
  } else if (argument->Kind() == VALUE_STRING) {
    const char* text = argument->str ? argument->str : "";
    size_t len = std::strlen(text), a = 0, b = len;
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    bool object = b > a && text[a] == '{' && text[b - 1] == '}';
    bool array = b > a && text[a] == '[' && text[b - 1] == ']';
    if (array) {
      int32_t id = DecodeArray(text, a, len);
      if (id >= 0) return id;
    } else if (object) {
      json_object* parsed = ParseWhole(text);
      if (parsed && json_object_is_type(parsed, json_type_object)) top = parsed;
      else
        json_object_put(parsed);
    }
    // Anything else, and text that does not parse, is the string member "default".
    if (!top) top = WrapAsDefault(json_object_new_string(text));
  } else {
    return -1;
  }
  int32_t id = NewMap(top, 0);
  json_object_put(top);
  return id;
}

void Json_Encode(int32_t mapIndex, ScriptValue* out) {
  Value_Free(out);
  char* text = Json_MapToText(mapIndex);
  if (!text) {
    Value_SetString(out, "");
    return;
  }
  out->kind = VALUE_STRING;
  out->flags = 0;
  out->str = text;
}
