// json-c's functions as the JSON reader and writer, skeleton data and purchase records call them,
// opened on first use (Host_LibraryCodecs.h); calls read `JsonC.json_object_array_add(...)`.
#pragma once
#include <json-c/json.h>

#include "Host/Linux/Host_Library.h"
#include "Host/Linux/Host_LibraryCodecs.h"

// json_object_get_object must stay listed even if no caller names it, because the foreach macro
// below calls it through the table.
#define HOST_JSON_FUNCTIONS(X) \
  X(json_object_array_add) X(json_object_array_get_idx) X(json_object_array_length) \
  X(json_object_get_boolean) X(json_object_get_double) X(json_object_get_int) X(json_object_get_int64) \
  X(json_object_get_object) X(json_object_get_string) X(json_object_get_type) X(json_object_get_uint64) \
  X(json_object_is_type) X(json_object_new_array) X(json_object_new_double) X(json_object_new_double_s) \
  X(json_object_new_object) X(json_object_new_string) X(json_object_object_add) X(json_object_object_get_ex) \
  X(json_object_object_length) X(json_object_put) X(json_object_to_json_string_ext) \
  X(json_tokener_error_desc) X(json_tokener_free) X(json_tokener_get_error) X(json_tokener_get_parse_end) \
  X(json_tokener_new_ex) X(json_tokener_parse_ex)

struct SHostJson {
  HOST_JSON_FUNCTIONS(HOST_LIBRARY_MEMBER)
};
extern SHostJson JsonC;

// The library's own macro calls json_object_get_object directly; this one
// reads it from the table.
#undef json_object_object_foreach
// Expands to two declarations and then the loop, so it cannot be the unbraced body of an if, and
// two loops in one scope need different key and val names. The condition, a GNU statement
// expression, loads key, val and the next entry before the body runs, so the body may delete the
// current member. With members a and b the body runs twice, then the null next entry ends the
// loop; an empty object skips the body and leaves key null. obj must be a JSON object, since
// json_object_get_object answers null for other types.
#define json_object_object_foreach(obj, key, val)                                                              \
  char* key = nullptr;                                                                                         \
  json_object* val __attribute__((__unused__)) = nullptr;                                                      \
  for (lh_entry* entry##key = lh_table_head(JsonC.json_object_get_object(obj)), *entry_next##key = nullptr; ({ \
         if (entry##key) {                                                                                     \
           key = static_cast<char*>(lh_entry_k(entry##key));                                                   \
           val = static_cast<json_object*>(lh_entry_v(entry##key));                                            \
           entry_next##key = lh_entry_next(entry##key);                                                        \
         }                                                                                                     \
         entry##key;                                                                                           \
       });                                                                                                     \
       entry##key = entry_next##key)
