/*
 * Draws physics for inspection and particles as sprites, converting world metres to pixels on the
 * way. A world's debug pass goes through the Box2D table to the module, which calls back through
 * the renderer's target into its drawing methods. Particles take another route: a sprite frame is
 * reduced to one quad, which is then written for each matching particle into batched triangle
 * lists. Single bodies can also outline their own fixtures and joints, in whatever drawing colour
 * is current.
 */
#include "Files/Physics/Physics_Draw.h"

#include <cmath>

#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_TextureSlot.h"
#include "Files/Graphics_API/Graphics_Batch.h"
#include "Files/Physics/Physics_Object.h"
#include "Files/Physics/Physics_World.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Host/Host_RenderDevice.h"

namespace {
// Channels are converted as the debug pass always has: 1.0 becomes 256, of
// which only the low byte is kept.
int32_t Channel(float c) {
  float v = c * 256.0f;
  // Converting a float outside the int32_t range is undefined, so such values give 0, and so does
  // NaN, which fails both comparisons. For example 0.5 gives 128, while 1.0 gives 256 and wraps to
  // 0.
  return v > -2147483648.0f && v < 2147483648.0f ? int32_t(v) & 0xFF : 0;
}

// The scale is metres per pixel, so its inverse multiplies metres: a scale of 0.1 gives 10 pixels
// per metre. Without a world, coordinates pass unchanged.
float PixelsPerMetre(const CPhysicsWorld* w) { return w != nullptr ? 1.0f / w->scale : 1.0f; }

// The quads a single batch request holds: the device buffers stay bounded
// however many particles there are.
constexpr int32_t kParticlesPerBatch = 65536 / 6;
}  // namespace

// Translates bit by bit, because the engine's flag values and Box2D's are defined independently;
// bits not listed here are dropped.
uint32_t Physics_DebugFlags(int32_t f) {
  uint32_t out = 0;
  if (f & PHY_DEBUG_RENDER_SHAPES) out |= b2Draw::e_shapeBit;
  if (f & PHY_DEBUG_RENDER_JOINTS) out |= b2Draw::e_jointBit;
  if (f & PHY_DEBUG_RENDER_COMS) out |= b2Draw::e_centerOfMassBit;
  if (f & PHY_DEBUG_RENDER_AABB) out |= b2Draw::e_aabbBit;
  if (f & PHY_DEBUG_RENDER_COLLISION_PAIRS) out |= b2Draw::e_pairBit;
  return out;
}

uint32_t Physics_DebugColour(const b2Color& c) { return GR_MakeColour(Channel(c.r), Channel(c.g), Channel(c.b)); }

// --- The debug renderer

CPhysicsDebugRender::CPhysicsDebugRender(CPhysicsWorld* world) : m_world(world) {
  // The lambdas below capture nothing, which lets them convert to the plain function pointers of
  // the target; the renderer reaches them as this context. The pointer is fixed here, so a
  // renderer copied or moved elsewhere would still call back into the old object.
  target.context = this;
  target.polygon = [](void* r, const b2Vec2* v, int32 n, const b2Color& c, bool solid) {
    if (solid)
      static_cast<CPhysicsDebugRender*>(r)->DrawSolidPolygon(v, n, c);
    else
      static_cast<CPhysicsDebugRender*>(r)->DrawPolygon(v, n, c);
  };
  target.circle = [](void* r, const b2Vec2& p, float radius, const b2Vec2* axis, const b2Color& c) {
    if (axis != nullptr)
      static_cast<CPhysicsDebugRender*>(r)->DrawSolidCircle(p, radius, *axis, c);
    else
      static_cast<CPhysicsDebugRender*>(r)->DrawCircle(p, radius, c);
  };
  target.segment = [](void* r, const b2Vec2& p1, const b2Vec2& p2, const b2Color& c) {
    static_cast<CPhysicsDebugRender*>(r)->DrawSegment(p1, p2, c);
  };
  target.transform = [](void* r, const b2Transform& xf) { static_cast<CPhysicsDebugRender*>(r)->DrawTransform(xf); };
  target.point = [](void* r, const b2Vec2& p, float size, const b2Color& c) {
    static_cast<CPhysicsDebugRender*>(r)->DrawPoint(p, size, c);
  };
}

