/*
 * Turns an atlas text and a skeleton JSON text into tables, then poses skeletons from those tables
 * and tests their bounding polygons. The atlas has to be built first, because regions and meshes
 * are looked up in it while the JSON is read. The resulting data is shared: skeletons, animation
 * states and mix tables keep pointers into it, so it must outlive them, and so must the
 * attachments its skins own. Per step, the state advances its track times, applies its animations
 * to the bones' and slots' local values, and the world transform is then recomputed. World
 * vertices and bounds read the bone matrices from that last step, so they are stale if it is left
 * out.
 */
#include "Files/Animation/Skeleton_Runtime.h"

#include <json-c/json.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

namespace {

// Bone and attachment angles are kept in degrees and multiplied by this just before each sine and
// cosine.
constexpr float kDegRad = 3.14159265358979323846f / 180.0f;

// Makes room for n elements, or for one when n is zero or less, so an empty list still gets a
// block of its own. Callers read counts and pointers inside new elements without setting them
// first (timelines, polygons, tracks), so they depend on MEM_ALLOC handing out zeroed memory.
template <typename T>
T* AllocArray(int32_t n) {
  return static_cast<T*>(MEM_ALLOC(sizeof(T) * size_t(n > 0 ? n : 1)));
}
// A null on either side means not equal, even null against null. That lets the optional strings
// from Text go straight into comparisons without a check of their own.
bool Same(const char* a, const char* b) { return a != nullptr && b != nullptr && strcmp(a, b) == 0; }

// --- Atlas text

// One line without its end and surrounding blanks; `indented` tells whether it began with white space.
struct SLine {
  // Points into the atlas text itself and is not terminated, so it must be used together with
  // length and only while that text is alive.
  const char* start;
  size_t length;
  bool indented;
};

// Cuts the next line off the text and moves p past its newline. A last line without a newline is
// still delivered, and a line of blanks alone comes back with length 0, which spAtlas_create takes
// as the end of a page.
bool NextLine(const char*& p, const char* end, SLine* line) {
  if (p >= end) return false;
  const char* s = p;
  while (p < end && *p != '\n') ++p;
  // The end is noted before p steps over the newline, so the newline is not part of the line; a
  // carriage return before it falls to the trimming below.
  const char* e = p;
  if (p < end) ++p;
  line->indented = s < e && (*s == ' ' || *s == '\t');
  while (s < e && (*s == ' ' || *s == '\t')) ++s;
  while (e > s && (e[-1] == '\r' || e[-1] == ' ' || e[-1] == '\t')) --e;
  line->start = s;
  line->length = size_t(e - s);
  return true;
}

// "key: a, b" -> key and up to 4 numbers; false when the line has no colon.
bool SplitPair(const SLine& line, char* key, size_t keyCap, char values[4][32], int32_t* count) {
  // For "xy: 12, 34" the key becomes "xy" and the values "12" and "34", so count is 2. The values
  // stay text because some keys hold words, such as the "true" of rotate.
  const char* colon = static_cast<const char*>(memchr(line.start, ':', line.length));
  if (colon == nullptr) return false;
  size_t kn = size_t(colon - line.start);
  // An overlong key is cut to fit with its terminator. Every key that spAtlas_create compares
  // against is far shorter than its 32-byte buffer, so a cut key matches none of them.
  if (kn >= keyCap) kn = keyCap - 1;
  memcpy(key, line.start, kn);
  key[kn] = 0;
  const char* p = colon + 1;
  const char* end = line.start + line.length;
  *count = 0;
  // Blanks and commas before a value are skipped together, so "1,,2" gives two values rather than
  // three. Anything after the fourth value is ignored.
  while (p < end && *count < 4) {
    while (p < end && (*p == ' ' || *p == ',')) ++p;
    const char* s = p;
    while (p < end && *p != ',') ++p;
    const char* e = p;
    while (e > s && e[-1] == ' ') --e;
    if (e > s) {
      size_t n = size_t(e - s);
      // Each value slot has 32 bytes: at most 31 characters and the terminator.
      if (n > 31) n = 31;
      memcpy(values[*count], s, n);
      values[*count][n] = 0;
      ++*count;
    }
  }
  return true;
}

// Clamps to plus or minus 1048576, so sums such as x + width in FinishRegion stay far inside 32
// bits. Text that does not start with a number gives 0.
int32_t ToInt(const char* s) {
  long v = strtol(s, nullptr, 10);
  if (v > 1 << 20) v = 1 << 20;
  if (v < -(1 << 20)) v = -(1 << 20);
  return int32_t(v);
}

// Works out a region's texture coordinates once its lines are all read, since they depend on
// position, size and rotation together. Does nothing without a region or a page, so the parser can
// call it at every boundary.
void FinishRegion(spAtlasRegion* r) {
  if (r == nullptr || r->page == nullptr) return;
  // A page of unknown size counts as 1 pixel, which keeps the divisions below from dividing by
  // zero.
  float pw = r->page->width > 0 ? float(r->page->width) : 1.0f;
  float ph = r->page->height > 0 ? float(r->page->height) : 1.0f;
  // Dividing the size by the scale multiplies the coordinate by it: with a width of 256 and a
  // uScale of 0.5, pw becomes 512 and x = 64 gives u = 0.125 instead of 0.25.
  pw /= r->page->uScale;
  ph /= r->page->vScale;
  r->u = float(r->x) / pw;
  r->v = float(r->y) / ph;
  // A rotated region lies on its side, so its height runs along the page's x axis and its width
  // along y.
  if (r->rotate) {
    r->u2 = float(r->x + r->height) / pw;
    r->v2 = float(r->y + r->width) / ph;
  } else {
    r->u2 = float(r->x + r->width) / pw;
    r->v2 = float(r->y + r->height) / ph;
  }
  // Without an "orig" line the packed size stands for the untrimmed one.
  // spRegionAttachment_updateOffset divides by the original size to get its scale.
  if (r->originalWidth == 0) r->originalWidth = r->width;
  if (r->originalHeight == 0) r->originalHeight = r->height;
}

// --- Skeleton JSON

float Num(json_object* o, const char* key, float fallback) {
  json_object* v = nullptr;
  if (o == nullptr || !json_object_object_get_ex(o, key, &v) || v == nullptr) return fallback;
  if (!json_object_is_type(v, json_type_double) && !json_object_is_type(v, json_type_int)) return fallback;
  double d = json_object_get_double(v);
  return std::isfinite(d) ? float(d) : fallback;
}
// The returned text belongs to the JSON tree and dies when the root is released, so whatever is
// kept gets copied with String_Dup.
const char* Text(json_object* o, const char* key) {
  json_object* v = nullptr;
  if (o == nullptr || !json_object_object_get_ex(o, key, &v) || !json_object_is_type(v, json_type_string))
    return nullptr;
  return json_object_get_string(v);
}
// A member of the wrong type counts as absent. An array found where an object is expected is
// therefore treated like a missing section.
json_object* Child(json_object* o, const char* key, json_type type) {
  json_object* v = nullptr;
  if (o == nullptr || !json_object_object_get_ex(o, key, &v) || !json_object_is_type(v, type))
    return nullptr;
  return v;
}
// Reads eight hex digits as red, green, blue, alpha: "ff8000ff" gives 1, about 0.502, 0 and 1.
// Missing or shorter text leaves opaque white, which tints nothing.
void Colour(const char* hex, float* r, float* g, float* b, float* a) {
  *r = *g = *b = *a = 1.0f;
  if (hex == nullptr || strlen(hex) < 8) return;
  float* out[4] = {r, g, b, a};
  for (int i = 0; i < 4; ++i) {
    char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
    *out[i] = float(strtol(pair, nullptr, 16)) / 255.0f;
  }
}

// Keeps just the latest message, freeing the one before. The detail often points into the JSON
// tree, so the text is formatted into a new string; beyond 511 characters it is cut.
void SetError(spSkeletonJson* json, const char* message, const char* detail) {
  if (json->error != nullptr) MEM_FREE(json->error);
  char buf[512];
  snprintf(buf, sizeof buf, "%s%s%s", message, detail ? ": " : "", detail ? detail : "");
  json->error = String_Dup(buf);
}

// Frees what the animation owns but not the spAnimation itself, which sits inside the data's
// array. names is set for attachment timelines alone and holds one string per key, hence the loop
// over keyCount.
void DisposeAnimation(spAnimation* a) {
  MEM_FREE(a->name);
  for (int32_t i = 0; i < a->timelineCount; ++i) {
    spTimeline& t = a->timelines[i];
    MEM_FREE(t.keys);
    MEM_FREE(t.stepped);
    if (t.names != nullptr) {
      for (int32_t k = 0; k < t.keyCount; ++k)
        if (t.names[k] != nullptr) MEM_FREE(t.names[k]);
      MEM_FREE(t.names);
    }
  }
  MEM_FREE(a->timelines);
}

// Reads one timeline's keys; false for a malformed list.
bool ReadKeys(json_object* list, spTimeline* t, int32_t stride, const char* const* fields, const float* fallback) {
  // Keys go into one flat array of stride floats each: the time first, then the values named in
  // fields. With stride 3, key 2 has its time at index 6 and x and y at 7 and 8. An attachment
  // timeline has stride 1, so it stores times and needs no field names.
  int32_t n = int32_t(json_object_array_length(list));
  if (n <= 0 || n > SK_MAX_KEYS) return false;
  t->keyCount = n;
  t->stride = stride;
  t->keys = AllocArray<float>(n * stride);
  t->stepped = AllocArray<uint8_t>(n);
  for (int32_t k = 0; k < n; ++k) {
    json_object* key = json_object_array_get_idx(list, size_t(k));
    if (!json_object_is_type(key, json_type_object)) return false;
    float time = Num(key, "time", 0.0f);
    // Times must not be negative or run backwards, because KeyAt does a binary search over them.
    // Equal times are allowed and make a sudden jump.
    if (time < 0 || (k > 0 && time < t->keys[(k - 1) * stride])) return false;
    t->keys[k * stride] = time;
    for (int32_t f = 1; f < stride; ++f) t->keys[k * stride + f] = Num(key, fields[f - 1], fallback[f - 1]);
    const char* curve = Text(key, "curve");
    // Any other curve, bezier control points included, is treated as linear by Sample.
    t->stepped[k] = Same(curve, "stepped") ? 1 : 0;
  }
  return true;
}

// A number array of 1..cap entries; null (and *count 0) for anything else.
float* ReadFloats(json_object* o, const char* key, int32_t cap, int32_t* count) {
  json_object* v = Child(o, key, json_type_array);
  int32_t n = v ? int32_t(json_object_array_length(v)) : 0;
  *count = 0;
  // An oversized list is refused as a whole rather than cut, and the count then stays 0. The
  // caller owns the array that is returned.
  if (n <= 0 || n > cap) return nullptr;
  float* out = AllocArray<float>(n);
  for (int32_t i = 0; i < n; ++i) {
    double d = json_object_get_double(json_object_array_get_idx(v, size_t(i)));
    out[i] = std::isfinite(d) ? float(d) : 0.0f;
  }
  *count = n;
  return out;
}

// Triangle indices, each below `vertices`; null for a list that is not whole triangles.
int32_t* ReadTriangles(json_object* o, int32_t vertices, int32_t* count) {
  // Indices are checked here against the vertex count, so code that walks the triangles later can
  // use them without a range check. An entry that is not an integer becomes -1 and fails the same
  // test.
  json_object* v = Child(o, "triangles", json_type_array);
  int32_t n = v ? int32_t(json_object_array_length(v)) : 0;
  *count = 0;
  if (n <= 0 || n > SK_MAX_VERTICES * 3 || n % 3 != 0) return nullptr;
  int32_t* out = AllocArray<int32_t>(n);
  for (int32_t i = 0; i < n; ++i) {
    json_object* e = json_object_array_get_idx(v, size_t(i));
    int64_t k = json_object_is_type(e, json_type_int) ? json_object_get_int64(e) : -1;
    if (k < 0 || k >= vertices) {
      MEM_FREE(out);
      return nullptr;
    }
    out[i] = int32_t(k);
  }
  *count = n;
  return out;
}

// Weighted vertices: per vertex a bone count, then bone, x, y, weight per bone.
// Every count and bone index is checked against the list and the skeleton.
bool ReadWeights(const spSkeletonData* data, const float* v, int32_t n, int32_t vertexCount, spSkinnedMeshAttachment* m) {
  // The input splits into two streams. One vertex on two bones, 2, 0, x, y, 0.25, 1, x, y, 0.75,
  // gives the bones 2, 0, 1 and the weights x, y, 0.25, x, y, 0.75. Each input entry lands in at
  // most one stream, so n entries are enough for either array.
  m->bones = AllocArray<int32_t>(n);
  m->weights = AllocArray<float>(n);
  int32_t i = 0, vertex = 0;
  while (i < n && vertex < vertexCount) {
    float count = v[i++];
    // Written as a negation so that NaN fails too. The fraction test matters because the count is
    // about to become an integer that steers the loop.
    if (!(count >= 1 && count <= SK_MAX_WEIGHTS) || count != std::floor(count)) return false;
    int32_t bc = int32_t(count);
    // Makes sure all the bone entries of this vertex are present before they are read, so a
    // cut-off list fails here instead of running past its end.
    if (n - i < bc * 4) return false;
    m->bones[m->bonesCount++] = bc;
    for (int32_t k = 0; k < bc; ++k, i += 4) {
      if (!(v[i] >= 0 && v[i] < float(data->boneCount)) || v[i] != std::floor(v[i])) return false;
      int32_t bone = int32_t(v[i]);
      m->bones[m->bonesCount++] = bone;
      m->weights[m->weightsCount++] = v[i + 1];
      m->weights[m->weightsCount++] = v[i + 2];
      m->weights[m->weightsCount++] = v[i + 3];
    }
    ++vertex;
  }
  // The list has to end exactly on the last vertex. Leftover numbers or too few vertices mean it
  // does not fit the texture coordinates.
  return i == n && vertex == vertexCount;
}

// Builds a plain or a weighted mesh. The three arrays start out owned by this function; a pointer
// is cleared when its array moves into the attachment, and whatever is still set at the end is
// freed. That covers success and failure with one exit.
spAttachment* ReadMesh(spSkeletonJson* json, const spSkeletonData* data, json_object* o, const char* name,
                       const char* type) {
  // The texture region comes from "name", then "path", then the attachment's own key, the same
  // order as for regions.
  const char* path = Text(o, "name");
  if (path == nullptr) path = Text(o, "path");
  if (path == nullptr) path = name;
  spAtlasRegion* region = spAtlas_findRegion(json->atlas, path);
  if (region == nullptr) {
    SetError(json, "Region not found", path);
    return nullptr;
  }
  int32_t nu = 0, nv = 0, nt = 0;
  float* regionUVs = ReadFloats(o, "uvs", SK_MAX_VERTICES, &nu);
  float* vertices = ReadFloats(o, "vertices", SK_MAX_VERTICES * (1 + 4 * SK_MAX_WEIGHTS), &nv);
  // Three corners take six numbers, the least that makes a triangle. nu / 2 is the vertex count
  // every index has to stay below.
  int32_t* triangles = (nu >= 6 && nu % 2 == 0) ? ReadTriangles(o, nu / 2, &nt) : nullptr;
  // Weighted when asked for by name, or when the vertex list is longer than plain x, y pairs.
  bool weighted = !Same(type, "mesh") || nv != nu;
  spAttachment* att = nullptr;
  spMeshSurface* surface = nullptr;
  if (regionUVs != nullptr && vertices != nullptr && triangles != nullptr) {
    if (!weighted) {
      spMeshAttachment* m = reinterpret_cast<spMeshAttachment*>(spAttachment_create(SP_ATTACHMENT_MESH, name));
      m->verticesCount = nv;
      m->vertices = vertices;
      // The mesh owns the vertex list from here. In the weighted branch the list is not handed
      // over, because ReadWeights copies what it needs, and it is freed at the end.
      vertices = nullptr;
      att = &m->super;
      surface = &m->surface;
    } else {
      spSkinnedMeshAttachment* m =
          reinterpret_cast<spSkinnedMeshAttachment*>(spAttachment_create(SP_ATTACHMENT_SKINNED_MESH, name));
      att = &m->super;
      if (ReadWeights(data, vertices, nv, nu / 2, m)) {
        surface = &m->surface;
      } else {
        // The surface has not received its arrays yet, so disposing of the attachment leaves
        // regionUVs and triangles to be freed once, below.
        spAttachment_dispose(att);
        att = nullptr;
      }
    }
  }
  if (surface != nullptr) {
    surface->uvsCount = nu;
    surface->regionUVs = regionUVs;
    surface->trianglesCount = nt;
    surface->triangles = triangles;
    regionUVs = nullptr;
    triangles = nullptr;
    surface->uvs = AllocArray<float>(nu);
    // The region's own coordinates are kept beside the page coordinates, so the latter can be
    // worked out again for another region without reading the JSON.
    spMeshAttachment_updateUVs(surface->uvs, surface->regionUVs, nu, region);
    surface->rendererObject = region->page ? region->page->rendererObject : 0;
    Colour(Text(o, "color"), &surface->r, &surface->g, &surface->b, &surface->a);
  }
  if (regionUVs) MEM_FREE(regionUVs);
  if (vertices) MEM_FREE(vertices);
  if (triangles) MEM_FREE(triangles);
  if (att == nullptr) SetError(json, "Bad mesh", name);
  return att;
}

// Has three outcomes: an attachment for the caller to own, null after setting an error, or the
// marker value 1 for a kind that is passed over. A caller must test for the marker before storing
// or disposing of the result.
spAttachment* ReadAttachment(spSkeletonJson* json, const spSkeletonData* data, json_object* o, const char* name) {
  const char* type = Text(o, "type");
  if (type == nullptr || Same(type, "region")) {
    const char* path = Text(o, "name");
    if (path == nullptr) path = Text(o, "path");
    if (path == nullptr) path = name;
    spAttachment* att = spAtlasAttachmentLoader_newRegion(json->atlas, name, path);
    if (att == nullptr) {
      SetError(json, "Region not found", path);
      return nullptr;
    }
    spRegionAttachment* r = reinterpret_cast<spRegionAttachment*>(att);
    r->x = Num(o, "x", 0);
    r->y = Num(o, "y", 0);
    r->scaleX = Num(o, "scaleX", 1);
    r->scaleY = Num(o, "scaleY", 1);
    r->rotation = Num(o, "rotation", 0);
    // Width and height can differ from the size on the atlas page; updateOffset scales the image
    // to them.
    r->width = Num(o, "width", 32);
    r->height = Num(o, "height", 32);
    Colour(Text(o, "color"), &r->r, &r->g, &r->b, &r->a);
    // Has to come after all the fields above, since it bakes position, scale, rotation and size
    // into the four corner offsets that drawing uses.
    spRegionAttachment_updateOffset(r);
    return att;
  }
  if (Same(type, "boundingbox")) {
    json_object* v = Child(o, "vertices", json_type_array);
    int32_t n = v ? int32_t(json_object_array_length(v)) : 0;
    // At least three corners and an even count, so the polygon code can step through x, y pairs.
    if (n < 6 || n > SK_MAX_VERTICES || (n & 1) != 0) {
      SetError(json, "Bad bounding box", name);
      return nullptr;
    }
    spBoundingBoxAttachment* b =
        reinterpret_cast<spBoundingBoxAttachment*>(spAttachment_create(SP_ATTACHMENT_BOUNDING_BOX, name));
    b->verticesCount = n;
    b->vertices = AllocArray<float>(n);
    for (int32_t i = 0; i < n; ++i) {
      double d = json_object_get_double(json_object_array_get_idx(v, size_t(i)));
      b->vertices[i] = std::isfinite(d) ? float(d) : 0.0f;
    }
    return &b->super;
  }
  if (Same(type, "mesh") || Same(type, "skinnedmesh") || Same(type, "weightedmesh")) return ReadMesh(json, data, o, name, type);
  // Other kinds are not carried by this runtime: the entry is skipped.
  return reinterpret_cast<spAttachment*>(1);
}

// Reads bones, slots, skins and animations in that order, because each part finds earlier ones by
// name. Item counts rise as soon as an item can be disposed of, so a failure at any point hands
// the half-built data to spSkeletonData_dispose and returns null with an error set.
spSkeletonData* ReadData(spSkeletonJson* json, json_object* root) {
  if (!json_object_is_type(root, json_type_object)) {
    SetError(json, "Invalid skeleton JSON", nullptr);
    return nullptr;
  }
  spSkeletonData* data = static_cast<spSkeletonData*>(MEM_ALLOC(sizeof(spSkeletonData)));
  json_object* bones = Child(root, "bones", json_type_array);
  int32_t nb = bones ? int32_t(json_object_array_length(bones)) : 0;
  if (nb <= 0 || nb > SK_MAX_ITEMS) {
    SetError(json, "Skeleton has no bones or too many", nullptr);
    spSkeletonData_dispose(data);
    return nullptr;
  }
  data->bones = AllocArray<spBoneData>(nb);
  for (int32_t i = 0; i < nb; ++i) {
    json_object* b = json_object_array_get_idx(bones, size_t(i));
    const char* name = Text(b, "name");
    if (name == nullptr) {
      SetError(json, "Bone without a name", nullptr);
      spSkeletonData_dispose(data);
      return nullptr;
    }
    spBoneData& bd = data->bones[i];
    bd.name = String_Dup(name);
    // Raised before the parent is looked up, so the new name is freed on failure. It also lets a
    // bone find itself by name; the bd.parent >= i test then refuses it, which rules out a bone
    // being its own parent.
    data->boneCount = i + 1;
    bd.parent = -1;
    const char* parent = Text(b, "parent");
    if (parent != nullptr) {
      // Parents come before their children, so a parent index is always lower.
      bd.parent = spSkeletonData_findBoneIndex(data, parent);
      if (bd.parent < 0 || bd.parent >= i) {
        SetError(json, "Parent bone not found", parent);
        spSkeletonData_dispose(data);
        return nullptr;
      }
    }
    bd.length = Num(b, "length", 0);
    bd.x = Num(b, "x", 0);
    bd.y = Num(b, "y", 0);
    bd.rotation = Num(b, "rotation", 0);
    bd.scaleX = Num(b, "scaleX", 1);
    bd.scaleY = Num(b, "scaleY", 1);
  }
  json_object* slots = Child(root, "slots", json_type_array);
  int32_t ns = slots ? int32_t(json_object_array_length(slots)) : 0;
  // Too many bones or slots is an error, whereas surplus skins and animations are simply not read.
  // Having no slots at all is allowed.
  if (ns > SK_MAX_ITEMS) {
    SetError(json, "Too many slots", nullptr);
    spSkeletonData_dispose(data);
    return nullptr;
  }
  data->slots = AllocArray<spSlotData>(ns);
  for (int32_t i = 0; i < ns; ++i) {
    json_object* s = json_object_array_get_idx(slots, size_t(i));
    const char* name = Text(s, "name");
    const char* bone = Text(s, "bone");
    int32_t bi = bone ? spSkeletonData_findBoneIndex(data, bone) : -1;
    if (name == nullptr || bi < 0) {
      SetError(json, "Slot bone not found", bone ? bone : "(none)");
      spSkeletonData_dispose(data);
      return nullptr;
    }
    spSlotData& sd = data->slots[i];
    sd.name = String_Dup(name);
    data->slotCount = i + 1;
    // Stored as an index that is known to be valid; spSkeleton_create turns it into a pointer
    // without checking again.
    sd.bone = bi;
    sd.attachmentName = String_Dup(Text(s, "attachment"));
    Colour(Text(s, "color"), &sd.r, &sd.g, &sd.b, &sd.a);
  }
  json_object* skins = Child(root, "skins", json_type_object);
  int32_t nk = skins ? json_object_object_length(skins) : 0;
  if (nk > SK_MAX_ITEMS) nk = SK_MAX_ITEMS;
  data->skins = AllocArray<spSkin*>(nk);
  if (skins != nullptr) {
    json_object_object_foreach(skins, skinName, skinMap) {
      if (data->skinCount >= nk) break;
      if (!json_object_is_type(skinMap, json_type_object)) continue;
      spSkin* skin = spSkin_create(skinName);
      // Listed before it is filled, so that a bad attachment further on disposes of this skin
      // together with the data.
      data->skins[data->skinCount++] = skin;
      // The default skin is also an ordinary entry of skins, which owns it. defaultSkin is a
      // second pointer to it and is not freed by itself.
      if (Same(skinName, "default")) data->defaultSkin = skin;
      json_object_object_foreach(skinMap, slotName, attMap) {
        int32_t si = spSkeletonData_findSlotIndex(data, slotName);
        if (si < 0 || !json_object_is_type(attMap, json_type_object)) {
          SetError(json, "Skin slot not found", slotName);
          spSkeletonData_dispose(data);
          return nullptr;
        }
        json_object_object_foreach(attMap, attName, att) {
          if (!json_object_is_type(att, json_type_object)) continue;
          if (skin->count >= SK_MAX_ITEMS * 4) break;
          spAttachment* a = ReadAttachment(json, data, att, attName);
          if (a == nullptr) {
            spSkeletonData_dispose(data);
            return nullptr;
          }
          // The marker is not an address. If it were stored, the skin's disposal would read from
          // it and try to free it.
          if (a == reinterpret_cast<spAttachment*>(1)) continue;
          spSkin_addAttachment(skin, si, attName, a);
        }
      }
    }
  }
  json_object* anims = Child(root, "animations", json_type_object);
  int32_t na = anims ? json_object_object_length(anims) : 0;
  if (na > SK_MAX_ITEMS) na = SK_MAX_ITEMS;
  data->animations = AllocArray<spAnimation>(na);
  if (anims != nullptr) {
    json_object_object_foreach(anims, animName, animMap) {
      if (data->animationCount >= na) break;
      if (!json_object_is_type(animMap, json_type_object)) continue;
      // The reference stays good because the array was made at its full size, na entries, and does
      // not move.
      spAnimation& a = data->animations[data->animationCount++];
      a.name = String_Dup(animName);
      // Count the timelines first so the array is made once.
      int32_t cap = 0;
      json_object* boneMap = Child(animMap, "bones", json_type_object);
      json_object* slotMap = Child(animMap, "slots", json_type_object);
      if (boneMap) {
        json_object_object_foreach(boneMap, k1, v1) {
          (void)k1;
          if (json_object_is_type(v1, json_type_object)) cap += json_object_object_length(v1);
        }
      }
      if (slotMap) {
        json_object_object_foreach(slotMap, k2, v2) {
          (void)k2;
          if (json_object_is_type(v2, json_type_object)) cap += json_object_object_length(v2);
        }
      }
      if (cap > SK_MAX_KEYS) {
        SetError(json, "Too many timelines", animName);
        spSkeletonData_dispose(data);
        return nullptr;
      }
      // cap also counts kinds the loops below pass over, so it is an upper bound. A skipped kind
      // leaves timelineCount alone, and the next timeline reuses the same element.
      a.timelines = AllocArray<spTimeline>(cap);
      bool bad = false;
      if (boneMap) {
        json_object_object_foreach(boneMap, boneName, tl) {
          int32_t bi = spSkeletonData_findBoneIndex(data, boneName);
          if (bi < 0 || !json_object_is_type(tl, json_type_object)) {
            bad = true;
            break;
          }
          json_object_object_foreach(tl, kindName, keys) {
            if (!json_object_is_type(keys, json_type_array) || a.timelineCount >= cap) {
              bad = true;
              break;
            }
            spTimeline& t = a.timelines[a.timelineCount];
            t.target = bi;
            static const char* const kAngle[] = {"angle"};
            static const char* const kXY[] = {"x", "y"};
            // Values absent from a key fall back to "no change": 0 is added to the setup angle or
            // position, and 1 multiplies the setup scale.
            static const float kZero[] = {0, 0}, kOne[] = {1, 1};
            bool ok;
            if (Same(kindName, "rotate")) { t.type = SP_TIMELINE_ROTATE; ok = ReadKeys(keys, &t, 2, kAngle, kZero); }
            else if (Same(kindName, "translate")) { t.type = SP_TIMELINE_TRANSLATE; ok = ReadKeys(keys, &t, 3, kXY, kZero); }
            else if (Same(kindName, "scale")) { t.type = SP_TIMELINE_SCALE; ok = ReadKeys(keys, &t, 3, kXY, kOne); }
            else continue;
            // Counted before ok is looked at, because a failed ReadKeys may already have allocated
            // its arrays and DisposeAnimation frees no more than the counted timelines.
            ++a.timelineCount;
            if (!ok) { bad = true; break; }
            float last = t.keys[(t.keyCount - 1) * t.stride];
            // Key times do not decrease, so the last key is the latest one. Timelines ending at
            // 0.5, 2 and 1.2 seconds give a duration of 2.
            if (last > a.duration) a.duration = last;
          }
          if (bad) break;
        }
      }
      if (!bad && slotMap) {
        json_object_object_foreach(slotMap, slotName, tl) {
          int32_t si = spSkeletonData_findSlotIndex(data, slotName);
          if (si < 0 || !json_object_is_type(tl, json_type_object)) {
            bad = true;
            break;
          }
          json_object_object_foreach(tl, kindName, keys) {
            if (!json_object_is_type(keys, json_type_array) || a.timelineCount >= cap) {
              bad = true;
              break;
            }
            spTimeline& t = a.timelines[a.timelineCount];
            t.target = si;
            bool ok;
            if (Same(kindName, "attachment")) {
              t.type = SP_TIMELINE_ATTACHMENT;
              ok = ReadKeys(keys, &t, 1, nullptr, nullptr);
              if (ok) {
                // Made after the keys were accepted. Until then names is null, and that is how
                // DisposeAnimation knows there are no strings to free even though keyCount may be
                // set.
                t.names = AllocArray<char*>(t.keyCount);
                for (int32_t k = 0; k < t.keyCount; ++k)
                  t.names[k] = String_Dup(Text(json_object_array_get_idx(keys, size_t(k)), "name"));
              }
            } else if (Same(kindName, "color")) {
              t.type = SP_TIMELINE_COLOUR;
              ok = ReadKeys(keys, &t, 5, nullptr, nullptr);
              for (int32_t k = 0; ok && k < t.keyCount; ++k) {
                float* c = &t.keys[k * 5 + 1];
                Colour(Text(json_object_array_get_idx(keys, size_t(k)), "color"), &c[0], &c[1], &c[2], &c[3]);
              }
            } else {
              continue;
            }
            ++a.timelineCount;
            if (!ok) { bad = true; break; }
            float last = t.keys[(t.keyCount - 1) * t.stride];
            if (last > a.duration) a.duration = last;
          }
          if (bad) break;
        }
      }
      if (bad) {
        SetError(json, "Invalid timeline in animation", animName);
        spSkeletonData_dispose(data);
        return nullptr;
      }
    }
  }
  return data;
}

// --- Posing helpers

bool g_YDown = false;

// Index of the last key at or before `time`, -1 before the first.
int32_t KeyAt(const spTimeline& t, float time) {
  int32_t lo = 0, hi = t.keyCount - 1, found = -1;
  // Moves right after a hit, so among equal times the last key wins. For the times 0, 1, 1, 2 and
  // time 1, the search passes index 1, settles on 2 and then rejects 3.
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    if (t.keys[mid * t.stride] <= time) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

// The value `field` (1-based) at `time`, interpolated; false before the first key.
bool Sample(const spTimeline& t, float time, int32_t field, float* out) {
  int32_t k = KeyAt(t, time);
  if (k < 0) return false;
  float v0 = t.keys[k * t.stride + field];
  // The last key holds its value for good, and a stepped key holds it until the next one is
  // reached.
  if (k == t.keyCount - 1 || t.stepped[k]) {
    *out = v0;
    return true;
  }
  float t0 = t.keys[k * t.stride], t1 = t.keys[(k + 1) * t.stride];
  float v1 = t.keys[(k + 1) * t.stride + field];
  // With keys at 1 and 3 seconds, values 10 and 20 and time 2.5, p is 0.75 and the result 17.5.
  // The guard avoids a division by zero for keys at the same time.
  float p = t1 > t0 ? (time - t0) / (t1 - t0) : 1.0f;
  *out = v0 + (v1 - v0) * p;
  return true;
}

// Brings an angle difference to the short way round: 350 becomes -10 and -340 becomes 20. Without
// it, mixing could spin a bone nearly a full turn.
float Wrap180(float a) {
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}

// Hands out the next polygon of the bounds with room for the given number of floats. Polygons past
// count keep their vertex arrays from earlier updates, so a skeleton updated every frame mostly
// reuses memory. The pointer in out lasts until the next call that grows the array.
void PushPolygon(spSkeletonBounds* b, int32_t floats, spPolygon** out) {
  if (b->count == b->capacity) {
    int32_t cap = b->capacity ? b->capacity * 2 : 4;
    spPolygon* p = AllocArray<spPolygon>(cap);
    if (b->polygons) {
      // The polygons are copied with their vertices pointers, so just the old outer array is
      // freed.
      memcpy(p, b->polygons, sizeof(spPolygon) * size_t(b->count));
      MEM_FREE(b->polygons);
    }
    b->polygons = p;
    b->capacity = cap;
  }
  spPolygon* p = &b->polygons[b->count];
  // p->count is the size last asked for, so the block holds at least that many floats. A larger
  // request gets a new block; the old contents need no copying since the caller fills in every
  // vertex.
  if (p->vertices == nullptr || p->count < floats) {
    if (p->vertices) MEM_FREE(p->vertices);
    p->vertices = AllocArray<float>(floats);
  }
  p->count = floats;
  ++b->count;
  *out = p;
}

// Solves for the crossing as a fraction along each segment; both must lie in 0..1, so touching
// ends count. For (0,0)-(4,4) and (0,4)-(4,0), d is -32 and both fractions are 0.5. Parallel
// segments give d = 0 and report no crossing, even when they overlap.
bool SegmentsCross(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  float d = (x2 - x1) * (y4 - y3) - (y2 - y1) * (x4 - x3);
  if (d == 0) return false;
  float t = ((x3 - x1) * (y4 - y3) - (y3 - y1) * (x4 - x3)) / d;
  float u = ((x3 - x1) * (y2 - y1) - (y3 - y1) * (x2 - x1)) / d;
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

}  // namespace

// --- Atlas

spAtlasPage* spAtlasPage_create(const char* name) {
  spAtlasPage* p = static_cast<spAtlasPage*>(MEM_ALLOC(sizeof(spAtlasPage)));
  p->name = String_Dup(name ? name : "");
  // FinishRegion divides by both scales, so they must not stay at zero.
  p->uScale = p->vScale = 1;
  return p;
}

spAtlasRegion* spAtlasRegion_create() {
  return static_cast<spAtlasRegion*>(MEM_ALLOC(sizeof(spAtlasRegion)));
}

// Builds pages and regions from the text. A line without a colon is a name: the first one after
// the start or a blank line names a page, later ones name regions. A line with a colon sets a
// property of whichever was named last. Malformed lines are passed over, and null is returned for
// unusable text alone.
spAtlas* spAtlas_create(const char* text, int32_t length, const char* folder, int32_t rendererObject) {
  if (text == nullptr || length < 0 || uint32_t(length) > SK_MAX_TEXT) return nullptr;
  spAtlas* atlas = static_cast<spAtlas*>(MEM_ALLOC(sizeof(spAtlas)));
  const char* p = text;
  const char* end = text + length;
  spAtlasPage* page = nullptr;
  // Tail pointers append in file order without walking the lists, so among regions of the same
  // name spAtlas_findRegion returns the first in the file.
  spAtlasPage** pageTail = &atlas->pages;
  spAtlasRegion* region = nullptr;
  spAtlasRegion** regionTail = &atlas->regions;
  int32_t items = 0;
  bool expectPage = true;
  SLine line;
  while (NextLine(p, end, &line)) {
    if (line.length == 0) {
      // A region has no end mark of its own. It is finished at a blank line, at the next name or
      // after the loop.
      FinishRegion(region);
      region = nullptr;
      expectPage = true;
      continue;
    }
    char key[32], values[4][32];
    int32_t n = 0;
    bool pair = SplitPair(line, key, sizeof key, values, &n);
    if (!pair) {
      // Pages and regions share this limit. Reaching it stops the reading but keeps what was
      // built; the region still open is finished after the loop.
      if (++items > SK_MAX_ITEMS) break;
      FinishRegion(region);
      region = nullptr;
      char* name = String_DupRange(line.start, line.length);
      if (expectPage || page == nullptr) {
        page = spAtlasPage_create(name);
        page->rendererObject = rendererObject;
        *pageTail = page;
        pageTail = &page->next;
        expectPage = false;
        // The texture comes from the folder joined with the page name.
        char path[1024];
        snprintf(path, sizeof path, "%s%s", folder ? folder : "", name);
        _spAtlasPage_createTexture(page, path);
      } else {
        region = spAtlasRegion_create();
        region->name = String_Dup(name);
        region->page = page;
        *regionTail = region;
        regionTail = &region->next;
      }
      MEM_FREE(name);
      continue;
    }
    // "size" appears for pages and for regions alike, so the open region decides which one is
    // meant.
    if (region == nullptr) {
      // Page properties; an embedded or decoded image's size wins over "size".
      if (page != nullptr && Same(key, "size") && n == 2 && page->width <= 0) {
        page->width = ToInt(values[0]);
        page->height = ToInt(values[1]);
      }
      continue;
    }
    if (Same(key, "rotate")) region->rotate = Same(values[0], "true");
    else if (Same(key, "xy") && n == 2) { region->x = ToInt(values[0]); region->y = ToInt(values[1]); }
    else if (Same(key, "size") && n == 2) { region->width = ToInt(values[0]); region->height = ToInt(values[1]); }
    else if (Same(key, "orig") && n == 2) { region->originalWidth = ToInt(values[0]); region->originalHeight = ToInt(values[1]); }
    else if (Same(key, "offset") && n == 2) { region->offsetX = float(ToInt(values[0])); region->offsetY = float(ToInt(values[1])); }
  }
  FinishRegion(region);
  return atlas;
}

spAtlas* spAtlas_createFromFile(const char* path, int32_t rendererObject) {
  int32_t length = 0;
  char* text = _spUtil_readFile(path, &length);
  if (text == nullptr) return nullptr;
  // Pages are looked up beside the atlas.
  char folder[1024];
  const char* slash = strrchr(path, '/');
  const char* back = strrchr(path, '\\');
  if (back != nullptr && (slash == nullptr || back > slash)) slash = back;
  // Keeps the slash, since the page name is appended directly: "spr/hero.atlas" gives "spr/", and
  // a path without a slash gives an empty folder. A folder too long for the buffer is dropped too,
  // rather than cut in the middle.
  size_t n = slash ? size_t(slash - path + 1) : 0;
  if (n >= sizeof folder) n = 0;
  memcpy(folder, path, n);
  folder[n] = 0;
  spAtlas* atlas = spAtlas_create(text, length, folder, rendererObject);
  MEM_FREE(text);
  return atlas;
}

// Regions point at pages without owning them, so the pages can go first. Each page's texture is
// released while its record still exists, and next is read before the node is freed.
void spAtlas_dispose(spAtlas* atlas) {
  if (atlas == nullptr) return;
  for (spAtlasPage* p = atlas->pages; p;) {
    spAtlasPage* next = p->next;
    _spAtlasPage_disposeTexture(p);
    MEM_FREE(p->name);
    MEM_FREE(p);
    p = next;
  }
  for (spAtlasRegion* r = atlas->regions; r;) {
    spAtlasRegion* next = r->next;
    MEM_FREE(r->name);
    MEM_FREE(r);
    r = next;
  }
  MEM_FREE(atlas);
}

spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name) {
  if (atlas == nullptr) return nullptr;
  for (spAtlasRegion* r = atlas->regions; r; r = r->next)
    if (Same(r->name, name)) return r;
  return nullptr;
}

// --- Attachments and skins

spAttachment* spAttachment_create(int32_t type, const char* name) {
  // The size has to match the type, because spAttachment_dispose and the drawing side cast back by
  // type. The casts also depend on the common header being the first member of each kind.
  size_t size = type == SP_ATTACHMENT_REGION         ? sizeof(spRegionAttachment)
              : type == SP_ATTACHMENT_BOUNDING_BOX   ? sizeof(spBoundingBoxAttachment)
              : type == SP_ATTACHMENT_MESH           ? sizeof(spMeshAttachment)
              : type == SP_ATTACHMENT_SKINNED_MESH   ? sizeof(spSkinnedMeshAttachment)
                                                     : sizeof(spAttachment);
  spAttachment* a = static_cast<spAttachment*>(MEM_ALLOC(size));
  a->name = String_Dup(name ? name : "");
  a->type = type;
  if (type == SP_ATTACHMENT_REGION) {
    spRegionAttachment* r = reinterpret_cast<spRegionAttachment*>(a);
    // Starts out with neutral scale and tint, so a region attachment made outside the JSON reader
    // is visible without setting either.
    r->scaleX = r->scaleY = 1;
    r->r = r->g = r->b = r->a = 1;
  }
  return a;
}

void spAttachment_dispose(spAttachment* a) {
  if (a == nullptr) return;
  if (a->type == SP_ATTACHMENT_BOUNDING_BOX) MEM_FREE(reinterpret_cast<spBoundingBoxAttachment*>(a)->vertices);
  // Both mesh kinds own the same three surface arrays, so each branch just points at its surface
  // and they are freed in one place.
  spMeshSurface* surface = nullptr;
  if (a->type == SP_ATTACHMENT_MESH) {
    spMeshAttachment* m = reinterpret_cast<spMeshAttachment*>(a);
    MEM_FREE(m->vertices);
    surface = &m->surface;
  }
  if (a->type == SP_ATTACHMENT_SKINNED_MESH) {
    spSkinnedMeshAttachment* m = reinterpret_cast<spSkinnedMeshAttachment*>(a);
    MEM_FREE(m->bones);
    MEM_FREE(m->weights);
    surface = &m->surface;
  }
  if (surface != nullptr) {
    MEM_FREE(surface->triangles);
    MEM_FREE(surface->regionUVs);
    MEM_FREE(surface->uvs);
  }
  MEM_FREE(a->name);
  MEM_FREE(a);
}

void spRegionAttachment_setRegion(spRegionAttachment* r, const spAtlasRegion* region) {
  r->rendererObject = region->page ? region->page->rendererObject : 0;
  if (region->rotate) {
    r->uvs[0] = region->u; r->uvs[1] = region->v2;   // bottom left
    r->uvs[2] = region->u2; r->uvs[3] = region->v2;  // top left
    r->uvs[4] = region->u2; r->uvs[5] = region->v;   // top right
    r->uvs[6] = region->u; r->uvs[7] = region->v;    // bottom right
  } else {
    r->uvs[0] = region->u; r->uvs[1] = region->v2;
    r->uvs[2] = region->u; r->uvs[3] = region->v;
    r->uvs[4] = region->u2; r->uvs[5] = region->v;
    r->uvs[6] = region->u2; r->uvs[7] = region->v2;
  }
  r->regionOffsetX = region->offsetX;
  r->regionOffsetY = region->offsetY;
  r->regionWidth = float(region->width);
  r->regionHeight = float(region->height);
  // Covers a region whose original size was not filled in, so that updateOffset gets the packed
  // size rather than zero.
  r->regionOriginalWidth = float(region->originalWidth > 0 ? region->originalWidth : region->width);
  r->regionOriginalHeight = float(region->originalHeight > 0 ? region->originalHeight : region->height);
}

// path picks the atlas region while name becomes the attachment's own name, so several attachments
// can show the same image. The caller still has to set the size and call updateOffset.
spAttachment* spAtlasAttachmentLoader_newRegion(spAtlas* atlas, const char* name, const char* path) {
  spAtlasRegion* region = spAtlas_findRegion(atlas, path);
  if (region == nullptr) return nullptr;
  spAttachment* a = spAttachment_create(SP_ATTACHMENT_REGION, name);
  spRegionAttachment_setRegion(reinterpret_cast<spRegionAttachment*>(a), region);
  return a;
}

// Precomputes the four corners in bone space, centred on the attachment's position. Trimmed images
// keep their place: with width 64, original width 32, packed width 16, offset 8 and scale 1, sx is
// 2, so the corners run from -32 + 16 = -16 to -16 + 32 = 16.
void spRegionAttachment_updateOffset(spRegionAttachment* r) {
  float ow = r->regionOriginalWidth > 0 ? r->regionOriginalWidth : r->width;
  float oh = r->regionOriginalHeight > 0 ? r->regionOriginalHeight : r->height;
  float rw = r->regionWidth > 0 ? r->regionWidth : ow;
  float rh = r->regionHeight > 0 ? r->regionHeight : oh;
  float sx = ow > 0 ? r->width / ow * r->scaleX : r->scaleX;
  float sy = oh > 0 ? r->height / oh * r->scaleY : r->scaleY;
  float localX = -r->width / 2 * r->scaleX + r->regionOffsetX * sx;
  float localY = -r->height / 2 * r->scaleY + r->regionOffsetY * sy;
  float localX2 = localX + rw * sx;
  float localY2 = localY + rh * sy;
  float rad = r->rotation * kDegRad;
  float c = std::cos(rad), s = std::sin(rad);
  float lxc = localX * c + r->x, lxs = localX * s;
  float lyc = localY * c + r->y, lys = localY * s;
  float x2c = localX2 * c + r->x, x2s = localX2 * s;
  float y2c = localY2 * c + r->y, y2s = localY2 * s;
  r->offset[0] = lxc - lys; r->offset[1] = lyc + lxs;  // bottom left
  r->offset[2] = lxc - y2s; r->offset[3] = y2c + lxs;  // top left
  r->offset[4] = x2c - y2s; r->offset[5] = y2c + x2s;  // top right
  r->offset[6] = x2c - lys; r->offset[7] = lyc + x2s;  // bottom right
}

// Runs each stored corner through the bone's matrix and shifts it by (x, y). out needs room for
// eight floats, in the corner order of offset: bottom left, top left, top right, bottom right.
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* r, float x, float y, const spBone* bone,
                                             float* out) {
  x += bone->worldX;
  y += bone->worldY;
  for (int i = 0; i < 4; ++i) {
    float ox = r->offset[2 * i], oy = r->offset[2 * i + 1];
    out[2 * i] = ox * bone->a + oy * bone->b + x;
    out[2 * i + 1] = ox * bone->c + oy * bone->d + y;
  }
}

