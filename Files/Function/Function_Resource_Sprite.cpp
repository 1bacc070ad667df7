/*
 * Gives scripts the functions that query, change, create, save and delete sprites. Handlers
 * typically resolve an index through SpriteArg, refuse the sprite kinds they can't work on, then
 * call the CSprite method or Sprite_ function that does the job. Images taken from the screen or a
 * surface arrive as a TBitmap, which CreateFromBitmap or AddFrame uses and then deletes. After a
 * change to a sprite's origin, box, masks or frames, the handlers here call
 * Sprite_MarkInstancesDirty so that the instances using it are brought up to date.
 */
#include "Files/Function/Function_Resource_Internal.h"

#include "Files/Code/Code_Builtin.h"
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
#include "Files/Base/Console.h"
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

using namespace ResourceBuiltin;

namespace {

// --- Sprites

CSprite* SpriteArg(int32_t argc, const ScriptValue* a, int i = 0) {
  // Checks that the index exists before fetching, so callers have a single null test for a missing
  // sprite. i picks the argument, for functions that take two sprites.
  int32_t n = Argument_GetRoundIfGiven(argc, a, i);
  return Sprite_Exists(n) ? Sprite_Get(n) : nullptr;
}
// True for every kind other than bitmap, so skeleton sprites count as well as vector ones,
// although the reports guarded by this test speak of vector sprites.
bool IsSpecial(const CSprite* s) { return s->kind != SPRITE_KIND_BITMAP; }

BUILTIN(F_SpriteExists) { Result_SetReal(result, Sprite_Exists(Argument_GetRoundIfGiven(argc, args, 0)) ? 1 : 0); }
BUILTIN(F_SpriteGetName) { Result_SetString(result, Sprite_GetName(Argument_GetRoundIfGiven(argc, args, 0))); }

// Shared body of the numeric getters: fn runs only on an existing sprite, and a missing one gives
// -1. The cast to double lets fn return an int or any other number type.
template <typename Fn>
void SpriteQuery(ScriptValue* result, int32_t argc, const ScriptValue* args, Fn fn) {
  CSprite* s = SpriteArg(argc, args);
  Result_SetReal(result, s != nullptr ? double(fn(s)) : -1.0);
}
// Each use defines one builtin whose lambda evaluates expr with s as the sprite. The lambda
// captures nothing, so expr can read s and globals but not argc or args. The macro is undefined
// after the list to keep it local to these getters.
#define SPRITE_QUERY(name, expr) \
  BUILTIN(name) {                \
    SpriteQuery(result, argc, args, [](CSprite* s) { return expr; }); \
  }
// A skeleton sprite answers with the constant SPRITE_SKELETON_FRAMES, and its frameCount is not
// consulted.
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
  // Arguments: 0 is the sprite, 1 a flag, 2 the box mode handed to CreateCollisionMasks, 3 to 6
  // the box, 7 and 8 the last two values for that call. Both refusals come before anything on the
  // sprite is changed.
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) {
    Error_Report("sprite_collision_mask: sprite does not exist", false);
    return;
  }
  if (IsSpecial(s)) {
    Error_Report("sprite_collision_mask: not supported for vector sprites", false);
    return;
  }
  // Set before the masks are made, so the sprite is already marked precise when
  // CreateCollisionMasks runs.
  s->precise = true;
  SCollisionBox box = {Argument_GetRoundIfGiven(argc, args, 3), Argument_GetRoundIfGiven(argc, args, 4),
                       Argument_GetRoundIfGiven(argc, args, 5), Argument_GetRoundIfGiven(argc, args, 6)};
  s->CreateCollisionMasks(FlagAbove(argc, args, 1), Argument_GetRoundIfGiven(argc, args, 2), box,
                          Argument_GetRoundIfGiven(argc, args, 7), uint32_t(Argument_GetRoundIfGiven(argc, args, 8)));
  // The new box reaches the instances showing the sprite, as every other box change does.
  Sprite_MarkInstancesDirty(s->index);
}