float CPhysicsDebugRender::K() const { return PixelsPerMetre(m_world); }

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  GR_SetColour(Physics_DebugColour(colour));
  if (v == nullptr || count <= 0) return;
  float k = K();
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = v[i];
    // The last vertex joins back to the first: 4 vertices give the edges 0-1, 1-2, 2-3 and 3-0.
    const b2Vec2& b = v[i + 1 < count ? i + 1 : 0];
    GR_DrawLine(a.x * k, a.y * k, b.x * k, b.y * k);
  }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  GR_SetColour(Physics_DebugColour(colour));
  if (v == nullptr || count < 3) return;
  float k = K();
  // A fan around vertex 0, which fills convex outlines such as Box2D's polygons: 5 vertices give
  // the triangles 0-1-2, 0-2-3 and 0-3-4.
  for (int32 i = 0; i + 2 < count; ++i)
    GR_DrawTriangle(v[0].x * k, v[0].y * k, v[i + 1].x * k, v[i + 1].y * k, v[i + 2].x * k, v[i + 2].y * k, false);
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& c, float r, const b2Color& colour) {
  GR_SetColour(Physics_DebugColour(colour));
  float k = K();
  // The ellipse is given by the corners of its bounding box, and the last argument asks for an
  // outline; DrawSolidCircle passes false to fill it.
  GR_DrawEllipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
}

// The axis is ignored, so a filled circle does not show the body's rotation.
void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& c, float r, const b2Vec2&, const b2Color& colour) {
  GR_SetColour(Physics_DebugColour(colour));
  float k = K();
  GR_DrawEllipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  GR_SetColour(Physics_DebugColour(colour));
  float k = K();
  GR_DrawLine(p1.x * k, p1.y * k, p2.x * k, p2.y * k);
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
  float k = K();
  b2Vec2 p = xf.p;
  // The rotation holds its cosine and sine, so (c, s) is the body's x axis and (-s, c) its y axis.
  // Each is drawn 0.4 metres long, x in red and y in blue, and so grows with the pixels per metre.
  b2Vec2 x = p + 0.4f * b2Vec2(xf.q.c, xf.q.s);
  b2Vec2 y = p + 0.4f * b2Vec2(-xf.q.s, xf.q.c);
  GR_SetColour(GR_MakeColour(255, 0, 0));
  GR_DrawLine(p.x * k, p.y * k, x.x * k, x.y * k);
  GR_SetColour(GR_MakeColour(0, 0, 255));
  GR_DrawLine(p.x * k, p.y * k, y.x * k, y.y * k);
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& colour) {
  // Box2D marks joint anchors with points; a pixel at the anchor is enough.
  GR_SetColour(Physics_DebugColour(colour));
  float k = K();
  GR_DrawPoint(p.x * k, p.y * k);
}

void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float r, const SParticleColour* colours,
                                        int32_t count) {
  if (centres == nullptr) return;
  float k = K();
  for (int32_t i = 0; i < count; ++i) {
    // Without a colour buffer the particles are drawn in the current colour; the radius is shared
    // by all of them.
    if (colours != nullptr) GR_SetColour(GR_MakeColour(colours[i].r, colours[i].g, colours[i].b));
    const b2Vec2& c = centres[i];
    GR_DrawEllipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
  }
}

// --- The world

void CPhysicsWorld::DrawDebug(int32_t flags) {
  // The callbacks run inside this call, so the renderer has to live only until it returns. Box2D
  // needs no null test here, since a world exists only once the module is open.
  Box2D->World_DrawDebug(world, Physics_DebugFlags(flags), &debugRender->target);
}