namespace {
// x, y pairs in a bone's space into the world, offset by (x, y).
void BoneToWorld(const float* vertices, int32_t count, float x, float y, const spBone* bone, float* out) {
  x += bone->worldX;
  y += bone->worldY;
  for (int32_t i = 0; i + 1 < count; i += 2) {
    float vx = vertices[i], vy = vertices[i + 1];
    out[i] = vx * bone->a + vy * bone->b + x;
    out[i + 1] = vx * bone->c + vy * bone->d + y;
  }
}
}  // namespace

void spBoundingBoxAttachment_computeWorldVertices(const spBoundingBoxAttachment* b, float x, float y,
                                                  const spBone* bone, float* out) {
  BoneToWorld(b->vertices, b->verticesCount, x, y, bone, out);
}

void spMeshAttachment_updateUVs(float* uvs, const float* regionUVs, int32_t count, const spAtlasRegion* region) {
  // Maps coordinates within the region, 0 to 1, onto the page. With u = 0.25 and u2 = 0.5, a
  // region coordinate of 0.5 lands at 0.375.
  float u = region->u, v = region->v, w = region->u2 - region->u, h = region->v2 - region->v;
  for (int32_t i = 0; i + 1 < count; i += 2) {
    if (region->rotate) {
      // The region lies turned a quarter on the page.
      uvs[i] = u + regionUVs[i + 1] * w;
      uvs[i + 1] = v + h - regionUVs[i] * h;
    } else {
      uvs[i] = u + regionUVs[i] * w;
      uvs[i + 1] = v + regionUVs[i + 1] * h;
    }
  }
}