BUILTIN(F_SpriteSetOffset) {
  // A missing sprite is ignored without a report here and in the other sprite_set_ handlers below,
  // unlike sprite_collision_mask, which reports it.
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) return;
  s->SetOrigin(Argument_GetRoundIfGiven(argc, args, 1), Argument_GetRoundIfGiven(argc, args, 2));
  Sprite_MarkInstancesDirty(s->index);
}
BUILTIN(F_SpriteSetBBoxMode) {
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) return;
  s->SetBoundingBoxMode(Argument_GetRoundIfGiven(argc, args, 1));
  Sprite_MarkInstancesDirty(s->index);
}
BUILTIN(F_SpriteSetBBox) {
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) return;
  s->SetBoundingBox(Argument_GetRoundIfGiven(argc, args, 1), Argument_GetRoundIfGiven(argc, args, 2),
                    Argument_GetRoundIfGiven(argc, args, 3), Argument_GetRoundIfGiven(argc, args, 4));
  Sprite_MarkInstancesDirty(s->index);
}
BUILTIN(F_SpriteSetPrecise) {
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) return;
  bool flag = FlagAtLeast(argc, args, 1);
  // Only switching precise on is refused, and only for a non-bitmap sprite without masks.
  // Switching it off goes through for every kind, and so does switching it on once hasMasks is
  // set.
  if (flag && IsSpecial(s) && !s->hasMasks) {
    Error_Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
                 false);
    return;
  }
  s->SetPrecise(flag);
  Sprite_MarkInstancesDirty(s->index);
}
BUILTIN(F_SpriteSetAlphaFromSprite) {
  // Both sprites are resolved before either is used, and one missing sprite is enough to leave
  // without a report. The kind checks then run on the sprite to change first, so if both are
  // special only that one is named.
  CSprite* s = SpriteArg(argc, args, 0);
  CSprite* from = SpriteArg(argc, args, 1);
  if (s == nullptr || from == nullptr) return;
  if (IsSpecial(s)) {
    Error_Report(
        "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite", false);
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
  const char* name = Str(argc, args, 0);
  int32_t index;
  // The six-argument form lacks two of the flags: the third and sixth parameters of Sprite_Add are
  // fixed to false, and the origin is read from arguments 4 and 5. The longer form supplies both
  // flags, which moves the origin to arguments 6 and 7.
  if (argc == 6) {
    index = Sprite_Add(name, Argument_GetRoundIfGiven(argc, args, 1), false, FlagAtLeast(argc, args, 2),
                       FlagAbove(argc, args, 3), false, Argument_GetRoundIfGiven(argc, args, 4),
                       Argument_GetRoundIfGiven(argc, args, 5));
  } else {
    index = Sprite_Add(name, Argument_GetRoundIfGiven(argc, args, 1), FlagAbove(argc, args, 2),
                       FlagAbove(argc, args, 3), FlagAbove(argc, args, 4), FlagAbove(argc, args, 5),
                       Argument_GetRoundIfGiven(argc, args, 6), Argument_GetRoundIfGiven(argc, args, 7));
  }
  Result_SetReal(result, index);
}

// Makes an empty sprite (its index is the result either way) and fills it
// from the bitmap when there is one.
void CreateFromBitmap(ScriptValue* result, TBitmap* bitmap, bool removeBackground, bool smooth, bool preload,
                      int32_t xo, int32_t yo) {
  // Takes ownership of bitmap and deletes it at the end, so a caller must not use it afterwards.
  // The result is set before the null test, which is why a failed screen or surface read still
  // gives the script a valid index, to a sprite that has no image.
  int32_t index = Sprite_CreateEmpty();
  Result_SetReal(result, index);
  if (bitmap == nullptr) return;
  Sprite_Get(index)->CreateFromBitmap(bitmap, true, removeBackground, smooth, preload, xo, yo, !removeBackground);
  delete bitmap;
}
BUILTIN(F_SpriteCreateFromScreen) {
  // The rectangle is checked before any pixels are read or a sprite is made, so a refused call
  // creates nothing. The 0 says that the rectangle starts at the first argument.
  if (ScreenRectRefused(result, argc, args, 0, "sprite_create_from_screen")) return;
  bool rb = FlagAbove(argc, args, 4);
  TBitmap* b = GR_ReadScreenToBitmap(Argument_GetRoundIfGiven(argc, args, 0), Argument_GetRoundIfGiven(argc, args, 1),
                                     Argument_GetRoundIfGiven(argc, args, 2), Argument_GetRoundIfGiven(argc, args, 3));
  CreateFromBitmap(result, b, rb, FlagAbove(argc, args, 5), true, Argument_GetRoundIfGiven(argc, args, 6),
                   Argument_GetRoundIfGiven(argc, args, 7));
}
BUILTIN(F_SpriteCreateFromSurface) {
  // Argument 0 is the surface and 1 to 4 the rectangle. The index passed to the check is 3, the
  // third of those four numbers, and not the start of the rectangle as with the screen check.
  // sprite_add_from_surface passes 4, since its leading sprite argument moves everything up by
  // one.
  if (SurfaceRectRefused(result, argc, args, 3, "sprite_create_from_surface")) return;
  bool rb = FlagAbove(argc, args, 5);
  TBitmap* b = GR_Surface_CopyToBitmap(Argument_GetRoundIfGiven(argc, args, 0), Argument_GetRoundIfGiven(argc, args, 1),
                                       Argument_GetRoundIfGiven(argc, args, 2), Argument_GetRoundIfGiven(argc, args, 3),
                                       Argument_GetRoundIfGiven(argc, args, 4));
  CreateFromBitmap(result, b, rb, FlagAbove(argc, args, 6), false, Argument_GetRoundIfGiven(argc, args, 7),
                   Argument_GetRoundIfGiven(argc, args, 8));
}

void AddFrame(CSprite* s, TBitmap* bitmap, bool removeBackground, bool smooth, const char* who) {
  // Owns bitmap from here on: it is deleted whether or not the sprite accepts the frame. A null
  // bitmap adds nothing and is not reported.
  if (bitmap == nullptr) return;
  if (!s->AddFrameFromBitmap(bitmap, removeBackground, smooth, !removeBackground)) {
    char text[160];
    snprintf(text, sizeof text, "%s: the sprite must be duplicated before frames are added to it", who);
    Error_Report(text, false);
  } else {
    // Only an accepted frame changes the sprite, so only then are its instances marked.
    Sprite_MarkInstancesDirty(s->index);
  }
  delete bitmap;
}
// The sprite frames are added to; null after the report (missing, or a vector sprite).
CSprite* SpriteToAddTo(int32_t argc, const ScriptValue* args, const char* who) {
  // who is the script function's name, used as a prefix in the vector report. The caller just has
  // to stop on null.
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) {
    Error_Report("Trying to add to non-existing sprite.", false);
    return nullptr;
  }
  if (IsSpecial(s)) {
    char text[160];
    snprintf(text, sizeof text, "%s: not supported with vector sprites", who);
    Error_Report(text, false);
    return nullptr;
  }
  return s;
}
BUILTIN(F_SpriteAddFromScreen) {
  CSprite* s = SpriteToAddTo(argc, args, "sprite_add_from_screen");
  // The sprite is tested first, so the || skips the rectangle check when it has already been
  // refused and a bad call doesn't go on to a second check.
  if (s == nullptr || ScreenRectRefused(result, argc, args, 1, "sprite_add_from_screen")) return;
  TBitmap* b = GR_ReadScreenToBitmap(Argument_GetRoundIfGiven(argc, args, 1), Argument_GetRoundIfGiven(argc, args, 2),
                                     Argument_GetRoundIfGiven(argc, args, 3), Argument_GetRoundIfGiven(argc, args, 4));
  AddFrame(s, b, FlagAbove(argc, args, 5), FlagAbove(argc, args, 6), "sprite_add_from_screen");
}
BUILTIN(F_SpriteAddFromSurface) {
  CSprite* s = SpriteToAddTo(argc, args, "sprite_add_from_surface");
  if (s == nullptr || SurfaceRectRefused(result, argc, args, 4, "sprite_add_from_surface")) return;
  TBitmap* b = GR_Surface_CopyToBitmap(Argument_GetRoundIfGiven(argc, args, 1), Argument_GetRoundIfGiven(argc, args, 2),
                                       Argument_GetRoundIfGiven(argc, args, 3), Argument_GetRoundIfGiven(argc, args, 4),
                                       Argument_GetRoundIfGiven(argc, args, 5));
  AddFrame(s, b, FlagAbove(argc, args, 6), FlagAbove(argc, args, 7), "sprite_add_from_surface");
}

