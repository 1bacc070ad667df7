#include "Files/Function/Function_Resource.h"

#include "Files/IO/LoadSave.h"

#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"

#include <cstdio>
#include <cstring>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Debug/Debug_Console.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Image.h"
#include "Files/Object/Event_Class.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Main.h"
#include "Files/Option/Option_Main.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Room/Room_Class.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Class.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace {

#define BUILTIN(name) void name(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
#define UNUSED_ARGS (void)result, (void)self, (void)other, (void)argc, (void)args

// Arguments the table's count does not guarantee read as 0, so a call with
// too few never reads past the argument array.
double Real(int32_t argc, const ScriptValue* a, int i) { return i < argc ? Argument_GetReal(a, i) : 0.0; }
float F(int32_t argc, const ScriptValue* a, int i) { return float(Real(argc, a, i)); }
int32_t Round(int32_t argc, const ScriptValue* a, int i) {
  double r = std::nearbyint(Real(argc, a, i));
  return r >= -2147483648.0 && r <= 2147483647.0 ? int32_t(r) : INT32_MIN;
}
CPath* PathArg(int32_t argc, const ScriptValue* a, int i = 0) { return Path_Get(Round(argc, a, i)); }

// The result is 0, with a message, when the index names nothing; otherwise
// it is what the operation gives (a new index, or 1/0 for done or not).
template <typename Op>
void OnExisting(ScriptValue* result, int32_t n, bool (*exists)(int32_t), const char* missing, Op op) {
  Value_SetReal(result, 0);
  if (!exists(n)) {
    Error_Report(missing, false);
    return;
  }
  Value_SetReal(result, double(op(n)));
}

// --- Path queries: -1 when the path is missing

BUILTIN(F_PathExists) { UNUSED_ARGS; Value_SetReal(result, Path_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_PathGetName) { UNUSED_ARGS; Value_SetString(result, Path_GetName(Round(argc, args, 0))); }

template <typename Fn>
void Query(ScriptValue* result, int32_t argc, const ScriptValue* args, Fn fn) {
  CPath* p = PathArg(argc, args);
  Value_SetReal(result, p != nullptr ? fn(p) : -1.0);
}
BUILTIN(F_PathGetLength) { UNUSED_ARGS; Query(result, argc, args, [](CPath* p) { return double(p->GetLength()); }); }
BUILTIN(F_PathGetKind) { UNUSED_ARGS; Query(result, argc, args, [](CPath* p) { return double(p->GetKind()); }); }
BUILTIN(F_PathGetClosed) { UNUSED_ARGS; Query(result, argc, args, [](CPath* p) { return p->GetClosed() ? 1.0 : 0.0; }); }
BUILTIN(F_PathGetPrecision) { UNUSED_ARGS; Query(result, argc, args, [](CPath* p) { return double(p->GetPrecision()); }); }
BUILTIN(F_PathGetNumber) { UNUSED_ARGS; Query(result, argc, args, [](CPath* p) { return double(p->GetCount()); }); }
BUILTIN(F_PathGetPointX) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 1);
  Query(result, argc, args, [n](CPath* p) { return double(p->GetPoint(n)->x); });
}
BUILTIN(F_PathGetPointY) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 1);
  Query(result, argc, args, [n](CPath* p) { return double(p->GetPoint(n)->y); });
}
BUILTIN(F_PathGetPointSpeed) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 1);
  Query(result, argc, args, [n](CPath* p) { return double(p->GetPoint(n)->speed); });
}
BUILTIN(F_PathGetX) {
  UNUSED_ARGS;
  float t = F(argc, args, 1);
  Query(result, argc, args, [t](CPath* p) { return double(p->GetX(t)); });
}
BUILTIN(F_PathGetY) {
  UNUSED_ARGS;
  float t = F(argc, args, 1);
  Query(result, argc, args, [t](CPath* p) { return double(p->GetY(t)); });
}
BUILTIN(F_PathGetSpeed) {
  UNUSED_ARGS;
  float t = F(argc, args, 1);
  Query(result, argc, args, [t](CPath* p) { return double(p->GetSpeed(t)); });
}

// --- Path operations: nothing happens for a missing path unless a message says so

#define PATH_OP(name, call)           \
  BUILTIN(name) {                     \
    UNUSED_ARGS;                      \
    CPath* p = PathArg(argc, args);   \
    if (p != nullptr) call;           \
  }
PATH_OP(F_PathSetKind, p->SetKind(Round(argc, args, 1)))
PATH_OP(F_PathSetClosed, p->SetClosed(Real(argc, args, 1) >= 0.5))
PATH_OP(F_PathSetPrecision, p->SetPrecision(Round(argc, args, 1)))
PATH_OP(F_PathAddPoint, p->AddPoint(F(argc, args, 1), F(argc, args, 2), F(argc, args, 3)))
PATH_OP(F_PathInsertPoint, p->InsertPoint(Round(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4)))
PATH_OP(F_PathChangePoint, p->ChangePoint(Round(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4)))
PATH_OP(F_PathDeletePoint, p->DeletePoint(Round(argc, args, 1)))
PATH_OP(F_PathClearPoints, p->Clear())
PATH_OP(F_PathReverse, p->Reverse())
PATH_OP(F_PathMirror, p->Mirror())
PATH_OP(F_PathFlip, p->Flip())
PATH_OP(F_PathRotate, p->Rotate(F(argc, args, 1)))
PATH_OP(F_PathRescale, p->Rescale(F(argc, args, 1), F(argc, args, 2)))
PATH_OP(F_PathShift, p->Shift(F(argc, args, 1), F(argc, args, 2)))
#undef PATH_OP

BUILTIN(F_PathAdd) { UNUSED_ARGS; Value_SetReal(result, Path_Add()); }
BUILTIN(F_PathDuplicate) {
  UNUSED_ARGS;
  OnExisting(result, Round(argc, args, 0), Path_Exists, "Trying to duplicate non-existing path.", Path_Duplicate);
}
BUILTIN(F_PathAssign) {
  UNUSED_ARGS;
  if (!Path_Assign(Round(argc, args, 0), Round(argc, args, 1))) Error_Report("Error assigning a path.", false);
}
BUILTIN(F_PathAppend) {
  UNUSED_ARGS;
  CPath* p = PathArg(argc, args, 0);
  if (p == nullptr) {
    Error_Report("Appending to non-existing path.", false);
    return;
  }
  CPath* source = PathArg(argc, args, 1);
  if (source == nullptr) {
    Error_Report("Appending a non-existing path.", false);
    return;
  }
  p->Append(source);
}
BUILTIN(F_PathDelete) {
  UNUSED_ARGS;
  OnExisting(result, Round(argc, args, 0), Path_Exists, "Trying to delete non-existing path.", Path_Delete);
}

// --- Shared helpers of the other families

// A string argument, or null when the value is not a string (no file or name
// is taken from a number).
const char* Str(int32_t argc, const ScriptValue* a, int i) {
  if (i >= argc || a[i].Kind() != VALUE_STRING) return nullptr;
  return a[i].str != nullptr ? a[i].str : "";
}
bool FlagAbove(int32_t argc, const ScriptValue* a, int i) { return Real(argc, a, i) > 0.5; }
bool FlagAtLeast(int32_t argc, const ScriptValue* a, int i) { return Real(argc, a, i) >= 0.5; }
int32_t Trunc(int32_t argc, const ScriptValue* a, int i) { return Value_TruncInt32(Real(argc, a, i)); }
uint32_t Colour(int32_t argc, const ScriptValue* a, int i) {
  double r = Real(argc, a, i);
  return r >= 0 && r <= 4294967295.0 ? uint32_t(int64_t(r)) : uint32_t(Value_TruncInt32(r));
}
void Unsupported(ScriptValue* result) {
  DebugConsole->Output("unsupported function\n");
  Value_SetReal(result, -1);
}
BUILTIN(F_Unsupported) {
  (void)self, (void)other, (void)argc, (void)args;
  Unsupported(result);
}
BUILTIN(F_ZeroResult) { UNUSED_ARGS; Value_SetReal(result, 0); }