void spMeshAttachment_computeWorldVertices(const spMeshAttachment* m, float x, float y, const spSlot* slot,
                                           float* out) {
  BoneToWorld(m->vertices, m->verticesCount, x, y, slot->bone, out);
}

void spSkinnedMeshAttachment_computeWorldVertices(const spSkinnedMeshAttachment* m, float x, float y,
                                                  const spSlot* slot, float* out) {
  // Bone indices were checked against the skeleton data when the mesh was read.
  const spBone* bones = slot->skeleton->bones;
  // b and w walk the two streams that ReadWeights wrote, three weights entries per bone. They run
  // on from vertex to vertex, so vertices cannot be computed out of order.
  int32_t b = 0, w = 0;
  for (int32_t v = 0; v + 1 < m->surface.uvsCount && b < m->bonesCount; v += 2) {
    float wx = 0, wy = 0;
    int32_t n = m->bones[b++];
    for (int32_t k = 0; k < n; ++k, w += 3) {
      const spBone* bone = bones + m->bones[b++];
      float vx = m->weights[w], vy = m->weights[w + 1], weight = m->weights[w + 2];
      // Each bone places its own copy of the vertex, and the results are blended by weight. (x, y)
      // is added once afterwards, so the weights do not scale the placement.
      wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
      wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
    }
    out[v] = wx + x;
    out[v + 1] = wy + y;
  }
}

