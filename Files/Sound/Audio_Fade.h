#pragma once

#include <cstdint>

#include "Files/Sound/Audio_Main.h"

// The gain fade that sounds and voices share: both carry gain, gainStep and
// fadeFrames, and follow one rule.

// Starts a fade to `gain` over `ms` (0: at once). True when the gain changed
// at once, so the sources that play it need the new value.
template <class T>
bool Audio_StartFade(T* target, float gain, int32_t ms) {
  if (ms != 0) {
    int32_t frames = Audio_FadeFrames(ms);
    target->gainStep = (gain - target->gain) / float(frames);
    target->fadeFrames = frames;
    return false;
  }
  if (gain == target->gain && target->fadeFrames <= 0) return false;
  target->gain = gain;
  target->fadeFrames = 0;
  return true;
}

// One frame of a running fade, the gain kept within 0..1.
template <class T>
void Audio_StepFade(T* target) {
  if (target->fadeFrames <= 0) return;
  target->gain += target->gainStep;
  if (target->gain < 0) target->gain = 0;
  if (target->gain > 1) target->gain = 1;
  target->fadeFrames--;
}