// --- Sprites

CSprite* SpriteArg(int32_t argc, const ScriptValue* a, int i = 0) {
  int32_t n = Round(argc, a, i);
  return Sprite_Exists(n) ? Sprite_Get(n) : nullptr;
}
bool IsSpecial(const CSprite* s) { return s->kind != SPRITE_KIND_BITMAP; }

BUILTIN(F_SpriteExists) { UNUSED_ARGS; Value_SetReal(result, Sprite_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_SpriteGetName) { UNUSED_ARGS; Value_SetString(result, Sprite_GetName(Round(argc, args, 0))); }

template <typename Fn>
void SpriteQuery(ScriptValue* result, int32_t argc, const ScriptValue* args, Fn fn) {
  CSprite* s = SpriteArg(argc, args);
  Value_SetReal(result, s != nullptr ? double(fn(s)) : -1.0);
}
#define SPRITE_QUERY(name, expr) \
  BUILTIN(name) {                \
    UNUSED_ARGS;                 \
    SpriteQuery(result, argc, args, [](CSprite* s) { return expr; }); \
  }
SPRITE_QUERY(F_SpriteGetNumber, s->kind == SPRITE_KIND_SKELETON ? SPRITE_SKELETON_FRAMES : s->frameCount)
SPRITE_QUERY(F_SpriteGetWidth, s->width)
SPRITE_QUERY(F_SpriteGetHeight, s->height)
SPRITE_QUERY(F_SpriteGetTransparent, s->transparent ? 1 : 0)
SPRITE_QUERY(F_SpriteGetSmooth, s->smooth ? 1 : 0)
SPRITE_QUERY(F_SpriteGetPreload, s->preload ? 1 : 0)
SPRITE_QUERY(F_SpriteGetXOffset, s->xOrigin)
SPRITE_QUERY(F_SpriteGetYOffset, s->yOrigin)
SPRITE_QUERY(F_SpriteGetBBoxMode, s->bboxMode)
SPRITE_QUERY(F_SpriteGetBBoxLeft, s->bboxLeft)
SPRITE_QUERY(F_SpriteGetBBoxRight, s->bboxRight)
SPRITE_QUERY(F_SpriteGetBBoxTop, s->bboxTop)
SPRITE_QUERY(F_SpriteGetBBoxBottom, s->bboxBottom)
SPRITE_QUERY(F_SpriteGetPrecise, s->precise ? 1 : 0)
#undef SPRITE_QUERY

BUILTIN(F_SpriteCollisionMask) {
  UNUSED_ARGS;
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) {
    Error_Report("sprite_collision_mask: sprite does not exist", false);
    return;
  }
  if (IsSpecial(s)) {
    Error_Report("sprite_collision_mask: not supported for vector sprites", false);
    return;
  }
  s->precise = true;
  SCollisionBox box = {Round(argc, args, 3), Round(argc, args, 4), Round(argc, args, 5), Round(argc, args, 6)};
  s->CreateCollisionMasks(FlagAbove(argc, args, 1), Round(argc, args, 2), box, Round(argc, args, 7),
                          uint32_t(Round(argc, args, 8)));
}

BUILTIN(F_SpriteSetOffset) {
  UNUSED_ARGS;
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) return;
  s->xOrigin = Round(argc, args, 1);
  s->yOrigin = Round(argc, args, 2);
  Sprite_MarkInstancesDirty(s->index);
}
BUILTIN(F_SpriteSetBBoxMode) {
  UNUSED_ARGS;
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) return;
  s->SetBoundingBoxMode(Round(argc, args, 1));
  Sprite_MarkInstancesDirty(s->index);
}
BUILTIN(F_SpriteSetBBox) {
  UNUSED_ARGS;
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) return;
  s->SetBoundingBox(Round(argc, args, 1), Round(argc, args, 2), Round(argc, args, 3), Round(argc, args, 4));
  Sprite_MarkInstancesDirty(s->index);
}
BUILTIN(F_SpriteSetPrecise) {
  UNUSED_ARGS;
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) return;
  bool flag = FlagAtLeast(argc, args, 1);
  if (flag && IsSpecial(s) && !s->hasMasks) {
    Error_Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
                 false);
    return;
  }
  s->SetPrecise(flag);
  Sprite_MarkInstancesDirty(s->index);
}
BUILTIN(F_SpriteSetAlphaFromSprite) {
  UNUSED_ARGS;
  CSprite* s = SpriteArg(argc, args, 0);
  CSprite* from = SpriteArg(argc, args, 1);
  if (s == nullptr || from == nullptr) return;
  if (IsSpecial(s)) {
    Error_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite",
                 false);
    return;
  }
  if (IsSpecial(from)) {
    Error_Report(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a "
        "vector sprite",
        false);
    return;
  }
  s->SetAlphaFromSprite(from);
}

BUILTIN(F_SpriteAdd) {
  UNUSED_ARGS;
  const char* name = Str(argc, args, 0);
  int32_t index;
  if (argc == 6) {
    index = Sprite_Add(name, Round(argc, args, 1), false, FlagAtLeast(argc, args, 2), FlagAbove(argc, args, 3), false,
                       Round(argc, args, 4), Round(argc, args, 5));
  } else {
    index = Sprite_Add(name, Round(argc, args, 1), FlagAbove(argc, args, 2), FlagAbove(argc, args, 3),
                       FlagAbove(argc, args, 4), FlagAbove(argc, args, 5), Round(argc, args, 6), Round(argc, args, 7));
  }
  Value_SetReal(result, index);
}

// Makes an empty sprite (its index is the result either way) and fills it
// from the bitmap when there is one.
void CreateFromBitmap(ScriptValue* result, TBitmap* bitmap, bool removeBackground, bool smooth, bool preload,
                      int32_t xo, int32_t yo) {
  int32_t index = Sprite_CreateEmpty();
  Value_SetReal(result, index);
  if (bitmap == nullptr) return;
  Sprite_Get(index)->CreateFromBitmap(bitmap, true, removeBackground, smooth, preload, xo, yo, !removeBackground);
  delete bitmap;
}
BUILTIN(F_SpriteCreateFromScreen) {
  UNUSED_ARGS;
  bool rb = FlagAbove(argc, args, 4);
  TBitmap* b = GR_ReadScreenToBitmap(Round(argc, args, 0), Round(argc, args, 1), Round(argc, args, 2),
                                     Round(argc, args, 3));
  CreateFromBitmap(result, b, rb, FlagAbove(argc, args, 5), true, Round(argc, args, 6), Round(argc, args, 7));
}
BUILTIN(F_SpriteCreateFromSurface) {
  UNUSED_ARGS;
  bool rb = FlagAbove(argc, args, 5);
  TBitmap* b = GR_Surface_CopyToBitmap(Round(argc, args, 0), Round(argc, args, 1), Round(argc, args, 2),
                                       Round(argc, args, 3), Round(argc, args, 4));
  CreateFromBitmap(result, b, rb, FlagAbove(argc, args, 6), false, Round(argc, args, 7), Round(argc, args, 8));
}