namespace {
// One frame's geometry, the same for every particle of a draw call: the offsets already include
// the scale and origin, and the texture coordinates are final.
struct SParticleQuad {
  STexture* texture;
  float left, top, right, bottom;  // corner offsets from the particle
  float u0, v0, u1, v1;
};

// The sprite frame's page entry with its crop mended and the quad it gives,
// or false when there is nothing valid to draw.
bool ParticleQuad(int32_t sprite, int32_t image, float xs, float ys, SParticleQuad* q) {
  CSprite* s = Sprite_Get(sprite);
  if (s == nullptr || s->kind != SPRITE_KIND_BITMAP || s->frameCount <= 0 || s->pageEntries == nullptr) return false;
  if (image < 0 || image >= s->frameCount) return false;
  TPAGE_ENTRY* e = s->pageEntries[image];
  if (e == nullptr) return false;
  int32_t page = e->Get(TPAGE_ENTRY::PAGE);
  if (!GR_Texture_Exists(page)) return false;
  const STextureSlot* slot = GR_Texture_GetSlot(page);
  if (slot == nullptr || slot->texture == nullptr) return false;
  // This writes to the sprite's own page entry, not to a copy, so the mended crop lasts beyond
  // this call. A zero size would collapse the quad to nothing.
  if (e->Get(TPAGE_ENTRY::CROPW) == 0) e->Set(TPAGE_ENTRY::CROPW, 1);
  if (e->Get(TPAGE_ENTRY::CROPH) == 0) e->Set(TPAGE_ENTRY::CROPH, 1);
  q->texture = slot->texture;
  // With an offset of 3, an origin of 16, a crop width of 10 and a scale of 2, left is -26 and
  // right is -6. A negative scale puts right before left, which mirrors the image.
  q->left = float(e->Get(TPAGE_ENTRY::XOFFSET) - s->xOrigin) * xs;
  q->top = float(e->Get(TPAGE_ENTRY::YOFFSET) - s->yOrigin) * ys;
  q->right = q->left + float(e->Get(TPAGE_ENTRY::CROPW)) * xs;
  q->bottom = q->top + float(e->Get(TPAGE_ENTRY::CROPH)) * ys;
  float x = e->Get(TPAGE_ENTRY::X), y = e->Get(TPAGE_ENTRY::Y);
  q->u0 = x * slot->texelWidth;
  q->v0 = y * slot->texelHeight;
  // With X at 64, W at 32 and a texelWidth of 1/256, u runs from 0.25 to 0.375.
  q->u1 = (x + float(e->Get(TPAGE_ENTRY::W))) * slot->texelWidth;
  q->v1 = (y + float(e->Get(TPAGE_ENTRY::H))) * slot->texelHeight;
  return true;
}

// A particle with no flags passes whatever typeflags holds; otherwise one shared bit is enough.
// Category 0 accepts every particle, and both tests must pass.
bool Matches(uint32_t flags, int32_t userData, uint32_t typeflags, int32_t category) {
  return (flags == 0 || (flags & typeflags) != 0) && (category == 0 || userData == category);
}

// Six vertices per matching particle; `colourOf` gives a particle's vertex
// colour and `place` turns a corner offset into a screen point.
template <typename ColourOf, typename Place>
void EmitParticles(CParticleSystem* ps, float k, uint32_t typeflags, int32_t category, const SParticleQuad& q,
                   ColourOf colourOf, Place place) {
  int32_t n = ps->GetParticleCount();
  const uint32_t* flags = ps->GetFlagsBuffer();
  const int32_t* user = ps->GetUserDataBuffer();
  const b2Vec2* pos = ps->GetPositionBuffer();
  // Counted beforehand because each batch must request its exact number of vertices before writing
  // any.
  int32_t matching = 0;
  for (int32_t i = 0; i < n; ++i)
    if (Matches(flags[i], user[i], typeflags, category)) ++matching;
  if (matching == 0) return;
  // The corners run top left, top right, bottom right, then bottom right, bottom left, top left:
  // two triangles sharing a diagonal. The four arrays must keep the same order.
  const float cx[6] = {q.left, q.right, q.right, q.right, q.left, q.left};
  const float cy[6] = {q.top, q.top, q.bottom, q.bottom, q.bottom, q.top};
  const float cu[6] = {q.u0, q.u1, q.u1, q.u1, q.u0, q.u0};
  const float cv[6] = {q.v0, q.v0, q.v1, q.v1, q.v1, q.v0};
  int32_t i = 0;
  while (matching > 0) {
    // A full batch holds 10922 quads, or 65532 vertices, so 25000 matches go out as 10922, 10922
    // and 3156.
    int32_t batch = matching < kParticlesPerBatch ? matching : kParticlesPerBatch;
    auto* v = static_cast<SVertexTextured*>(
        GR_D3D_BeginPrimitive(HPT_TRIANGLELIST, q.texture, GR_FVF_TEXTURED, uint32_t(batch) * 6));
    // When no vertex space is given, the remaining particles are skipped; batches begun earlier
    // are kept.
    if (v == nullptr) return;
    // The index i carries on from batch to batch, and done grows only on a match. There is no test
    // of i against n: the loop ends because the first pass counted with the same filter over the
    // same buffers, so neither may change in between.
    for (int32_t done = 0; done < batch; ++i) {
      if (!Matches(flags[i], user[i], typeflags, category)) continue;
      float px = pos[i].x * k, py = pos[i].y * k;
      uint32_t colour = colourOf(i);
      for (int32_t c = 0; c < 6; ++c, ++v) {
        place(px, py, cx[c], cy[c], &v->x, &v->y);
        v->z = g_GR_Depth;
        v->colour = colour;
        v->u = cu[c];
        v->v = cv[c];
      }
      ++done;
    }
    matching -= batch;
  }
}
}  // namespace