spSkin* spSkin_create(const char* name) {
  spSkin* s = static_cast<spSkin*>(MEM_ALLOC(sizeof(spSkin)));
  s->name = String_Dup(name ? name : "");
  return s;
}

void spSkin_dispose(spSkin* skin) {
  if (skin == nullptr) return;
  for (int32_t i = 0; i < skin->count; ++i) {
    MEM_FREE(skin->entries[i].name);
    spAttachment_dispose(skin->entries[i].attachment);
  }
  if (skin->entries) MEM_FREE(skin->entries);
  MEM_FREE(skin->name);
  MEM_FREE(skin);
}

// The skin takes over the attachment and keeps its own copy of the name. Nothing checks for
// duplicates: for the same slot and name, spSkin_getAttachment finds the one added first.
void spSkin_addAttachment(spSkin* skin, int32_t slot, const char* name, spAttachment* attachment) {
  if (skin->count == skin->capacity) {
    int32_t cap = skin->capacity ? skin->capacity * 2 : 8;
    spSkinEntry* e = AllocArray<spSkinEntry>(cap);
    if (skin->entries) {
      memcpy(e, skin->entries, sizeof(spSkinEntry) * size_t(skin->count));
      MEM_FREE(skin->entries);
    }
    skin->entries = e;
    skin->capacity = cap;
  }
  skin->entries[skin->count++] = spSkinEntry{slot, String_Dup(name), attachment};
}