void AddFrame(CSprite* s, TBitmap* bitmap, bool removeBackground, bool smooth, const char* who) {
  if (bitmap == nullptr) return;
  if (!s->AddFrameFromBitmap(bitmap, removeBackground, smooth, !removeBackground)) {
    char text[160];
    snprintf(text, sizeof text, "%s: the sprite must be duplicated before frames are added to it", who);
    Error_Report(text, false);
  }
  delete bitmap;
}
BUILTIN(F_SpriteAddFromScreen) {
  UNUSED_ARGS;
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) {
    Error_Report("Trying to add to non-existing sprite.", false);
    return;
  }
  if (IsSpecial(s)) {
    Error_Report("sprite_add_from_screen: not supported with vector sprites", false);
    return;
  }
  TBitmap* b = GR_ReadScreenToBitmap(Round(argc, args, 1), Round(argc, args, 2), Round(argc, args, 3),
                                     Round(argc, args, 4));
  AddFrame(s, b, FlagAbove(argc, args, 5), FlagAbove(argc, args, 6), "sprite_add_from_screen");
}
BUILTIN(F_SpriteAddFromSurface) {
  UNUSED_ARGS;
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) {
    Error_Report("Trying to add to non-existing sprite.", false);
    return;
  }
  if (IsSpecial(s)) {
    Error_Report("sprite_add_from_surface: not supported with vector sprites", false);
    return;
  }
  TBitmap* b = GR_Surface_CopyToBitmap(Round(argc, args, 1), Round(argc, args, 2), Round(argc, args, 3),
                                       Round(argc, args, 4), Round(argc, args, 5));
  AddFrame(s, b, FlagAbove(argc, args, 6), FlagAbove(argc, args, 7), "sprite_add_from_surface");
}

BUILTIN(F_SpriteReplace) {
  UNUSED_ARGS;
  Value_SetReal(result, 0);
  int32_t n = Round(argc, args, 0);
  if (!Sprite_Exists(n)) {
    Error_Report("Trying to replace non-existing sprite.", false);
    return;
  }
  if (argc != 7) {
    Error_Report("sprite_replace: illegal argument count", false);
    return;
  }
  for (int i = 0; i < 7; ++i) {
    if ((i == 1) != (args[i].Kind() == VALUE_STRING)) {
      Error_Report("sprite_replace: illegal argument type", false);
      return;
    }
  }
  bool rb = FlagAtLeast(argc, args, 3);
  Value_SetReal(result, Sprite_Replace(n, Str(argc, args, 1), Round(argc, args, 2), true, rb, FlagAbove(argc, args, 4),
                                       true, Round(argc, args, 5), Round(argc, args, 6))
                            ? 1
                            : 0);
}

BUILTIN(F_SpriteDelete) {
  UNUSED_ARGS;
  OnExisting(result, Round(argc, args, 0), Sprite_Exists, "Trying to delete non-existing sprite.", Sprite_Delete);
}
BUILTIN(F_SpriteDuplicate) {
  UNUSED_ARGS;
  Value_SetReal(result, 0);
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) {
    Error_Report("Trying to duplicate non-existing sprite.", false);
    return;
  }
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_Report("sprite_duplicate: not supported for vector sprites", false);
    return;
  }
  if (s->kind == SPRITE_KIND_SKELETON) {
    Error_Report("sprite_duplicate: not supported for skeleton based sprites", false);
    return;
  }
  Value_SetReal(result, Sprite_Duplicate(s->index));
}

// The checks sprite_assign and sprite_merge share, in their order; false after a report.
bool CheckPair(const CSprite* dst, const CSprite* src, const char* noDst, const char* noSrc, const char* op) {
  char text[160];
  if (dst == nullptr) return Error_Report(noDst, false), false;
  if (src == nullptr) return Error_Report(noSrc, false), false;
  const char* kinds[] = {"vector sprites - destination sprite is a vector sprite",
                         "vector sprites - source sprite is a vector sprite",
                         "skeleton based sprites - destination sprite is a skeleton sprite",
                         "skeleton based sprites - source sprite is a skeleton sprite"};
  const bool bad[] = {dst->kind == SPRITE_KIND_VECTOR, src->kind == SPRITE_KIND_VECTOR,
                      dst->kind == SPRITE_KIND_SKELETON, src->kind == SPRITE_KIND_SKELETON};
  for (int i = 0; i < 4; ++i) {
    if (!bad[i]) continue;
    snprintf(text, sizeof text, "%s: not supported for %s", op, kinds[i]);
    Error_Report(text, false);
    return false;
  }
  return true;
}
BUILTIN(F_SpriteAssign) {
  UNUSED_ARGS;
  Value_SetReal(result, 0);
  CSprite* dst = SpriteArg(argc, args, 0);
  CSprite* src = SpriteArg(argc, args, 1);
  if (!CheckPair(dst, src, "Cannot assign to non-existing sprite", "Cannot assign from non-existing sprite",
                 "sprite_assign"))
    return;
  if (!Sprite_Assign(dst->index, src->index)) Error_Report("Error assigning a sprite.", false);
}
BUILTIN(F_SpriteMerge) {
  UNUSED_ARGS;
  CSprite* dst = SpriteArg(argc, args, 0);
  CSprite* src = SpriteArg(argc, args, 1);
  if (!CheckPair(dst, src, "Trying to merge to non-existing sprite.", "Trying to merge from non-existing sprite.",
                 "sprite_merge"))
    return;
  if (dst == src) return;  // the source would grow while it is copied
  dst->Merge(src);
}