void CPhysicsWorld::DrawParticles(uint32_t typeflags, int32_t category, int32_t sprite, int32_t image) {
  SParticleQuad q;
  if (!ParticleQuad(sprite, image, 1.0f, 1.0f, &q)) return;
  const SParticleColour* colours = particles->GetColourBuffer();
  EmitParticles(
      particles, PixelsPerMetre(this), typeflags, category, q,
      [&](int32_t i) {
        const SParticleColour& c = colours[i];
        // Packed as alpha, red, green, blue from the top byte down. Widening before the shift
        // keeps an alpha of 128 or more out of a signed int's sign bit.
        return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
      },
      [](float px, float py, float dx, float dy, float* x, float* y) {
        *x = px + dx;
        *y = py + dy;
      });
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeflags, int32_t category, int32_t sprite, int32_t image,
                                     float xscale, float yscale, float angle, uint32_t colour, double alpha) {
  SParticleQuad q;
  if (!ParticleQuad(sprite, image, xscale, yscale, &q)) return;
  double a = alpha * 255.0;
  // Clamps to 0..255 and truncates, so 0.5 becomes 127; NaN fails both tests and becomes 0.
  int32_t ab = a >= 255.0 ? 255 : a > 0.0 ? int32_t(a) : 0;
  uint32_t vertexColour = Colour_BGRToARGB(colour, uint32_t(ab));
  // Angles are in radians; one within 0.001 of zero counts as unrotated and takes the plain
  // addition below.
  bool turn = !(std::fabs(angle) < 0.001f);
  float c = std::cos(angle), s = std::sin(angle);
  EmitParticles(
      particles, PixelsPerMetre(this), typeflags, category, q, [&](int32_t) { return vertexColour; },
      [&](float px, float py, float dx, float dy, float* x, float* y) {
        // Screen y grows downwards, so these signs turn a positive angle counter-clockwise as
        // seen: at a quarter turn the offset (10, 0) becomes (0, -10). The scale is already in the
        // offsets, so it applies before the rotation.
        if (!turn) {
          *x = px + dx;
          *y = py + dy;
        } else {
          *x = px + dx * c + dy * s;
          *y = py - dx * s + dy * c;
        }
      });
}