// Accepts a null skin, which lets the fallback in spSkeleton_getAttachmentForSlotIndex work when
// no skin is set or no default exists. Slot and name have to match together, since different slots
// may use the same name.
spAttachment* spSkin_getAttachment(const spSkin* skin, int32_t slot, const char* name) {
  if (skin == nullptr || name == nullptr) return nullptr;
  for (int32_t i = 0; i < skin->count; ++i)
    if (skin->entries[i].slot == slot && Same(skin->entries[i].name, name)) return skin->entries[i].attachment;
  return nullptr;
}

// --- Skeleton data

spSkeletonJson* spSkeletonJson_create(spAtlas* atlas) {
  spSkeletonJson* j = static_cast<spSkeletonJson*>(MEM_ALLOC(sizeof(spSkeletonJson)));
  // The atlas is borrowed: disposing of the reader leaves it alone, and it must still exist
  // whenever data is read.
  j->atlas = atlas;
  return j;
}

void spSkeletonJson_dispose(spSkeletonJson* json) {
  if (json == nullptr) return;
  if (json->error) MEM_FREE(json->error);
  MEM_FREE(json);
}

spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text, int32_t length) {
  if (json == nullptr) return nullptr;
  if (text == nullptr || length < 0 || uint32_t(length) > SK_MAX_TEXT) {
    SetError(json, "Invalid skeleton JSON", nullptr);
    return nullptr;
  }
  // Limits how deeply the text may nest, so the parser refuses a deeper one with an error.
  json_tokener* tok = json_tokener_new_ex(SK_JSON_DEPTH);
  if (tok == nullptr) return nullptr;
  json_object* root = json_tokener_parse_ex(tok, text, length);
  json_tokener_error err = json_tokener_get_error(tok);
  if (root == nullptr && err == json_tokener_continue) {
    // The text ended without closing its value.
    err = json_tokener_error_parse_eof;
  }
  json_tokener_free(tok);
  if (root == nullptr) {
    SetError(json, "Invalid skeleton JSON", json_tokener_error_desc(err));
    return nullptr;
  }
  spSkeletonData* data = ReadData(json, root);
  // Releases the whole tree. ReadData copied each string it kept, so the returned data holds
  // nothing from it.
  json_object_put(root);
  return data;
}

spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* json, const char* path) {
  int32_t length = 0;
  char* text = _spUtil_readFile(path, &length);
  if (text == nullptr) {
    SetError(json, "Unable to read skeleton file", path);
    return nullptr;
  }
  spSkeletonData* data = spSkeletonJson_readSkeletonData(json, text, length);
  MEM_FREE(text);
  return data;
}

// Also serves half-read data, so each array is checked and each loop runs to the count reached so
// far. Skins take their attachments with them; skeletons that still use this data are left with
// dangling pointers.
void spSkeletonData_dispose(spSkeletonData* data) {
  if (data == nullptr) return;
  for (int32_t i = 0; i < data->boneCount; ++i) MEM_FREE(data->bones[i].name);
  if (data->bones) MEM_FREE(data->bones);
  for (int32_t i = 0; i < data->slotCount; ++i) {
    MEM_FREE(data->slots[i].name);
    if (data->slots[i].attachmentName) MEM_FREE(data->slots[i].attachmentName);
  }
  if (data->slots) MEM_FREE(data->slots);
  for (int32_t i = 0; i < data->skinCount; ++i) spSkin_dispose(data->skins[i]);
  if (data->skins) MEM_FREE(data->skins);
  for (int32_t i = 0; i < data->animationCount; ++i) DisposeAnimation(&data->animations[i]);
  if (data->animations) MEM_FREE(data->animations);
  MEM_FREE(data);
}

// Returns the first bone of that name, or -1 when the data or the name is null or nothing matches.
// The lookups for slots, skins and animations below behave alike, with null as the last two's
// answer.
int32_t spSkeletonData_findBoneIndex(const spSkeletonData* data, const char* name) {
  for (int32_t i = 0; data && i < data->boneCount; ++i)
    if (Same(data->bones[i].name, name)) return i;
  return -1;
}
int32_t spSkeletonData_findSlotIndex(const spSkeletonData* data, const char* name) {
  for (int32_t i = 0; data && i < data->slotCount; ++i)
    if (Same(data->slots[i].name, name)) return i;
  return -1;
}
spSkin* spSkeletonData_findSkin(const spSkeletonData* data, const char* name) {
  for (int32_t i = 0; data && i < data->skinCount; ++i)
    if (Same(data->skins[i]->name, name)) return data->skins[i];
  return nullptr;
}
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* data, const char* name) {
  for (int32_t i = 0; data && i < data->animationCount; ++i)
    if (Same(data->animations[i].name, name)) return &data->animations[i];
  return nullptr;
}

// --- Skeletons

void spBone_setYDown(bool yDown) { g_YDown = yDown; }
// One setting serves every skeleton. It is read when a world transform is computed, so changing it
// leaves matrices already computed as they are.
bool spBone_isYDown() { return g_YDown; }

// Makes a skeleton in its setup pose, with bones and slots in the order of the data. World
// matrices are not computed here; spSkeleton_updateWorldTransform has to run before vertices or
// bounds are taken.
spSkeleton* spSkeleton_create(spSkeletonData* data) {
  if (data == nullptr || data->boneCount <= 0) return nullptr;
  spSkeleton* s = static_cast<spSkeleton*>(MEM_ALLOC(sizeof(spSkeleton)));
  s->data = data;
  s->bones = AllocArray<spBone>(data->boneCount);
  for (int32_t i = 0; i < data->boneCount; ++i) {
    s->bones[i].data = &data->bones[i];
    // The address is valid at once because the bone array is already at full size; the parent's
    // own record was set up in an earlier round.
    s->bones[i].parent = data->bones[i].parent >= 0 ? &s->bones[data->bones[i].parent] : nullptr;
  }
  s->slots = AllocArray<spSlot>(data->slotCount);
  s->drawOrder = AllocArray<spSlot*>(data->slotCount);
  for (int32_t i = 0; i < data->slotCount; ++i) {
    s->slots[i].data = &data->slots[i];
    s->slots[i].bone = &s->bones[data->slots[i].bone];
    s->slots[i].skeleton = s;
    s->drawOrder[i] = &s->slots[i];
  }
  s->r = s->g = s->b = s->a = 1;
  spSkeleton_setBonesToSetupPose(s);
  spSkeleton_setSlotsToSetupPose(s);
  return s;
}

// Attachments belong to the skins and names to the data, so just the skeleton's own arrays are
// freed.
void spSkeleton_dispose(spSkeleton* s) {
  if (s == nullptr) return;
  MEM_FREE(s->bones);
  MEM_FREE(s->slots);
  MEM_FREE(s->drawOrder);
  MEM_FREE(s);
}

// Resets local values alone. Animations blend from whatever pose is there and touch nothing but
// the bones they have keys for, so without a reset, leftovers of an earlier animation stay in the
// pose.
void spSkeleton_setBonesToSetupPose(spSkeleton* s) {
  for (int32_t i = 0; i < s->data->boneCount; ++i) {
    spBone& b = s->bones[i];
    b.x = b.data->x;
    b.y = b.data->y;
    b.rotation = b.data->rotation;
    b.scaleX = b.data->scaleX;
    b.scaleY = b.data->scaleY;
  }
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* s) {
  for (int32_t i = 0; i < s->data->slotCount; ++i) {
    spSlot& sl = s->slots[i];
    s->drawOrder[i] = &sl;
    sl.r = sl.data->r;
    sl.g = sl.data->g;
    sl.b = sl.data->b;
    sl.a = sl.data->a;
    // Looked up through the current skin first, so after a change of skin this call brings in that
    // skin's setup attachments.
    sl.attachment = sl.data->attachmentName ? spSkeleton_getAttachmentForSlotIndex(s, i, sl.data->attachmentName)
                                            : nullptr;
  }
}