// Writes a 32-bit bitmap as a PNG (its rows are red, green, blue, alpha bytes).
void SaveBitmap(TBitmap* bitmap, const char* name) {
  int32_t pitch = 0;
  void* base = bitmap->Lock(0, nullptr, &pitch);
  if (base != nullptr) write_png_file(name, static_cast<const uint8_t*>(base), bitmap->GetWidth(), bitmap->GetHeight());
  bitmap->Unlock(base);
}
// The first checks of the sprite savers; the sprite, or null after a report.
CSprite* SaveTarget(int32_t argc, const ScriptValue* args, int nameAt, const char* vectorText) {
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) {
    Error_Report("Trying to save non-existing sprite bitmap.", false);
    return nullptr;
  }
  const char* name = Str(argc, args, nameAt);
  if (name == nullptr || name[0] == 0) {
    Error_Report("Trying to save sprite bitmap to empty image file name.", false);
    return nullptr;
  }
  if (IsSpecial(s)) {
    Error_Report(vectorText, false);
    return nullptr;
  }
  return s;
}
BUILTIN(F_SpriteSave) {
  UNUSED_ARGS;
  CSprite* s = SaveTarget(argc, args, 2, "sprite_save: not supported for vector sprites");
  if (s == nullptr) return;
  TBitmap* b = s->GetFrameBitmap(Round(argc, args, 1));
  if (b == nullptr) {
    DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  SaveBitmap(b, Str(argc, args, 2));
  delete b;
}
BUILTIN(F_SpriteSaveStrip) {
  UNUSED_ARGS;
  CSprite* s = SaveTarget(argc, args, 1, "sprite_save_strip: not supported for vector sprites");
  if (s == nullptr || s->frameCount <= 0) return;
  int64_t stripWidth = int64_t(s->width) * s->frameCount;
  if (stripWidth > 65536 || stripWidth * s->height > 0x10000000) {
    DebugConsole->Output("sprite_save_strip() failed - the strip is too large\n");
    return;
  }
  CBitmap32* canvas = CBitmap32::CreateFilled(int32_t(stripWidth), s->height, 0xFF000000u);
  for (int32_t f = 0; f < s->frameCount; ++f) {
    const CBitmap32* frame = f < s->bitmapCount ? s->bitmaps[f] : nullptr;
    if (frame == nullptr || frame->pixels == nullptr) {
      DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
      delete canvas;
      return;
    }
    int32_t w = frame->width < s->width ? frame->width : s->width;
    int32_t h = frame->height < s->height ? frame->height : s->height;
    for (int32_t y = 0; y < h; ++y)
      memcpy(canvas->pixels + int64_t(y) * canvas->width + int64_t(f) * s->width, frame->pixels + int64_t(y) * frame->width,
             size_t(w) * 4);
  }
  TBitmap* b = canvas->ToTBitmap();
  if (b != nullptr) SaveBitmap(b, Str(argc, args, 1));
  delete b;
  delete canvas;
}

// --- Backgrounds

CBackground* BackgroundArg(int32_t argc, const ScriptValue* a, int i = 0) {
  int32_t n = Round(argc, a, i);
  return Background_Exists(n) ? Background_Get(n) : nullptr;
}
BUILTIN(F_BackgroundExists) { UNUSED_ARGS; Value_SetReal(result, Background_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_BackgroundGetName) { UNUSED_ARGS; Value_SetString(result, Background_GetName(Round(argc, args, 0))); }
#define BACKGROUND_QUERY(name, expr)                     \
  BUILTIN(name) {                                        \
    UNUSED_ARGS;                                         \
    CBackground* b = BackgroundArg(argc, args);          \
    Value_SetReal(result, b != nullptr ? double(expr) : -1.0); \
  }
BACKGROUND_QUERY(F_BackgroundGetWidth, b->GetWidth())
BACKGROUND_QUERY(F_BackgroundGetHeight, b->GetHeight())
BACKGROUND_QUERY(F_BackgroundGetTransparent, b->GetTransparent() ? 1 : 0)
BACKGROUND_QUERY(F_BackgroundGetSmooth, b->GetSmooth() ? 1 : 0)
BACKGROUND_QUERY(F_BackgroundGetPreload, b->GetPreload() ? 1 : 0)
#undef BACKGROUND_QUERY

BUILTIN(F_BackgroundSetAlphaFromBackground) {
  UNUSED_ARGS;
  CBackground* b = BackgroundArg(argc, args, 0);
  CBackground* from = BackgroundArg(argc, args, 1);
  if (b != nullptr && from != nullptr) b->SetAlphaFrom(from);
}
BUILTIN(F_BackgroundCreateColour) {
  UNUSED_ARGS;
  int32_t n = Background_CreateEmpty();
  Value_SetReal(result, n);
  Background_Get(n)->CreateFilled(Round(argc, args, 0), Round(argc, args, 1), Colour(argc, args, 2), true);
}
BUILTIN(F_BackgroundCreateGradient) {
  UNUSED_ARGS;
  int32_t n = Background_CreateEmpty();
  Value_SetReal(result, n);
  Background_Get(n)->CreateGradient(Round(argc, args, 0), Round(argc, args, 1), Colour(argc, args, 2),
                                    Colour(argc, args, 3), Round(argc, args, 4), true);
}
void BackgroundFromBitmap(ScriptValue* result, TBitmap* bitmap, bool removeBackground, bool smooth) {
  int32_t n = Background_CreateEmpty();
  Value_SetReal(result, n);
  if (bitmap == nullptr) return;
  Background_Get(n)->CreateFromBitmap(bitmap, removeBackground, smooth, false, !removeBackground);
  delete bitmap;
}
BUILTIN(F_BackgroundCreateFromScreen) {
  UNUSED_ARGS;
  TBitmap* b = GR_ReadScreenToBitmap(Round(argc, args, 0), Round(argc, args, 1), Round(argc, args, 2),
                                     Round(argc, args, 3));
  BackgroundFromBitmap(result, b, FlagAbove(argc, args, 4), FlagAbove(argc, args, 5));
}
BUILTIN(F_BackgroundCreateFromSurface) {
  UNUSED_ARGS;
  TBitmap* b = GR_Surface_CopyToBitmap(Round(argc, args, 0), Round(argc, args, 1), Round(argc, args, 2),
                                       Round(argc, args, 3), Round(argc, args, 4));
  BackgroundFromBitmap(result, b, FlagAbove(argc, args, 5), FlagAbove(argc, args, 6));
}
BUILTIN(F_BackgroundAdd) {
  UNUSED_ARGS;
  Value_SetReal(result, Background_Add(Str(argc, args, 0), FlagAtLeast(argc, args, 1), FlagAtLeast(argc, args, 2),
                                       true));
}
BUILTIN(F_BackgroundReplace) {
  UNUSED_ARGS;
  OnExisting(result, Round(argc, args, 0), Background_Exists, "Trying to replace non-existing background.",
             [&](int32_t n) {
               return Background_Replace(n, Str(argc, args, 1), FlagAtLeast(argc, args, 2), FlagAtLeast(argc, args, 3),
                                         true);
             });
}
BUILTIN(F_BackgroundDelete) {
  UNUSED_ARGS;
  OnExisting(result, Round(argc, args, 0), Background_Exists, "Trying to delete non-existing background.",
             Background_Delete);
}
BUILTIN(F_BackgroundDuplicate) {
  UNUSED_ARGS;
  OnExisting(result, Round(argc, args, 0), Background_Exists, "Trying to duplicate non-existing background.",
             Background_Duplicate);
}
BUILTIN(F_BackgroundAssign) {
  UNUSED_ARGS;
  if (!Background_Assign(Round(argc, args, 0), Round(argc, args, 1)))
    Error_Report("Error assigning a background.", false);
}
BUILTIN(F_BackgroundSave) {
  UNUSED_ARGS;
  CBackground* b = BackgroundArg(argc, args);
  if (b == nullptr) {
    Error_Report("Trying to save non-existing background bitmap.", false);
    return;
  }
  const char* name = Str(argc, args, 1);
  if (name == nullptr || name[0] == 0) {
    Error_Report("Trying to save background bitmap to empty image file name.", false);
    return;
  }
  if (b->bitmap == nullptr) {
    DebugConsole->Output("background_save() failed - no bitmap data available\n");
    return;
  }
  TBitmap* t = b->bitmap->ToTBitmap();
  if (t != nullptr) SaveBitmap(t, name);
  delete t;
}

// --- Sounds: the older interface stands aside when the game uses the audio engine

BUILTIN(F_SoundExists) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 0);
  Value_SetReal(result, (g_Option_NewAudio ? Audio_Exists(n) : Sound_Exists(n)) ? 1 : 0);
}
BUILTIN(F_SoundGetName) {
  UNUSED_ARGS;
  char* name = Sound_GetName(Round(argc, args, 0));
  Value_SetString(result, name != nullptr ? name : "");
  MEM_FREE(name);
}
BUILTIN(F_SoundGetKind) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 0);
  Value_SetReal(result, Sound_Exists(n) ? Sound_Get(n)->kind : -1);
}
BUILTIN(F_SoundGetPreload) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 0);
  Value_SetReal(result, Sound_Exists(n) ? (Sound_Get(n)->preload ? 1 : 0) : -1);
}
BUILTIN(F_SoundDiscard) {
  UNUSED_ARGS;
  if (g_Option_NewAudio) return;
  CSound* s = Sound_Get(Round(argc, args, 0));
  if (s != nullptr) s->FreeHandle();
}
BUILTIN(F_SoundRestore) {
  UNUSED_ARGS;
  if (g_Option_NewAudio) return;
  CSound* s = Sound_Get(Round(argc, args, 0));
  if (s != nullptr) s->CreateHandle();
}
// A sound file a script names: the save area first, then the game folder; a
// name the mapping refuses gives false.
bool SoundFilePath(const char* name, char* path, size_t capacity) {
  if (name == nullptr) return false;
  if (LoadSave_SaveFileExists(name)) LoadSave_SaveFileName(path, capacity, name);
  else LoadSave_BundleFileName(path, capacity, name);
  return path[0] != 0;
}
BUILTIN(F_SoundAdd) {
  UNUSED_ARGS;
  if (g_Option_NewAudio) return;
  char path[1024];
  bool mapped = SoundFilePath(Str(argc, args, 0), path, sizeof path);
  Value_SetReal(result, mapped ? Sound_Add(path, Round(argc, args, 1), FlagAtLeast(argc, args, 2)) : -1);
}
BUILTIN(F_SoundReplace) {
  UNUSED_ARGS;
  if (g_Option_NewAudio) return;
  int32_t n = Round(argc, args, 0);
  if (!Sound_Exists(n)) {
    Error_Report("Trying to replace non-existing sound.", false);
    return;
  }
  char path[1024];
  bool mapped = SoundFilePath(Str(argc, args, 1), path, sizeof path);
  Value_SetReal(result, mapped && Sound_Replace(n, path, Round(argc, args, 2), FlagAtLeast(argc, args, 3)) ? 1 : 0);
}
BUILTIN(F_SoundDelete) {
  UNUSED_ARGS;
  if (g_Option_NewAudio) return;
  int32_t n = Round(argc, args, 0);
  if (!Sound_Exists(n)) {
    Error_Report("Trying to delete non-existing sound.", false);
    return;
  }
  Value_SetReal(result, Sound_Delete(n) ? 1 : 0);
}

