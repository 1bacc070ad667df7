// An object whose physics settings give it a w x h box body (density 0: static).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/EndToEnd.h"

namespace EndToEnd {

inline int32_t AddBoxBody(SGame& g, const std::string& name, float density, int32_t w, int32_t h,
                          std::vector<AssetWriter::SObjectEvent> events) {
  int32_t o = g.AddObject(name, std::move(events), 0);
  AssetWriter::SObjectEntry& e = g.objects[size_t(o)];
  e.physics = true;
  e.shape = 1;
  e.density = density;
  e.restitution = 0;
  e.points = {{0.0f, 0.0f}, {float(w), 0.0f}, {float(w), float(h)}, {0.0f, float(h)}};
  return o;
}

}  // namespace EndToEnd