// Computes position and matrix for each bone in array order. This depends on parents standing
// before their children, which ReadData enforces; otherwise a child would use its parent's matrix
// from the previous update.
void spSkeleton_updateWorldTransform(spSkeleton* s) {
  for (int32_t i = 0; i < s->data->boneCount; ++i) {
    spBone& b = s->bones[i];
    const spBone* p = b.parent;
    if (p != nullptr) {
      // The local position goes through the parent's matrix. With an unscaled parent at (10, 0)
      // turned by 90 degrees, a is 0 and c is 1, so a child at x = 5 lands on (10, 5).
      b.worldX = b.x * p->a + b.y * p->b + p->worldX;
      b.worldY = b.x * p->c + b.y * p->d + p->worldY;
      b.worldScaleX = p->worldScaleX * b.scaleX;
      b.worldScaleY = p->worldScaleY * b.scaleY;
      b.worldRotation = p->worldRotation + b.rotation;
    } else {
      b.worldX = s->flipX ? -b.x : b.x;
      // A vertical flip and a y axis pointing down cancel each other, hence the comparison: y is
      // mirrored if exactly one of them is on.
      b.worldY = (s->flipY != g_YDown) ? -b.y : b.y;
      b.worldScaleX = b.scaleX;
      b.worldScaleY = b.scaleY;
      b.worldRotation = b.rotation;
    }
    // Final for a root, apart from the flips; a child's matrix is replaced below. worldRotation
    // and worldScale are plain sums and products down the chain and do not show flips, so exact
    // placement has to come from a, b, c and d.
    float rad = b.worldRotation * kDegRad;
    float c = std::cos(rad), sn = std::sin(rad);
    b.a = c * b.worldScaleX;
    b.b = -sn * b.worldScaleY;
    b.c = sn * b.worldScaleX;
    b.d = c * b.worldScaleY;
    if (p == nullptr) {
      // Flips and the y-axis direction act once, at the root; children inherit them through the matrix.
      if (s->flipX) { b.a = -b.a; b.b = -b.b; }
      if (s->flipY != g_YDown) { b.c = -b.c; b.d = -b.d; }
    } else {
      // A child's local frame is the parent's frame rotated by the child's local angle.
      float lr = b.rotation * kDegRad;
      float lc = std::cos(lr), ls = std::sin(lr);
      float la = lc * b.scaleX, lb = -ls * b.scaleY, lcc = ls * b.scaleX, ld = lc * b.scaleY;
      b.a = p->a * la + p->b * lcc;
      b.b = p->a * lb + p->b * ld;
      b.c = p->c * la + p->d * lcc;
      b.d = p->c * lb + p->d * ld;
    }
  }
}

spBone* spSkeleton_findBone(const spSkeleton* s, const char* name) {
  int32_t i = s ? spSkeletonData_findBoneIndex(s->data, name) : -1;
  return i >= 0 ? &s->bones[i] : nullptr;
}
spSlot* spSkeleton_findSlot(const spSkeleton* s, const char* name) {
  int32_t i = spSkeleton_findSlotIndex(s, name);
  return i >= 0 ? &s->slots[i] : nullptr;
}
int32_t spSkeleton_findSlotIndex(const spSkeleton* s, const char* name) {
  return s ? spSkeletonData_findSlotIndex(s->data, name) : -1;
}

// Changing from one skin to another leaves the slots' current attachments in place. They change
// when the slots are reset to the setup pose or an attachment timeline looks its name up again.
void spSkeleton_setSkin(spSkeleton* s, spSkin* skin) {
  if (skin != nullptr && s->skin == nullptr) {
    // The first skin puts its setup attachments in place.
    for (int32_t i = 0; i < s->data->slotCount; ++i) {
      const char* n = s->data->slots[i].attachmentName;
      if (n == nullptr) continue;
      spAttachment* a = spSkin_getAttachment(skin, i, n);
      if (a != nullptr) s->slots[i].attachment = a;
    }
  }
  s->skin = skin;
}

// A null name removes the skin and counts as success. An unknown name returns false and keeps the
// current skin.
bool spSkeleton_setSkinByName(spSkeleton* s, const char* name) {
  if (name == nullptr) {
    spSkeleton_setSkin(s, nullptr);
    return true;
  }
  spSkin* skin = spSkeletonData_findSkin(s->data, name);
  if (skin == nullptr) return false;
  spSkeleton_setSkin(s, skin);
  return true;
}

// The current skin comes first, then the default skin, so a skin needs to hold just what differs
// from the default.
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* s, int32_t slot, const char* name) {
  if (name == nullptr) return nullptr;
  spAttachment* a = spSkin_getAttachment(s->skin, slot, name);
  if (a == nullptr) a = spSkin_getAttachment(s->data->defaultSkin, slot, name);
  return a;
}

void spSlot_setAttachment(spSlot* slot, spAttachment* attachment) { slot->attachment = attachment; }

// --- Animations

void spAnimation_apply(const spAnimation* anim, spSkeleton* s, float time, bool loop, float alpha) {
  if (anim == nullptr || s == nullptr) return;
  // A duration of 2 and a time of 5 give 1, and a time of exactly 2 starts over at 0. Animations
  // with a single pose have duration 0 and are left out, since the remainder of a division by zero
  // is not a number.
  if (loop && anim->duration > 0) time = std::fmod(time, anim->duration);
  for (int32_t i = 0; i < anim->timelineCount; ++i) {
    const spTimeline& t = anim->timelines[i];
    float v1, v2;
    switch (t.type) {
      case SP_TIMELINE_ROTATE: {
        if (t.target >= s->data->boneCount || !Sample(t, time, 1, &v1)) break;
        spBone& b = s->bones[t.target];
        float target = b.data->rotation + v1;
        // With a current angle of 350, a target of 10 and alpha 0.5, the difference of -340 wraps
        // to 20 and the bone turns to 360, not back through 180.
        b.rotation += Wrap180(target - b.rotation) * alpha;
        break;
      }
      case SP_TIMELINE_TRANSLATE: {
        if (t.target >= s->data->boneCount || !Sample(t, time, 1, &v1) || !Sample(t, time, 2, &v2)) break;
        spBone& b = s->bones[t.target];
        // Keys are offsets from the setup position, so the same animation suits bones wherever
        // they were set up. Scale keys below multiply the setup scale instead.
        b.x += (b.data->x + v1 - b.x) * alpha;
        b.y += (b.data->y + v2 - b.y) * alpha;
        break;
      }
      case SP_TIMELINE_SCALE: {
        if (t.target >= s->data->boneCount || !Sample(t, time, 1, &v1) || !Sample(t, time, 2, &v2)) break;
        spBone& b = s->bones[t.target];
        b.scaleX += (b.data->scaleX * v1 - b.scaleX) * alpha;
        b.scaleY += (b.data->scaleY * v2 - b.scaleY) * alpha;
        break;
      }
      case SP_TIMELINE_ATTACHMENT: {
        if (t.target >= s->data->slotCount) break;
        int32_t k = KeyAt(t, time);
        if (k < 0) break;
        // A name cannot be blended, so alpha has no part here and the attachment switches at once,
        // even at the start of a mix. A null name empties the slot.
        s->slots[t.target].attachment = spSkeleton_getAttachmentForSlotIndex(s, t.target, t.names[k]);
        break;
      }
      case SP_TIMELINE_COLOUR: {
        if (t.target >= s->data->slotCount) break;
        spSlot& sl = s->slots[t.target];
        float c[4];
        bool ok = true;
        // Stops at the first failure, and the test after it keeps the slot's tint untouched before
        // the first key.
        for (int f = 0; f < 4; ++f) ok = ok && Sample(t, time, f + 1, &c[f]);
        if (!ok) break;
        sl.r += (c[0] - sl.r) * alpha;
        sl.g += (c[1] - sl.g) * alpha;
        sl.b += (c[2] - sl.b) * alpha;
        sl.a += (c[3] - sl.a) * alpha;
        break;
      }
    }
  }
}

spAnimationStateData* spAnimationStateData_create(spSkeletonData* data) {
  if (data == nullptr) return nullptr;
  spAnimationStateData* d = static_cast<spAnimationStateData*>(MEM_ALLOC(sizeof(spAnimationStateData)));
  d->skeletonData = data;
  return d;
}

void spAnimationStateData_dispose(spAnimationStateData* d) {
  if (d == nullptr) return;
  if (d->mixes) MEM_FREE(d->mixes);
  MEM_FREE(d);
}

// Sets the mixing time for one direction: walk to run says nothing about run to walk. Unknown
// animation names are ignored, and setting a pair again replaces its time.
void spAnimationStateData_setMixByName(spAnimationStateData* d, const char* from, const char* to, float duration) {
  if (d == nullptr) return;
  const spAnimation* a = spSkeletonData_findAnimation(d->skeletonData, from);
  const spAnimation* b = spSkeletonData_findAnimation(d->skeletonData, to);
  if (a == nullptr || b == nullptr) return;
  for (int32_t i = 0; i < d->count; ++i)
    if (d->mixes[i].from == a && d->mixes[i].to == b) {
      d->mixes[i].duration = duration;
      return;
    }
  if (d->count >= SK_MAX_KEYS) return;
  // Grows by exactly one entry, copying the table each time. That is cheap enough for a table
  // filled at setup, not for calls on every frame.
  spMix* m = AllocArray<spMix>(d->count + 1);
  if (d->mixes) {
    memcpy(m, d->mixes, sizeof(spMix) * size_t(d->count));
    MEM_FREE(d->mixes);
  }
  m[d->count++] = spMix{a, b, duration};
  d->mixes = m;
}