// --- Fonts

CFontLC* FontArg(int32_t argc, const ScriptValue* a, int i = 0) {
  int32_t n = Round(argc, a, i);
  return Font_Exists(n) ? Font_Get(n) : nullptr;
}
BUILTIN(F_FontExists) { UNUSED_ARGS; Value_SetReal(result, Font_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_FontGetName) { UNUSED_ARGS; Value_SetString(result, Font_GetName(Round(argc, args, 0))); }
BUILTIN(F_FontGetFontName) {
  UNUSED_ARGS;
  CFontLC* f = FontArg(argc, args);
  Value_SetString(result, f != nullptr ? f->GetFontName() : "");
}
#define FONT_QUERY(name, expr)                             \
  BUILTIN(name) {                                          \
    UNUSED_ARGS;                                           \
    CFontLC* f = FontArg(argc, args);                      \
    Value_SetReal(result, f != nullptr ? double(expr) : -1.0); \
  }
FONT_QUERY(F_FontGetSize, f->GetSize())
FONT_QUERY(F_FontGetBold, f->GetBold() ? 1 : 0)
FONT_QUERY(F_FontGetItalic, f->GetItalic() ? 1 : 0)
FONT_QUERY(F_FontGetFirst, f->GetFirst())
FONT_QUERY(F_FontGetLast, f->GetLast())
#undef FONT_QUERY

BUILTIN(F_FontAddSprite) {
  UNUSED_ARGS;
  int32_t sprite = Round(argc, args, 0);
  if (!Sprite_Exists(sprite)) {
    Error_Report("Trying to create font from non-existing sprite.", false);
    return;
  }
  Value_SetReal(result, Font_AddSprite(sprite, Round(argc, args, 1), FlagAtLeast(argc, args, 2), Round(argc, args, 3)));
}
BUILTIN(F_FontAddSpriteExt) {
  UNUSED_ARGS;
  int32_t sprite = Round(argc, args, 0);
  if (!Sprite_Exists(sprite)) {
    Error_Report("Trying to create font from non-existing sprite.", false);
    return;
  }
  const char* text = Str(argc, args, 1);
  Value_SetReal(result, Font_AddSpriteExt(sprite, text != nullptr ? text : "", FlagAtLeast(argc, args, 2),
                                          Round(argc, args, 3)));
}
BUILTIN(F_FontAdd) {
  UNUSED_ARGS;
  const char* name = Str(argc, args, 0);
  Value_SetReal(result, Font_Add(name != nullptr ? name : "", Round(argc, args, 1), FlagAtLeast(argc, args, 2),
                                 FlagAtLeast(argc, args, 3), Round(argc, args, 4), Round(argc, args, 5)));
}
BUILTIN(F_FontReplace) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 0);
  if (!Font_Exists(n)) {
    Error_Report("Trying to replace non-existing font.", false);
    return;
  }
  const char* name = Str(argc, args, 1);
  Value_SetReal(result, Font_Replace(n, name != nullptr ? name : "", Round(argc, args, 2), FlagAtLeast(argc, args, 3),
                                     FlagAtLeast(argc, args, 4), Round(argc, args, 5), Round(argc, args, 6))
                            ? 1
                            : 0);
}
// The replace checks in their order; false after a report.
bool CheckFontReplace(int32_t argc, const ScriptValue* args) {
  if (!Font_Exists(Round(argc, args, 0))) {
    Error_Report("Trying to replace non-existing font.", false);
    return false;
  }
  if (!Sprite_Exists(Round(argc, args, 1))) {
    Error_Report("Trying to replace font from non-existing sprite.", false);
    return false;
  }
  return true;
}
BUILTIN(F_FontReplaceSprite) {
  UNUSED_ARGS;
  if (!CheckFontReplace(argc, args)) return;
  Value_SetReal(result, Font_ReplaceSprite(Round(argc, args, 0), Round(argc, args, 1), Round(argc, args, 2),
                                           FlagAtLeast(argc, args, 3), Round(argc, args, 4))
                            ? 1
                            : 0);
}
BUILTIN(F_FontReplaceSpriteExt) {
  UNUSED_ARGS;
  if (!CheckFontReplace(argc, args)) return;
  const char* text = Str(argc, args, 2);
  Value_SetReal(result, Font_ReplaceSpriteExt(Round(argc, args, 0), Round(argc, args, 1), text != nullptr ? text : "",
                                              FlagAtLeast(argc, args, 3), Round(argc, args, 4))
                            ? 1
                            : 0);
}
BUILTIN(F_FontDelete) {
  UNUSED_ARGS;
  int32_t n = Round(argc, args, 0);
  if (!Font_Exists(n)) {
    Error_Report("Trying to delete non-existing font.", false);
    return;
  }
  Value_SetReal(result, Font_Delete(n) ? 1 : 0);
}

// --- Scripts