// --- A body's own outlines

void CPhysicsObject::DebugDraw(float k) {
  // Here k is pixels per metre, supplied by the caller, and no colour is set on this route.
  if (body == nullptr) return;
  DrawFixtures(k);
  DrawJoints(k);
}

void CPhysicsObject::DrawFixtures(float k) {
  if (body == nullptr) return;
  b2Vec2 p = body->GetPosition();
  float a = body->GetAngle();
  float c = std::cos(a), s = std::sin(a);
  // A body may carry several fixtures; shapes other than circles and polygons draw nothing.
  for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    const b2Shape* shape = f->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      float r = shape->m_radius;
      GR_DrawEllipse((p.x - r) * k, (p.y - r) * k, (p.x + r) * k, (p.y + r) * k, true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const b2PolygonShape* poly = static_cast<const b2PolygonShape*>(shape);
      int32 n = poly->m_count;
      for (int32 i = 0; i < n; ++i) {
        const b2Vec2& v0 = poly->m_vertices[i];
        const b2Vec2& v1 = poly->m_vertices[(i + 1) % n];
        // Vertices are local to the body, so they are rotated first and then moved: (2, 0) on a
        // body at (5, 5) turned a quarter lands on (5, 7). Scaling to pixels comes last.
        float x0 = v0.x * c - v0.y * s + p.x, y0 = v0.x * s + v0.y * c + p.y;
        float x1 = v1.x * c - v1.y * s + p.x, y1 = v1.x * s + v1.y * c + p.y;
        GR_DrawLine(x0 * k, y0 * k, x1 * k, y1 * k);
      }
    }
  }
}

void CPhysicsObject::DrawJoints(float k) {
  if (body == nullptr) return;
  // Box2D lists a joint with both bodies it connects, so drawing both bodies draws the joint
  // twice.
  for (b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next) {
    b2Joint* j = e->joint;
    switch (j->GetType()) {
      case e_revoluteJoint: {
        float ax = j->GetAnchorA().x * k, ay = j->GetAnchorA().y * k;
        // The anchor is already in pixels when the 2 is applied, so the cross stays 4 pixels wide
        // at any scale.
        GR_DrawLine(ax - 2, ay - 2, ax + 2, ay + 2);
        GR_DrawLine(ax - 2, ay + 2, ax + 2, ay - 2);
        break;
      }
      case e_prismaticJoint: {
        // This line ends at the body being drawn, so the joint's two bodies may each give a
        // different line.
        b2Vec2 a = j->GetAnchorA(), p = body->GetPosition();
        GR_DrawLine(a.x * k, a.y * k, p.x * k, p.y * k);
        break;
      }
      case e_distanceJoint: {
        b2Vec2 a = j->GetAnchorA(), b = j->GetAnchorB();
        GR_DrawLine(a.x * k, a.y * k, b.x * k, b.y * k);
        break;
      }
      case e_pulleyJoint: {
        b2PulleyJoint* pj = static_cast<b2PulleyJoint*>(j);
        b2Vec2 ga = Box2D->PulleyJoint_GetGroundAnchorA(pj), gb = Box2D->PulleyJoint_GetGroundAnchorB(pj);
        // Picks this body's side of the pulley: its own anchor and the ground anchor above it in
        // the joint's pairing. The other rope appears when the other body is drawn, while the line
        // between the ground anchors is drawn for either.
        b2Vec2 from = j->GetBodyA() == body ? j->GetAnchorA() : j->GetAnchorB();
        b2Vec2 to = j->GetBodyA() == body ? ga : gb;
        GR_DrawLine(from.x * k, from.y * k, to.x * k, to.y * k);
        GR_DrawLine(ga.x * k, ga.y * k, gb.x * k, gb.y * k);
        break;
      }
      default:
        break;
    }
  }
}