BUILTIN(F_SpriteReplace) {
  // The result starts at 0, so each early return below already reports failure to the script.
  Result_SetReal(result, 0);
  int32_t n = Argument_GetRoundIfGiven(argc, args, 0);
  if (!Sprite_Exists(n)) {
    Error_Report("Trying to replace non-existing sprite.", false);
    return;
  }
  // Must come before the loop, which reads args[0] to args[6] directly.
  if (argc != 7) {
    Error_Report("sprite_replace: illegal argument count", false);
    return;
  }
  for (int i = 0; i < 7; ++i) {
    // Argument 1, the file name, has to be a string and the other six must not be. For i = 1 with
    // a string, true != true is false and the check passes; for i = 3 with a string, false != true
    // refuses the call.
    if ((i == 1) != (args[i].Kind() == VALUE_STRING)) {
      Error_Report("sprite_replace: illegal argument type", false);
      return;
    }
  }
  bool rb = FlagAtLeast(argc, args, 3);
  // The script controls two flags, from arguments 3 and 4; the other two are fixed to true.
  // Arguments 5 and 6 end the call, as the origin does in sprite_add.
  Result_SetReal(result, Sprite_Replace(n, Str(argc, args, 1), Argument_GetRoundIfGiven(argc, args, 2), true, rb,
                                        FlagAbove(argc, args, 4), true, Argument_GetRoundIfGiven(argc, args, 5),
                                        Argument_GetRoundIfGiven(argc, args, 6))
                             ? 1
                             : 0);
}

