// The prototypes: each pairs a processor with its sped-up copy in namespace
// proto, and lists the settings under which identity.cpp compares them.
#pragma once

#include "processors/delays/Glidetap.h"
#include "processors/dynamics/Dynaquad.h"
#include "processors/pitch/Tonewarp.h"
#include "processors/reverb/Roomwash.h"
#include "processors/strings/Lyrion.h"
#include "processors/strings/Selfstrum.h"
#include "processors/wah/Envquack.h"
#include "processors/wah/Treadquack.h"
#include "processors/wah/Vocaglide.h"
#include "proto/delays/Glidetap.h"
#include "proto/dynamics/Dynaquad.h"
#include "proto/pitch/Tonewarp.h"
#include "proto/reverb/Roomwash.h"
#include "proto/strings/Selfstrum.h"
#include "proto/strings/StrummedHarp.h"
#include "proto/wah/Envquack.h"
#include "proto/wah/Treadquack.h"
#include "proto/wah/Vocaglide.h"

// Expands to plain statements, so the place that uses it must already have a variable ok, set to
// true beforehand, and a check template in scope. The call stands left of && so that it runs even
// after an earlier mismatch: if Roomwash yields false, ok turns false, Lyrion is still compared,
// and its true && false keeps ok false. Written as ok && check(...), the first failure would skip
// the remaining pairs. Each inner brace list is one setup of control and value pairs, and an empty
// {} names no control. ZELTA_PROTO_BENCHMARKS is a separate list, so a new prototype must be added
// to both.
#define ZELTA_PROTO_CHECKS                                                                \
  ok = check<Roomwash, proto::Roomwash>(                                                  \
           "Roomwash", {{}, {{"Room-Size", 1.0f}, {"Damp", 0.0f}, {"Dry-Wet", 1.0f}},     \
                        {{"Room-Size", 0.0f}, {"Damp", 1.0f}}}) && ok;                    \
  ok = check<Lyrion, proto::Lyrion>(                                                      \
           "Lyrion", {{}, {{"Hand", 1.0f}, {"Level", 1.0f}}, {{"Attenuation", 0.0f}}}) && ok; \
  ok = check<Selfstrum, proto::Selfstrum>(                                                \
           "Selfstrum", {{{"Master", 1.0f}, {"Note", 2.0f}}, {{"Master", 1.0f}, {"Note", 3.0f}, {"Rate", 640.0f}, {"Timbre", 1.0f}}, \
                         {{"Master", 1.0f}, {"Note", 0.0f}, {"Rate", 120.0f}}, {{"Master", 1.0f}, {"Note", 4.0f}, {"Rate", 1e9f}}}) && ok; \
  ok = check<Glidetap, proto::Glidetap>(                                                 \
           "Glidetap", {{{"Delay", 300.0f}, {"Feedback", 50.0f}, {"Dry-Wet", 0.5f}},       \
                        {}, {{"Delay", 0.0f}}, {{"Delay", 500.0f}, {"Interpolation", 1.0f}, \
                         {"Super-Wet", 0.5f}, {"Feedback", 100.0f}}}) && ok;               \
  ok = check<Dynaquad, proto::Dynaquad>(                                                 \
           "Dynaquad", {{}, {{"Factor", 8.0f}, {"Threshold", -20.0f}, {"Attack", 20.0f}},  \
                        {{"Factor", 0.8f}, {"Threshold", -96.0f}, {"Release", 1000.0f}}}) && ok; \
  ok = check<Tonewarp, proto::Tonewarp>(                                                 \
           "Tonewarp", {{{"Pitch-Shift", 7.0f}}, {{"Pitch-Shift", -12.0f}, {"Window", 50.0f}}, \
                        {{"Pitch-Shift", 12.0f}, {"Super-Pitch", 12.0f}, {"Window", 10000.0f}, \
                          {"Crossfade", 1.0f}}, {{"Window", -5.0f}}, {{"Window", 0.0f}}}) && ok; \
  ok = check<Treadquack, proto::Treadquack>(                                             \
           "Treadquack", {{}, {{"AhAh", 0.0f}}, {{"AhAh", 1.0f}}, {{"AhAh", 3.0f}}}) && ok; \
  ok = check<Envquack, proto::Envquack>(                                                 \
           "Envquack", {{}, {{"Wah", 1.0f}, {"Gain", 2.0f}}}) && ok;                      \
  ok = check<Vocaglide, proto::Vocaglide>(                                               \
           "Vocaglide", {{}, {{"Low", 0.2f}, {"High", 0.9f}}, {{"Frequency", 12.0f}, {"Low", 0.0f}, {"High", 1.0f}}}) && ok;

// Every prototype for micro/proto.cpp and proto_count, as X(name, class).
#define ZELTA_PROTO_BENCHMARKS(X) \
  X(Roomwash, proto::Roomwash)    \
  X(Lyrion, proto::Lyrion)        \
  X(Selfstrum, proto::Selfstrum)  \
  X(Glidetap, proto::Glidetap)    \
  X(Dynaquad, proto::Dynaquad)    \
  X(Tonewarp, proto::Tonewarp)    \
  X(Treadquack, proto::Treadquack) \
  X(Envquack, proto::Envquack)    \
  X(Vocaglide, proto::Vocaglide)
