// The hint for audio patched into the left inlet. That inlet takes the
// control messages, and the signal Pd sums into it is never read: a cord
// from [osc~] into it, as vanilla's filters are patched, would otherwise
// give silence without a word. When DSP starts, the object walks the cords
// of the canvas it sits in and says so once in the Pd window.
#include "host/zelta.h"  // first: it brings m_pd.h, which Pd's other headers need

// m_imp.h declares Pd's C functions without extern "C" of its own.
extern "C" {
#include <g_canvas.h>
#include <m_imp.h>
}

namespace zelta {

namespace {

// Whether a signal outlet of any object of the canvas has a cord into the
// left inlet of target.
bool audioIntoLeftInlet(t_glist* canvas, const t_object* target) {
  for (t_gobj* y = canvas->gl_list; y; y = y->g_next) {
    t_object* source = pd_checkobject(&y->g_pd);
    if (!source) continue;
    for (int outletIndex = 0; outletIndex < obj_noutlets(source); ++outletIndex) {
      if (!obj_issignaloutlet(source, outletIndex)) continue;
      t_outlet* outlet = nullptr;
      t_outconnect* cord = obj_starttraverseoutlet(source, &outlet, outletIndex);
      while (cord) {
        t_object* destination = nullptr;
        t_inlet* inlet = nullptr;
        int inletIndex = -1;
        cord = obj_nexttraverseoutlet(cord, &destination, &inlet, &inletIndex);
        if (destination == target && inletIndex == 0) return true;
      }
    }
  }
  return false;
}

}  // namespace

void zelta_hint_left_inlet(t_zelta* x) {
  if (!x->owner || !audioIntoLeftInlet(x->owner, &x->x_obj)) return;
  if (x->numInputs > 0)
    post("[zelta] %s: the left inlet takes messages only and ignores its audio: "
         "connect the audio to the second inlet", x->objectName);
  else
    post("[zelta] %s: the left inlet takes messages only and ignores its audio: "
         "this object takes no audio input", x->objectName);
}

}  // namespace zelta
