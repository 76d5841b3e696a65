// Control messages on the main inlet: bang lists every control, a path alone
// reads a control, a path and a number sets it, "active" switches the object.
#include <cstring>

#include "core/numeric.h"
#include "host/zelta.h"

namespace zelta {

namespace {

// The selector of a listing line. A single-instance Pd has one symbol table,
// interned into at set-up; in a multi-instance Pd the object holds the
// symbols of its own instance, interned at creation (a gensym at every reply
// line instead made a listing about a quarter slower).
t_symbol* kindSymbol(const t_zelta* x, int32_t kind) {
#ifdef PDINSTANCE
  return x->kindSymbols[kind];
#else
  (void)x;
  return zelta_kind_symbols[kind];
#endif
}

bool isFloat(const t_atom& atom) { return atom.a_type == A_FLOAT || atom.a_type == A_DEFFLOAT; }

void listControls(t_zelta* x) {
  const PdUI* registry = x->registry;
  for (int i = 0; i < registry->elementCount; ++i) {
    const Element& e = registry->elements[i];
    if (!e.path || !e.cell || e.kind < 0 || e.kind > 6) continue;
    t_atom reply[6];
    SETSYMBOL(&reply[0], gensym(e.path));
    SETFLOAT(&reply[1], *e.cell);
    SETFLOAT(&reply[2], e.init);
    SETFLOAT(&reply[3], e.min);
    SETFLOAT(&reply[4], e.max);
    SETFLOAT(&reply[5], e.step);
    outlet_anything(x->controlOutlet, kindSymbol(x, e.kind), 6, reply);
  }
}

// Reads or sets one control the selector matched; returns whether it counts
// as handled.
bool handleControl(t_zelta* x, const Element& e, const char* selector, int argc, t_atom* argv) {
  if (argc == 0) {
    if (e.cell) {
      t_atom value;
      SETFLOAT(&value, *e.cell);
      outlet_anything(x->controlOutlet, gensym(e.path), 1, &value);
    }
    return true;
  }
  if (argc == 1 && isFloat(argv[0]) && e.cell) {
    *e.cell = atom_getfloat(&argv[0]);  // stored as sent: cells are never clamped
    return true;
  }
  pd_error(x, "[zelta] %s: bad control argument: %s", x->objectName, selector);
  return false;
}

// Reads or sets every control the selector names; returns how many it handled.
// The registry remembers which elements a selector matches, so a control
// moved every block is found without comparing every path again.
int handleControls(t_zelta* x, t_symbol* s, int argc, t_atom* argv) {
  PdUI* registry = x->registry;
  const char* selector = s->s_name;
  int handled = 0;
  if (const SelectorMatches* known = registry->matchesOf(s, selector)) {
    // A copy: a reply can come back into this object and reorder the table.
    const SelectorMatches matches = *known;
    for (int k = 0; k < matches.count; ++k) {
      handled += handleControl(x, registry->elements[matches.index[k]], selector, argc, argv);
    }
    return handled;
  }
  for (int i = 0; i < registry->elementCount; ++i) {  // more matches than the registry keeps
    const Element& e = registry->elements[i];
    if (e.path && selectorMatches(selector, e.path)) handled += handleControl(x, e, selector, argc, argv);
  }
  return handled;
}

void handleActive(t_zelta* x, int argc, t_atom* argv) {
  if (argc == 0) {
    t_atom value;
    SETFLOAT(&value, static_cast<t_float>(x->active));
    outlet_anything(x->controlOutlet, gensym("active"), 1, &value);
  } else if (argc == 1 && isFloat(argv[0])) {
    const int32_t value = saturatingTruncate(atom_getfloat(&argv[0]));
    const bool switching = (value != 0) != (x->active != 0);
    x->active = value;
    // Only a change of state fades: a repeated "active 1" leaves the sound
    // alone. A reversal during a fade starts from where the mix stands (the
    // side being left keeps its weight), so the output never jumps.
    if (switching) x->fadeRemaining = x->fadeLength - x->fadeRemaining;
  }
}

}  // namespace

void zelta_intern_kinds(t_symbol* table[7]) {
  static const char* const names[7] = {"button",  "checkbox",  "vslider",  "hslider",
                                       "nentry",  "vbargraph", "hbargraph"};
  for (int kind = 0; kind < 7; ++kind) table[kind] = gensym(names[kind]);
}

void zelta_any(t_zelta* x, t_symbol* s, int argc, t_atom* argv) {
  if (!x->processor) return;  // inert
  if (s == &s_bang) {
    listControls(x);
    return;
  }
  const int handled = handleControls(x, s, argc, argv);
  if (handled == 0 && std::strcmp(s->s_name, "active") == 0) handleActive(x, argc, argv);
}

}  // namespace zelta