float spAnimationStateData_getMix(const spAnimationStateData* d, const spAnimation* from, const spAnimation* to) {
  for (int32_t i = 0; d && i < d->count; ++i)
    if (d->mixes[i].from == from && d->mixes[i].to == to) return d->mixes[i].duration;
  // Pairs without an entry of their own use the default; a result of 0 makes
  // spAnimationState_setAnimation switch without mixing.
  return d ? d->defaultMix : 0;
}

spAnimationState* spAnimationState_create(spAnimationStateData* data) {
  if (data == nullptr) return nullptr;
  spAnimationState* s = static_cast<spAnimationState*>(MEM_ALLOC(sizeof(spAnimationState)));
  s->data = data;
  return s;
}

void spAnimationState_dispose(spAnimationState* s) {
  if (s == nullptr) return;
  for (int32_t i = 0; i < s->tracksCount; ++i)
    if (s->tracks[i]) MEM_FREE(s->tracks[i]);
  if (s->tracks) MEM_FREE(s->tracks);
  MEM_FREE(s);
}

// Advances every track by delta, in the same unit as the key times. Times keep growing past the
// duration, as looping is handled when the animation is applied.
void spAnimationState_update(spAnimationState* s, float delta) {
  for (int32_t i = 0; s && i < s->tracksCount; ++i) {
    spTrackEntry* e = s->tracks[i];
    if (e == nullptr) continue;
    e->time += delta;
    if (e->previous != nullptr) {
      e->previousTime += delta;
      e->mixTime += delta;
      // Once the mix is over the old animation is dropped, and spAnimationState_apply stops posing
      // it.
      if (e->mixTime >= e->mixDuration) e->previous = nullptr;
    }
  }
}

// Tracks are applied from 0 upwards, so a higher track overrides a lower one on the bones and
// slots they share. Only local values change, so the world transform has to be updated afterwards.
void spAnimationState_apply(spAnimationState* s, spSkeleton* skeleton) {
  for (int32_t i = 0; s && i < s->tracksCount; ++i) {
    spTrackEntry* e = s->tracks[i];
    if (e == nullptr || e->animation == nullptr) continue;
    if (e->previous != nullptr && e->mixDuration > 0) {
      // The outgoing animation is applied in full first, then the new one is blended over it. With
      // 0.1 of a 0.4 second mix gone, alpha is 0.25 and the pose is still three quarters the old
      // one.
      spAnimation_apply(e->previous, skeleton, e->previousTime, e->previousLoop, 1.0f);
      float alpha = e->mixTime / e->mixDuration;
      spAnimation_apply(e->animation, skeleton, e->time, e->loop, alpha > 1 ? 1 : alpha);
    } else {
      spAnimation_apply(e->animation, skeleton, e->time, e->loop, 1.0f);
    }
  }
}

// Starts an animation on a track from time 0, growing the track list if needed; setting track 3 on
// an empty state leaves tracks 0 to 2 null, so the loops over tracks test for that. Returns null
// and changes nothing for a bad track or animation.
spTrackEntry* spAnimationState_setAnimation(spAnimationState* s, int32_t track, const spAnimation* animation,
                                            bool loop) {
  if (s == nullptr || track < 0 || track >= SK_MAX_ITEMS || animation == nullptr) return nullptr;
  if (track >= s->tracksCount) {
    spTrackEntry** t = AllocArray<spTrackEntry*>(track + 1);
    if (s->tracks) {
      memcpy(t, s->tracks, sizeof(spTrackEntry*) * size_t(s->tracksCount));
      MEM_FREE(s->tracks);
    }
    s->tracks = t;
    s->tracksCount = track + 1;
  }
  spTrackEntry* old = s->tracks[track];
  spTrackEntry* e = static_cast<spTrackEntry*>(MEM_ALLOC(sizeof(spTrackEntry)));
  e->animation = animation;
  e->loop = loop;
  if (old != nullptr && old->animation != nullptr) {
    float mix = spAnimationStateData_getMix(s->data, old->animation, animation);
    if (mix > 0) {
      // Keeps the old animation's time and loop flag so that it goes on moving during the mix. If
      // the old entry was itself still mixing, its own previous animation is not carried over.
      e->previous = old->animation;
      e->previousTime = old->time;
      e->previousLoop = old->loop;
      e->mixDuration = mix;
    }
  }
  // Safe to free here because everything needed was copied and previous points at the animation in
  // the skeleton data, not at this entry. Pointers to the old entry held elsewhere end here.
  if (old) MEM_FREE(old);
  s->tracks[track] = e;
  // Called after the new entry is in place, so the listener finds it through
  // spAnimationState_getCurrent.
  if (s->listener) s->listener(s, track);
  return e;
}

// Frees the entry but keeps the track's place in the list. The skeleton stays in the pose it was
// last given until something resets it.
void spAnimationState_clearTrack(spAnimationState* s, int32_t track) {
  if (s == nullptr || track < 0 || track >= s->tracksCount || s->tracks[track] == nullptr) return;
  MEM_FREE(s->tracks[track]);
  s->tracks[track] = nullptr;
}

spTrackEntry* spAnimationState_getCurrent(const spAnimationState* s, int32_t track) {
  if (s == nullptr || track < 0 || track >= s->tracksCount) return nullptr;
  return s->tracks[track];
}

// --- Bounds

spSkeletonBounds* spSkeletonBounds_create() {
  return static_cast<spSkeletonBounds*>(MEM_ALLOC(sizeof(spSkeletonBounds)));
}

void spSkeletonBounds_dispose(spSkeletonBounds* b) {
  if (b == nullptr) return;
  // Runs to capacity, not count: polygons beyond the last update's count still own vertex arrays
  // kept for reuse.
  for (int32_t i = 0; i < b->capacity; ++i)
    if (b->polygons[i].vertices) MEM_FREE(b->polygons[i].vertices);
  if (b->polygons) MEM_FREE(b->polygons);
  MEM_FREE(b);
}

// Rebuilds the polygons from the bounding boxes attached to slots right now, using the current
// bone matrices and the skeleton's position. With updateAabb false the box is left at its inverted
// start values while polygons exist, so callers who pass false must not read it.
void spSkeletonBounds_update(spSkeletonBounds* b, const spSkeleton* s, bool updateAabb) {
  if (b == nullptr || s == nullptr) return;
  b->count = 0;
  b->minX = b->minY = 1e30f;
  b->maxX = b->maxY = -1e30f;
  for (int32_t i = 0; i < s->data->slotCount; ++i) {
    const spSlot& sl = s->slots[i];
    if (sl.attachment == nullptr || sl.attachment->type != SP_ATTACHMENT_BOUNDING_BOX) continue;
    const spBoundingBoxAttachment* bb = reinterpret_cast<const spBoundingBoxAttachment*>(sl.attachment);
    spPolygon* p = nullptr;
    PushPolygon(b, bb->verticesCount, &p);
    spBoundingBoxAttachment_computeWorldVertices(bb, s->x, s->y, sl.bone, p->vertices);
    if (!updateAabb) continue;
    for (int32_t k = 0; k + 1 < p->count; k += 2) {
      float x = p->vertices[k], y = p->vertices[k + 1];
      if (x < b->minX) b->minX = x;
      if (y < b->minY) b->minY = y;
      if (x > b->maxX) b->maxX = x;
      if (y > b->maxY) b->maxY = y;
    }
  }
  // Without polygons the box collapses to a point at the origin instead of keeping the inverted
  // limits.
  if (b->count == 0) b->minX = b->minY = b->maxX = b->maxY = 0;
}

// Counts the edges crossed to the left of the point; an odd number means inside. In a square from
// 0 to 4, the point (2, 2) has just the left edge on that side, so it is inside. prev starts at
// the last corner, which closes the polygon.
bool spPolygon_containsPoint(const spPolygon* p, float x, float y) {
  int32_t n = p->count;
  bool inside = false;
  for (int32_t i = 0, prev = n - 2; i + 1 < n; prev = i, i += 2) {
    float yi = p->vertices[i + 1], yPrev = p->vertices[prev + 1];
    // One end is tested strictly and the other is not, so a corner at exactly height y counts for
    // one of its two edges when the outline passes through it, not for both. Level edges are
    // skipped, which also keeps yPrev - yi from being zero below.
    if ((yi < y && yPrev >= y) || (yPrev < y && yi >= y)) {
      float xi = p->vertices[i], xPrev = p->vertices[prev];
      if (xi + (y - yi) / (yPrev - yi) * (xPrev - xi) < x) inside = !inside;
    }
  }
  return inside;
}

// Tests the outline alone: a segment lying wholly inside the polygon crosses no edge and gives
// false. A caller who wants that case too has to test an end with spPolygon_containsPoint.
bool spPolygon_intersectsSegment(const spPolygon* p, float x1, float y1, float x2, float y2) {
  int32_t n = p->count;
  for (int32_t i = 0, prev = n - 2; i + 1 < n; prev = i, i += 2)
    if (SegmentsCross(x1, y1, x2, y2, p->vertices[prev], p->vertices[prev + 1], p->vertices[i],
                      p->vertices[i + 1]))
      return true;
  return false;
}

// Looks at each polygon without trying the enclosing box first, so it also works after an update
// that skipped the box. Null or empty bounds contain nothing.
bool spSkeletonBounds_containsPoint(const spSkeletonBounds* b, float x, float y) {
  for (int32_t i = 0; b && i < b->count; ++i)
    if (spPolygon_containsPoint(&b->polygons[i], x, y)) return true;
  return false;
}

// True as soon as one polygon's outline is met; like the test it calls, it misses a segment that
// lies entirely inside.
bool spSkeletonBounds_intersectsSegment(const spSkeletonBounds* b, float x1, float y1, float x2, float y2) {
  for (int32_t i = 0; b && i < b->count; ++i)
    if (spPolygon_intersectsSegment(&b->polygons[i], x1, y1, x2, y2)) return true;
  return false;
}
