// Test helpers for the wah processors: test signals, and reference models
// of the four wahs written straight from their sample recurrences (no
// stability guard, no amplitude correction), so exact agreement is checked
// against arithmetic of their own (zelta's own maths for the libm calls, the
// bits of glibc's on every platform). The processors run in the shared rig.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/maths.h"
#include "tests/unit/support/rig.h"

namespace wahtest {

// Plucks: noise bursts with an exponential decay every `period` samples.
inline Signal plucks(std::size_t length, float peak, std::size_t period, float decay = 0.9995f) {
  Signal s = noise(length, 1.0f, 777u);
  float envelope = 0.0f;
  for (std::size_t i = 0; i < length; ++i) {
    if (i % period == 0) envelope = peak;
    s[i] *= envelope;
    envelope *= decay;
  }
  return s;
}

inline Signal sine(std::size_t length, float hz, int rate, float amplitude = 0.5f) {
  Signal s(length);
  for (std::size_t i = 0; i < length; ++i)
    s[i] = amplitude * std::sin(6.283185307179586 * hz * static_cast<double>(i) / rate);
  return s;
}

inline bool allFinite(const Signal& s) {
  for (float v : s)
    if (!std::isfinite(v)) return false;
  return true;
}

inline float peak(const Signal& s, std::size_t from = 0) {
  float p = 0.0f;
  for (std::size_t i = from; i < s.size(); ++i) p = std::fmax(p, std::fabs(s[i]));
  return p;
}

// Index of the first sample that differs (NaN equal to NaN), or −1.
inline long firstDifference(const Signal& a, const Signal& b) {
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && !(std::isnan(a[i]) && std::isnan(b[i]))) return static_cast<long>(i);
  return -1;
}

inline int clamped(int rate) { return rate <= 1 ? 1 : (rate > 191999 ? 192000 : rate); }

// ---- Reference models -----------------------------------------------------

// Smoothing inputs of the law: a1, a2 and gain, already times 0.001 / 0.0001.
struct RefLaw {
  float a1, a2, gain, radius;
};
inline RefLaw refLaw(float w, float radiusScale, float angleScale) {
  const float f = zelta::zmath::powf(2.0f, 2.3f * w);
  const float q = zelta::zmath::powf(2.0f, 2.0f * (w - 1.0f) - 1.0f);
  const float r = 1.0f - (q * f) * radiusScale;
  const float k = zelta::zmath::cosf(f * angleScale);
  return {0.001f * (-((k + k) * r)), 0.001f * (r * r), 0.0001f * zelta::zmath::powf(4.0f, w), r};
}

// Pedal wah, and the stereo wah's per-channel arithmetic: quotient scales,
// law once per block, feedback sum grouped as g·x − (a2·m2 + a1·m1).
struct RefPedal {
  float radiusScale, angleScale;
  float a1 = 0, a2 = 0, g = 0, m1 = 0, m2 = 0;
  explicit RefPedal(int rate)
      : radiusScale(1413.72f / static_cast<float>(clamped(rate))),
        angleScale(2827.43f / static_cast<float>(clamped(rate))) {}
  void block(float w, const float* x, float* y, int count) {
    const RefLaw law = refLaw(w, radiusScale, angleScale);
    for (int i = 0; i < count; ++i) {
      a1 = 0.999f * a1 + law.a1;
      a2 = 0.999f * a2 + law.a2;
      g = 0.999f * g + law.gain;
      const float m0 = g * x[i] - (a2 * m2 + a1 * m1);
      y[i] = m0 - m1;
      m2 = m1;
      m1 = m0;
    }
  }
};

// The law taken every sample, with the smoothing and the feedback written in
// the envelope and sweeping wahs' own order; returns the band-pass output.
struct RefSequential {
  float radiusScale, angleScale;
  float a1 = 0, a2 = 0, g = 0, m1 = 0, m2 = 0;
  float step(float w, float x) {
    const float f = zelta::zmath::powf(2.0f, 2.3f * w);
    const float q = zelta::zmath::powf(2.0f, 2.0f * (w - 1.0f) - 1.0f);
    const float r = 1.0f - (q * f) * radiusScale;
    const float k = zelta::zmath::cosf(f * angleScale);
    a1 = 0.999f * a1 - 0.001f * (2.0f * k * r);
    a2 = 0.001f * (r * r) + 0.999f * a2;
    g = 0.0001f * zelta::zmath::powf(4.0f, w) + 0.999f * g;
    const float m0 = g * x - a1 * m1 - a2 * m2;
    const float out = m0 - m1;
    m2 = m1;
    m1 = m0;
    return out;
  }
};

// Envelope wah: reciprocal scales, law every sample on the envelope.
struct RefEnvelope {
  float pole, complement;
  float env = 0;
  RefSequential section;
  explicit RefEnvelope(int rate) {
    const float inv = 1.0f / static_cast<float>(clamped(rate));
    section.radiusScale = 1413.72f * inv;
    pole = zelta::zmath::expf(-(10.0f * inv));
    section.angleScale = 2827.43f * inv;
    complement = 1.0f - pole;
  }
  void block(float wahAmount, float superWah, float gain, const float* x, float* y, int count) {
    const float sum = wahAmount + superWah;
    const float mix = sum > 1.0f ? 1.0f : sum;
    const float dry = 1.0f - mix;
    for (int i = 0; i < count; ++i) {
      const float a = std::fabs(x[i]);
      const float v = complement * a + pole * env;
      env = v > a ? v : a;
      const float out = section.step(env, x[i]);
      y[i] = (out * mix + x[i] * dry) * gain;
    }
  }
};

// Sweeping wah with its plain (uncorrected) rotation.
struct RefSweep {
  float stepScale;
  int pulse = 0;
  float sine = 0, cosine = 0;
  RefSequential section;
  explicit RefSweep(int rate) {
    const float inv = 1.0f / static_cast<float>(clamped(rate));
    section.radiusScale = 1413.72f * inv;
    stepScale = 6.28319f * inv;
    section.angleScale = 2827.43f * inv;
  }
  void block(float wet, float frequency, float high, float low, const float* x, float* y,
             int count) {
    const float halfLow = 0.5f * low;
    const float dry = 1.0f - wet;
    float s, k;
    zelta::zmath::sincosf(frequency * stepScale, &s, &k);
    for (int i = 0; i < count; ++i) {
      const float nextSine = k * sine + s * cosine;
      const float nextCosine = (1.0f - static_cast<float>(pulse)) + k * cosine - s * sine;
      pulse = 1;
      sine = nextSine;
      cosine = nextCosine;
      const float u = 1.0f + sine;
      const float w = high * (1.0f - 0.5f * u) + u * halfLow;
      const float out = section.step(w, x[i]);
      y[i] = out * wet + x[i] * dry;
    }
  }
};

// A model's output for x, run in blocks of 64 as the rig runs the
// processor: block(start, in, out, count) computes one.
template <class Block>
Signal inBlocks(const Signal& x, Block&& block) {
  Signal y(x.size());
  for (std::size_t start = 0; start < x.size(); start += 64) {
    const int count = static_cast<int>(std::min<std::size_t>(64, x.size() - start));
    block(start, x.data() + start, y.data() + start, count);
  }
  return y;
}

}  // namespace wahtest