BUILTIN(F_ScriptExists) { UNUSED_ARGS; Value_SetReal(result, Script_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_ScriptGetName) { UNUSED_ARGS; Value_SetString(result, Script_GetName(Round(argc, args, 0))); }
BUILTIN(F_ScriptGetText) {
  UNUSED_ARGS;
  CScript* s = Script_Get(Round(argc, args, 0));
  const char* text = s != nullptr ? s->GetText() : nullptr;
  Value_SetString(result, text != nullptr ? text : "");
}
BUILTIN(F_ScriptExecute) {
  if (argc < 1 || args[0].Kind() != VALUE_REAL || !Script_Exists(Round(argc, args, 0))) {
    Error_Report("Trying to execute non-existing script.", false);
    return;
  }
  int32_t n = argc > SCRIPT_ARG_COUNT ? SCRIPT_ARG_COUNT : argc;
  ScriptValue local[SCRIPT_ARG_COUNT] = {};
  for (int32_t i = 1; i < n; ++i) Value_Copy(&local[i - 1], &args[i]);
  ScriptValue out = {};
  Value_SetReal(&out, 0);
  g_ErrorPending = false;
  bool ok = Script_Execute(Round(argc, args, 0), self, other, n - 1, &out, local);
  if (!ok || g_ErrorPending) {
    const char* text = Error_GetText();
    Error_Report(text != nullptr ? text : "", false);
    g_ErrorPending = false;
  }
  Value_Copy(result, &out);
  Value_Free(&out);
  for (int32_t i = 0; i < SCRIPT_ARG_COUNT; ++i) Value_Free(&local[i]);
}

// --- Timelines

CTimeLine* TimeLineArg(int32_t argc, const ScriptValue* a) {
  int32_t n = Round(argc, a, 0);
  return TimeLine_Exists(n) ? TimeLine_Get(n) : nullptr;
}
BUILTIN(F_TimeLineExists) { UNUSED_ARGS; Value_SetReal(result, TimeLine_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_TimeLineGetName) { UNUSED_ARGS; Value_SetString(result, TimeLine_GetName(Round(argc, args, 0))); }
BUILTIN(F_TimeLineAdd) { UNUSED_ARGS; Value_SetReal(result, TimeLine_Add()); }
BUILTIN(F_TimeLineDelete) {
  UNUSED_ARGS;
  OnExisting(result, Round(argc, args, 0), TimeLine_Exists, "Trying to delete non-existing timeline.", TimeLine_Delete);
}
BUILTIN(F_TimeLineMomentClear) {
  UNUSED_ARGS;
  CTimeLine* t = TimeLineArg(argc, args);
  if (t != nullptr) t->DeleteMoment(Round(argc, args, 1));
}
BUILTIN(F_TimeLineClear) {
  UNUSED_ARGS;
  CTimeLine* t = TimeLineArg(argc, args);
  if (t != nullptr) t->Clear();
}
BUILTIN(F_TimeLineMomentAdd) {
  UNUSED_ARGS;
  DebugConsole->Output("timeline_moment_add :: deprecated function\n");
}
BUILTIN(F_TimeLineMomentAddScript) {
  UNUSED_ARGS;
  CTimeLine* t = TimeLineArg(argc, args);
  if (t == nullptr) return;
  int32_t step = Round(argc, args, 1), script = Round(argc, args, 2);
  if (t->FindMoment(step) >= 0) {
    t->SetMomentScript(step, script);
  } else {
    t->AddMomentScript(step, script);
  }
}
BUILTIN(F_TimeLineSize) {
  UNUSED_ARGS;
  CTimeLine* t = TimeLineArg(argc, args);
  if (t != nullptr) Value_SetReal(result, t->GetCount());
}
BUILTIN(F_TimeLineMaxMoment) {
  UNUSED_ARGS;
  CTimeLine* t = TimeLineArg(argc, args);
  if (t != nullptr) Value_SetReal(result, t->GetTime(t->GetCount() - 1));
}

// --- Objects

CObject* ObjectAt(int32_t n) { return Object_Exists(n) ? Object_Get(n) : nullptr; }
BUILTIN(F_ObjectExists) { UNUSED_ARGS; Value_SetReal(result, Object_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_ObjectGetName) { UNUSED_ARGS; Value_SetString(result, Object_GetName(Round(argc, args, 0))); }
#define OBJECT_QUERY(name, expr)                           \
  BUILTIN(name) {                                          \
    UNUSED_ARGS;                                           \
    CObject* o = ObjectAt(Round(argc, args, 0));           \
    Value_SetReal(result, o != nullptr ? double(expr) : -1.0); \
  }
OBJECT_QUERY(F_ObjectGetSprite, o->spriteIndex)
OBJECT_QUERY(F_ObjectGetSolid, o->flags & 1)
OBJECT_QUERY(F_ObjectGetVisible, (o->flags >> 1) & 1)
OBJECT_QUERY(F_ObjectGetDepth, o->depth)
OBJECT_QUERY(F_ObjectGetPersistent, (o->flags >> 2) & 1)
OBJECT_QUERY(F_ObjectGetMask, o->maskIndex)
OBJECT_QUERY(F_ObjectGetParent, o->parentIndex)
OBJECT_QUERY(F_ObjectGetPhysics, o->usesPhysics ? 1 : 0)
#undef OBJECT_QUERY

BUILTIN(F_ObjectIsAncestor) {
  UNUSED_ARGS;
  CObject* o = ObjectAt(Round(argc, args, 0));
  if (o == nullptr) {
    Value_SetReal(result, -1);
    return;
  }
  int32_t wanted = Round(argc, args, 1);
  // A cycle left by the asset file must not hang the walk.
  int32_t at = o->parentIndex;
  for (int32_t steps = 0; steps < 100000 && Object_Exists(at); ++steps) {
    if (at == wanted) {
      Value_SetReal(result, 1);
      return;
    }
    at = Object_Get(at)->parentIndex;
  }
  Value_SetReal(result, 0);
}
#define OBJECT_SET(name, stmt)                   \
  BUILTIN(name) {                                \
    UNUSED_ARGS;                                 \
    CObject* o = ObjectAt(Round(argc, args, 0)); \
    if (o != nullptr) stmt;                      \
  }
void SetBit(CObject* o, uint32_t bit, bool on) { o->flags = on ? (o->flags | bit) : (o->flags & ~bit); }
OBJECT_SET(F_ObjectSetSprite, o->spriteIndex = Round(argc, args, 1))
OBJECT_SET(F_ObjectSetMask, o->maskIndex = Round(argc, args, 1))
OBJECT_SET(F_ObjectSetSolid, SetBit(o, 1, FlagAtLeast(argc, args, 1)))
OBJECT_SET(F_ObjectSetVisible, SetBit(o, 2, FlagAtLeast(argc, args, 1)))
OBJECT_SET(F_ObjectSetPersistent, SetBit(o, 4, FlagAtLeast(argc, args, 1)))
#undef OBJECT_SET
BUILTIN(F_ObjectSetDepth) {
  UNUSED_ARGS;
  CObject* o = ObjectAt(Trunc(argc, args, 0));
  if (o != nullptr) o->depth = Trunc(argc, args, 1);
}
BUILTIN(F_ObjectSetParent) {
  UNUSED_ARGS;
  CObject* o = ObjectAt(Trunc(argc, args, 0));
  if (o == nullptr) return;
  int32_t parent = Trunc(argc, args, 1);
  if (parent < 0) {
    o->SetParent(-1);
  } else {
    CObject* p = ObjectAt(parent);
    if (p == nullptr) {
      Error_Report("Setting a non-existing parent.", false);
      return;
    }
    // An object is never its own parent either.
    if (p == o || p->HasAncestor(o->index)) {
      Error_Report("Creating a cycle in the parent relation.", false);
      return;
    }
    o->SetParent(parent);
  }
  ObjectLists_Build();
}
BUILTIN(F_ObjectAdd) { UNUSED_ARGS; Value_SetReal(result, Object_Add()); }
BUILTIN(F_ObjectDelete) {
  UNUSED_ARGS;
  OnExisting(result, Round(argc, args, 0), Object_Exists, "Trying to delete non-existing object.", Object_Delete);
}
BUILTIN(F_ObjectEventClear) {
  UNUSED_ARGS;
  CObject* o = ObjectAt(Round(argc, args, 0));
  if (o == nullptr) return;
  CEvent* e = o->GetEvent(Round(argc, args, 1), Round(argc, args, 2));
  if (e != nullptr) e->Release();
  ObjectLists_Build();
}
BUILTIN(F_ObjectEventAdd) {
  UNUSED_ARGS;
  DebugConsole->Output("object_event_add :: deprecated function\n");
}

// --- Rooms: setters change the template, seen the next time the room is entered

CRoom* RoomArg(int32_t argc, const ScriptValue* a) { return Room_GetTemplate(Round(argc, a, 0)); }
BUILTIN(F_RoomExists) { UNUSED_ARGS; Value_SetReal(result, Room_Exists(Round(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_RoomGetName) { UNUSED_ARGS; Value_SetString(result, Room_GetName(Round(argc, args, 0))); }
#define ROOM_SET(name, stmt)         \
  BUILTIN(name) {                    \
    UNUSED_ARGS;                     \
    CRoom* r = RoomArg(argc, args);  \
    if (r != nullptr) stmt;          \
  }
ROOM_SET(F_RoomSetWidth, r->width = Round(argc, args, 1))
ROOM_SET(F_RoomSetHeight, r->height = Round(argc, args, 1))
ROOM_SET(F_RoomSetCaption, r->SetCaption(Str(argc, args, 1) != nullptr ? Str(argc, args, 1) : ""))
ROOM_SET(F_RoomSetPersistent, r->persistent = FlagAtLeast(argc, args, 1))
ROOM_SET(F_RoomSetCode, r->SetCode(Str(argc, args, 1)))
ROOM_SET(F_RoomSetViewEnabled, r->viewsEnabled = FlagAtLeast(argc, args, 1))
ROOM_SET(F_RoomTileClear, r->ClearTileEntries())
#undef ROOM_SET
BUILTIN(F_RoomSetBackgroundColour) {
  UNUSED_ARGS;
  CRoom* r = RoomArg(argc, args);
  if (r == nullptr) return;
  r->colour = Colour(argc, args, 1);
  r->showColour = FlagAtLeast(argc, args, 2);
}
BUILTIN(F_RoomSetBackground) {
  UNUSED_ARGS;
  CRoom* r = RoomArg(argc, args);
  int32_t slot = Round(argc, args, 1);
  if (r == nullptr || slot < 0 || slot >= ROOM_BACKGROUND_COUNT) return;
  SRoomBackground& b = r->backgrounds[slot];
  b.visible = FlagAtLeast(argc, args, 2);
  b.foreground = FlagAtLeast(argc, args, 3);
  b.index = Round(argc, args, 4);
  b.x = F(argc, args, 5);
  b.y = F(argc, args, 6);
  b.htiled = FlagAtLeast(argc, args, 7);
  b.vtiled = FlagAtLeast(argc, args, 8);
  b.hspeed = F(argc, args, 9);
  b.vspeed = F(argc, args, 10);
  b.alpha = F(argc, args, 11);
  b.xscale = b.yscale = 1;
}
BUILTIN(F_RoomSetView) {
  UNUSED_ARGS;
  CRoom* r = RoomArg(argc, args);
  int32_t view = Round(argc, args, 1);
  if (r == nullptr || view < 0 || view >= ROOM_VIEW_COUNT) return;
  SView& v = r->views[view];
  v.visible = FlagAtLeast(argc, args, 2);
  v.xview = float(Round(argc, args, 3));
  v.yview = float(Round(argc, args, 4));
  v.wview = float(Round(argc, args, 5));
  v.hview = float(Round(argc, args, 6));
  v.xport = Round(argc, args, 7);
  v.yport = Round(argc, args, 8);
  v.wport = Round(argc, args, 9);
  v.hport = Round(argc, args, 10);
  v.hborder = Round(argc, args, 11);
  v.vborder = Round(argc, args, 12);
  v.hspeed = Round(argc, args, 13);
  v.vspeed = Round(argc, args, 14);
  v.object = Round(argc, args, 15);
}
BUILTIN(F_RoomAdd) { UNUSED_ARGS; Value_SetReal(result, Room_Add()); }
BUILTIN(F_RoomDuplicate) {
  UNUSED_ARGS;
  OnExisting(result, Round(argc, args, 0), Room_Exists, "Trying to duplicate non-existing room.", Room_Duplicate);
}
BUILTIN(F_RoomAssign) {
  UNUSED_ARGS;
  if (!Room_Assign(Round(argc, args, 0), Round(argc, args, 1))) Error_Report("Error assigning a room.", false);
}
BUILTIN(F_RoomInstanceAdd) {
  UNUSED_ARGS;
  Value_SetReal(result, -1);
  CRoom* r = Room_GetTemplate(Trunc(argc, args, 0));
  if (r != nullptr) Value_SetReal(result, r->AddInstanceEntry(F(argc, args, 1), F(argc, args, 2), Trunc(argc, args, 3)));
}
BUILTIN(F_RoomInstanceClear) {
  // The template's placed instances stay; only the lookup happens.
  UNUSED_ARGS;
  (void)RoomArg(argc, args);
}
void TileAdd(ScriptValue* result, int32_t argc, const ScriptValue* args, float xs, float ys, uint32_t colour) {
  Value_SetReal(result, -1);
  int32_t background = Round(argc, args, 1);
  if (!Background_Exists(background)) {
    Error_Report("Background does not exist.", false);
    return;
  }
  CRoom* r = RoomArg(argc, args);
  if (r == nullptr) return;
  Value_SetReal(result, r->AddTileEntry(background, Round(argc, args, 2), Round(argc, args, 3), Round(argc, args, 4),
                                        Round(argc, args, 5), F(argc, args, 6), F(argc, args, 7), F(argc, args, 8), xs,
                                        ys, colour));
}
BUILTIN(F_RoomTileAdd) {
  UNUSED_ARGS;
  TileAdd(result, argc, args, 1, 1, 0xFFFFFFFFu);
}
BUILTIN(F_RoomTileAddExt) {
  UNUSED_ARGS;
  float alpha = F(argc, args, 11);
  if (!(alpha >= 0)) alpha = 0;
  if (alpha > 1) alpha = 1;
  uint32_t colour = uint32_t(alpha * 255) * 0x1000000u + 0xFFFFFFu;
  TileAdd(result, argc, args, F(argc, args, 9), F(argc, args, 10), colour);
}

// --- Asset lookup

BUILTIN(F_AssetGetIndex) {
  UNUSED_ARGS;
  const char* name = Str(argc, args, 0);
  Value_SetReal(result, -1);
  if (name == nullptr) return;
  ScriptValue v = {};
  if (ConstantFind(name, &v)) {
    Value_Copy(result, &v);
    Value_Free(&v);
  }
}
BUILTIN(F_AssetGetType) {
  UNUSED_ARGS;
  const char* name = Str(argc, args, 0);
  int32_t type = -1;
  if (name != nullptr) {
    if (Object_FindByName(name) >= 0) type = 0;
    else if (Sprite_Find(name) >= 0) type = 1;
    else if (Sound_Find(name) >= 0 || Audio_Find(name) >= 0) type = 2;
    else if (Background_Find(name) >= 0) type = 4;
    else if (Path_Find(name) >= 0) type = 5;
    else if (Font_Find(name) >= 0) type = 7;
    else if (TimeLine_Find(name) >= 0) type = 8;
    else if (Script_FindIndex(name) >= 0) type = 6;
    else if (Room_Find(name) >= 0) type = 3;
  }
  Value_SetReal(result, type);
}

struct Entry {
  const char* name;
  BuiltinRoutine routine;
  int32_t argCount;
};

// The whole area in its fixed order, so every id stays where it belongs.
const Entry kResourceFunctions[] = {
    {"sprite_name", F_SpriteGetName, 1},
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGetNumber, 1},
    {"sprite_get_width", F_SpriteGetWidth, 1},
    {"sprite_get_height", F_SpriteGetHeight, 1},
    {"sprite_get_transparent", F_SpriteGetTransparent, 1},
    {"sprite_get_smooth", F_SpriteGetSmooth, 1},
    {"sprite_get_preload", F_SpriteGetPreload, 1},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1},
    {"sprite_get_precise", F_SpriteGetPrecise, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_cache_size", F_ZeroResult, 2},
    {"sprite_set_cache_size_ext", F_ZeroResult, 3},
    {"font_set_cache_size", F_ZeroResult, 2},
    {"sprite_get_tpe", F_ZeroResult, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_add_sprite", F_Unsupported, 1},
    {"sprite_replace_sprite", F_Unsupported, 2},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
    {"background_name", F_BackgroundGetName, 1},
    {"background_exists", F_BackgroundExists, 1},
    {"background_get_name", F_BackgroundGetName, 1},
    {"background_get_width", F_BackgroundGetWidth, 1},
    {"background_get_height", F_BackgroundGetHeight, 1},
    {"background_get_transparent", F_BackgroundGetTransparent, 1},
    {"background_get_smooth", F_BackgroundGetSmooth, 1},
    {"background_get_preload", F_BackgroundGetPreload, 1},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2},
    {"background_create_color", F_BackgroundCreateColour, 3},
    {"background_create_colour", F_BackgroundCreateColour, 3},
    {"background_replace", F_BackgroundReplace, 4},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7},
    {"background_create_gradient", F_BackgroundCreateGradient, 5},
    {"background_add", F_BackgroundAdd, 3},
    {"background_add_background", F_Unsupported, 1},
    {"background_replace_background", F_Unsupported, 2},
    {"background_delete", F_BackgroundDelete, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1},
    {"background_assign", F_BackgroundAssign, 2},
    {"background_save", F_BackgroundSave, 2},
    {"sound_name", F_SoundGetName, 1},
    {"sound_exists", F_SoundExists, 1},
    {"sound_get_name", F_SoundGetName, 1},
    {"sound_get_kind", F_SoundGetKind, 1},
    {"sound_get_preload", F_SoundGetPreload, 1},
    {"sound_discard", F_SoundDiscard, 1},
    {"sound_restore", F_SoundRestore, 1},
    {"sound_add", F_SoundAdd, 3},
    {"sound_replace", F_SoundReplace, 4},
    {"sound_delete", F_SoundDelete, 1},
    {"font_name", F_FontGetName, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_add", F_FontAdd, 6},
    {"font_replace", F_FontReplace, 7},
    {"font_add_sprite", F_FontAddSprite, 4},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4},
    {"font_replace_sprite", F_FontReplaceSprite, 5},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5},
    {"font_delete", F_FontDelete, 1},
    {"script_name", F_ScriptGetName, 1},
    {"script_exists", F_ScriptExists, 1},
    {"script_get_name", F_ScriptGetName, 1},
    {"script_get_text", F_ScriptGetText, 1},
    {"script_execute", F_ScriptExecute, -1},
    {"path_name", F_PathGetName, 1},
    {"path_exists", F_PathExists, 1},
    {"path_get_name", F_PathGetName, 1},
    {"path_get_length", F_PathGetLength, 1},
    {"path_get_kind", F_PathGetKind, 1},
    {"path_get_closed", F_PathGetClosed, 1},
    {"path_get_precision", F_PathGetPrecision, 1},
    {"path_get_number", F_PathGetNumber, 1},
    {"path_get_point_x", F_PathGetPointX, 2},
    {"path_get_point_y", F_PathGetPointY, 2},
    {"path_get_point_speed", F_PathGetPointSpeed, 2},
    {"path_get_x", F_PathGetX, 2},
    {"path_get_y", F_PathGetY, 2},
    {"path_get_speed", F_PathGetSpeed, 2},
    {"path_set_kind", F_PathSetKind, 2},
    {"path_set_closed", F_PathSetClosed, 2},
    {"path_set_precision", F_PathSetPrecision, 2},
    {"path_add", F_PathAdd, 0},
    {"path_duplicate", F_PathDuplicate, 1},
    {"path_assign", F_PathAssign, 2},
    {"path_append", F_PathAppend, 2},
    {"path_delete", F_PathDelete, 1},
    {"path_add_point", F_PathAddPoint, 4},
    {"path_insert_point", F_PathInsertPoint, 5},
    {"path_change_point", F_PathChangePoint, 5},
    {"path_delete_point", F_PathDeletePoint, 2},
    {"path_clear_points", F_PathClearPoints, 1},
    {"path_reverse", F_PathReverse, 1},
    {"path_mirror", F_PathMirror, 1},
    {"path_flip", F_PathFlip, 1},
    {"path_rotate", F_PathRotate, 2},
    {"path_rescale", F_PathRescale, 3},
    {"path_shift", F_PathShift, 3},
    {"timeline_name", F_TimeLineGetName, 1},
    {"timeline_exists", F_TimeLineExists, 1},
    {"timeline_get_name", F_TimeLineGetName, 1},
    {"timeline_add", F_TimeLineAdd, 0},
    {"timeline_delete", F_TimeLineDelete, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2},
    {"timeline_clear", F_TimeLineClear, 1},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3},
    {"timeline_size", F_TimeLineSize, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1},
    {"object_name", F_ObjectGetName, 1},
    {"object_exists", F_ObjectExists, 1},
    {"object_get_name", F_ObjectGetName, 1},
    {"object_get_sprite", F_ObjectGetSprite, 1},
    {"object_get_solid", F_ObjectGetSolid, 1},
    {"object_get_visible", F_ObjectGetVisible, 1},
    {"object_get_depth", F_ObjectGetDepth, 1},
    {"object_get_persistent", F_ObjectGetPersistent, 1},
    {"object_get_mask", F_ObjectGetMask, 1},
    {"object_get_parent", F_ObjectGetParent, 1},
    {"object_get_physics", F_ObjectGetPhysics, 1},
    {"object_is_ancestor", F_ObjectIsAncestor, 2},
    {"object_set_sprite", F_ObjectSetSprite, 2},
    {"object_set_solid", F_ObjectSetSolid, 2},
    {"object_set_visible", F_ObjectSetVisible, 2},
    {"object_set_depth", F_ObjectSetDepth, 2},
    {"object_set_persistent", F_ObjectSetPersistent, 2},
    {"object_set_mask", F_ObjectSetMask, 2},
    {"object_set_parent", F_ObjectSetParent, 2},
    {"object_add", F_ObjectAdd, 0},
    {"object_delete", F_ObjectDelete, 1},
    {"object_event_clear", F_ObjectEventClear, 3},
    {"object_event_add", F_ObjectEventAdd, 4},
    {"room_name", F_RoomGetName, 1},
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_set_width", F_RoomSetWidth, 2},
    {"room_set_height", F_RoomSetHeight, 2},
    {"room_set_caption", F_RoomSetCaption, 2},
    {"room_set_persistent", F_RoomSetPersistent, 2},
    {"room_set_code", F_RoomSetCode, 2},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3},
    {"room_set_background", F_RoomSetBackground, 12},
    {"room_set_view", F_RoomSetView, 16},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_tile_add", F_RoomTileAdd, 9},
    {"room_tile_add_ext", F_RoomTileAddExt, 12},
    {"room_tile_clear", F_RoomTileClear, 1},
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
};

}  // namespace

void InitResourceFunctions() {
  for (const Entry& e : kResourceFunctions) Function_Add(e.name, e.routine, e.argCount);
  // Resource names read as constants (asset_get_index and compiled names);
  // scripts register their own lookup.
  Constant_SetResourceLookup(CONSTANT_RES_OBJECT, Object_FindByName);
  Constant_SetResourceLookup(CONSTANT_RES_SPRITE, Sprite_Find);
  Constant_SetResourceLookup(CONSTANT_RES_SOUND, Sound_Find);
  Constant_SetResourceLookup(CONSTANT_RES_AUDIO, Audio_Find);
  Constant_SetResourceLookup(CONSTANT_RES_BACKGROUND, Background_Find);
  Constant_SetResourceLookup(CONSTANT_RES_PATH, Path_Find);
  Constant_SetResourceLookup(CONSTANT_RES_FONT, Font_Find);
  Constant_SetResourceLookup(CONSTANT_RES_TIMELINE, TimeLine_Find);
  Constant_SetResourceLookup(CONSTANT_RES_ROOM, Room_Find);
}