BUILTIN(F_SpriteDelete) {
  // Hands the existence test, the report text and the delete function to the shared OnExisting
  // helper, so the steps of the check are not repeated here.
  OnExisting(result, Argument_GetRoundIfGiven(argc, args, 0), Sprite_Exists, "Trying to delete non-existing sprite.",
             Sprite_Delete);
}
BUILTIN(F_SpriteDuplicate) {
  Result_SetReal(result, 0);
  CSprite* s = SpriteArg(argc, args);
  if (s == nullptr) {
    Error_Report("Trying to duplicate non-existing sprite.", false);
    return;
  }
  // Vector and skeleton sprites are tested apart, not through IsSpecial, so that each gets its own
  // message. A refused call leaves the result at 0.
  if (s->kind == SPRITE_KIND_VECTOR) {
    Error_Report("sprite_duplicate: not supported for vector sprites", false);
    return;
  }
  if (s->kind == SPRITE_KIND_SKELETON) {
    Error_Report("sprite_duplicate: not supported for skeleton based sprites", false);
    return;
  }
  Result_SetReal(result, Sprite_Duplicate(s->index));
}

// The checks sprite_assign and sprite_merge share, in their order; false after a report.
bool CheckPair(const CSprite* dst, const CSprite* src, const char* noDst, const char* noSrc, const char* op) {
  char text[160];
  // The comma operator makes the report and then yields false, so it fits in one return. Both null
  // tests must stay ahead of the bad array, which reads kind through both pointers.
  if (dst == nullptr) return Error_Report(noDst, false), false;
  if (src == nullptr) return Error_Report(noSrc, false), false;
  const char* kinds[] = {"vector sprites - destination sprite is a vector sprite",
                         "vector sprites - source sprite is a vector sprite",
                         "skeleton based sprites - destination sprite is a skeleton sprite",
                         "skeleton based sprites - source sprite is a skeleton sprite"};
  // bad[i] goes with kinds[i], so the two arrays must keep the same order. The first match wins:
  // with two vector sprites only the destination is named, and a vector source is reported before
  // a skeleton destination.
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
  Result_SetReal(result, 0);
  CSprite* dst = SpriteArg(argc, args, 0);
  CSprite* src = SpriteArg(argc, args, 1);
  // CheckPair has already reported the reason when it gives false. Past it both pointers are
  // non-null and neither sprite is vector or skeleton.
  if (!CheckPair(dst, src, "Cannot assign to non-existing sprite", "Cannot assign from non-existing sprite",
                 "sprite_assign"))
    return;
  if (!Sprite_Assign(dst->index, src->index)) Error_Report("Error assigning a sprite.", false);
}
BUILTIN(F_SpriteMerge) {
  CSprite* dst = SpriteArg(argc, args, 0);
  CSprite* src = SpriteArg(argc, args, 1);
  if (!CheckPair(dst, src, "Trying to merge to non-existing sprite.", "Trying to merge from non-existing sprite.",
                 "sprite_merge"))
    return;
  dst->Merge(src);
  // The frames of dst have changed, so its instances are marked; src is only passed to Merge and
  // its instances are not.
  Sprite_MarkInstancesDirty(dst->index);
}

// The first checks of the sprite savers; the sprite, or null after a report.
CSprite* SaveTarget(int32_t argc, const ScriptValue* args, int nameAt, const char* vectorText) {
  // nameAt is the position of the file name: 2 for sprite_save, which has a frame number before
  // it, and 1 for sprite_save_strip. After a non-null return the caller can rely on a bitmap
  // sprite and a name that isn't empty.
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
  CSprite* s = SaveTarget(argc, args, 2, "sprite_save: not supported for vector sprites");
  if (s == nullptr) return;
  // The frame comes as a bitmap this function owns, hence the delete after saving. A frame without
  // data is noted on the console and not raised as a script error.
  TBitmap* b = s->GetFrameBitmap(Argument_GetRoundIfGiven(argc, args, 1));
  if (b == nullptr) {
    DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  SaveBitmap(b, Str(argc, args, 2));
  delete b;
}
BUILTIN(F_SpriteSaveStrip) {
  CSprite* s = SaveTarget(argc, args, 1, "sprite_save_strip: not supported for vector sprites");
  // A sprite without frames writes no file and gives no message.
  if (s == nullptr || s->frameCount <= 0) return;
  // Worked out in 64 bits, since width times frame count could overflow 32 bits before the limit
  // is tested. A width of 64 passes with 1000 frames (64000) and is refused with 1025 (65600). At
  // the full width of 65536 the second limit allows a height of up to 4096. Passing both also
  // makes the cast to int32_t below lossless.
  int64_t stripWidth = int64_t(s->width) * s->frameCount;
  if (stripWidth > 65536 || stripWidth * s->height > 0x10000000) {
    DebugConsole->Output("sprite_save_strip() failed - the strip is too large\n");
    return;
  }
  // One row of cells, each s->width wide. Frames smaller than the sprite leave the rest of their
  // cell in this fill colour.
  CBitmap32* canvas = CBitmap32::CreateFilled(int32_t(stripWidth), s->height, 0xFF000000u);
  for (int32_t f = 0; f < s->frameCount; ++f) {
    // bitmapCount can be lower than frameCount, so the index is tested before the array is read.
    // One missing frame abandons the whole strip, and the canvas has to be freed on that way out.
    const CBitmap32* frame = f < s->bitmapCount ? s->bitmaps[f] : nullptr;
    if (frame == nullptr || frame->pixels == nullptr) {
      DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
      delete canvas;
      return;
    }
    // Clipped to the smaller size, so a frame larger than the sprite can't run into the next cell
    // or past the last row.
    int32_t w = frame->width < s->width ? frame->width : s->width;
    int32_t h = frame->height < s->height ? frame->height : s->height;
    // Copies row by row because the two images differ in row length. With a sprite 32 wide and 4
    // frames the canvas is 128 wide, so row 3 of frame 2 starts at 3 * 128 + 2 * 32 = 448. Offsets
    // count pixels; only the memcpy size is in bytes, 4 to a pixel.
    for (int32_t y = 0; y < h; ++y)
      memcpy(canvas->pixels + int64_t(y) * canvas->width + int64_t(f) * s->width,
             frame->pixels + int64_t(y) * frame->width, size_t(w) * 4);
  }
  // The conversion may give null, in which case nothing is saved; deleting a null pointer does
  // nothing, so both deletes can run regardless.
  TBitmap* b = canvas->ToTBitmap();
  if (b != nullptr) SaveBitmap(b, Str(argc, args, 1));
  delete b;
  delete canvas;
}

}  // namespace

STARTUP_CODE void ResourceSprite_RegisterBuiltins() {
  // The last number of an entry is its argument count, which should match the indexes its handler
  // reads: sprite_collision_mask has 9 and reads 0 to 8. The cache size functions and
  // sprite_get_tpe all share F_ZeroResult, and two names go to Builtin_NotOnThisPlatform, so these
  // names stay known to scripts without a handler of their own here.
  static const SBuiltinEntry kEntries[] = {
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
    {"sprite_add_sprite", Builtin_NotOnThisPlatform, 1},
    {"sprite_replace_sprite", Builtin_NotOnThisPlatform, 2},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
  };
  Builtin_AddAll(kEntries);
}
