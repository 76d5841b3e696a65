// Just enough of Pd's programming interface to create a zelta object and
// add its perform routine to a "chain", so that the binding's per-block cost
// can be timed without Pd. Only what the binding calls is here.
#include <m_pd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "micro/pd_stub.h"

struct _class {
  t_newmethod creator;
  t_method dsp;
  std::size_t size;
};

t_symbol s_signal = {"signal", nullptr, nullptr};
t_symbol s_bang = {"bang", nullptr, nullptr};

namespace {

t_class stubClass;
pdstub::Chain lastChain;

}  // namespace

extern "C" {

t_symbol* gensym(const char* s) {
  static std::map<std::string, t_symbol*> table;
  t_symbol*& symbol = table[s];
  if (!symbol) symbol = new t_symbol{strdup(s), nullptr, nullptr};
  return symbol;
}

t_class* class_new(t_symbol*, t_newmethod newmethod, t_method, size_t size, int, t_atomtype,
                   ...) {
  stubClass.creator = newmethod;
  stubClass.size = size;
  return &stubClass;
}

void class_addmethod(t_class* c, t_method fn, t_symbol* sel, t_atomtype, ...) {
  if (std::strcmp(sel->s_name, "dsp") == 0) c->dsp = fn;
}

void(class_addanything)(t_class*, t_method) {}  // a macro in m_pd.h
void nullfn(void) {}
// A Pd before multichannel signals: the binding then takes the one-channel path.
void sys_getversion(int* major, int* minor, int* bugfix) {
  *major = 0;
  *minor = 53;
  *bugfix = 1;
}

t_pd* pd_new(t_class* cls) {
  t_pd* object = static_cast<t_pd*>(std::calloc(1, cls->size));
  *object = cls;
  return object;
}

t_inlet* inlet_new(t_object*, t_pd*, t_symbol*, t_symbol*) {
  static char inlet;
  return reinterpret_cast<t_inlet*>(&inlet);
}

t_outlet* outlet_new(t_object*, t_symbol*) {
  static char outlet;
  return reinterpret_cast<t_outlet*>(&outlet);
}

void outlet_anything(t_outlet*, t_symbol*, int, t_atom*) {}
// No canvas: the left-inlet hint finds no cord to look at.
t_glist* canvas_getcurrent(void) { return nullptr; }
t_object* pd_checkobject(t_pd*) { return nullptr; }
int obj_noutlets(const t_object*) { return 0; }
int obj_issignaloutlet(const t_object*, int) { return 0; }
t_outconnect* obj_starttraverseoutlet(const t_object*, t_outlet**, int) { return nullptr; }
t_outconnect* obj_nexttraverseoutlet(t_outconnect*, t_object**, t_inlet**, int*) { return nullptr; }
void post(const char*, ...) {}
void pd_error(const void*, const char*, ...) {}
t_float atom_getfloat(const t_atom* a) { return a->a_type == A_FLOAT ? a->a_w.w_float : 0; }

void dsp_add(t_perfroutine f, int n, ...) {
  lastChain.words[0] = reinterpret_cast<t_int>(f);
  va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n && i < 7; ++i) lastChain.words[1 + i] = va_arg(ap, t_int);
  va_end(ap);
}

}  // extern "C"

namespace pdstub {

void* create(const char* objectName) {
  using Creator = void* (*)(t_symbol*, int, t_atom*);
  const auto generic = reinterpret_cast<void (*)()>(stubClass.creator);
  return reinterpret_cast<Creator>(generic)(gensym(objectName), 0, nullptr);
}

Chain startDsp(void* object, int inputs, int outputs, int n, float rate) {
  static t_signal signals[16];
  static t_signal* pointers[16];
  for (int i = 0; i < 1 + inputs + outputs; ++i) {
    signals[i].s_n = n;
    signals[i].s_sr = rate;
    signals[i].s_vec = static_cast<t_sample*>(std::calloc(n, sizeof(t_sample)));
    pointers[i] = &signals[i];
  }
  using Method = void (*)(void*, t_signal**);
  reinterpret_cast<Method>(stubClass.dsp)(object, pointers);
  return lastChain;
}

}  // namespace pdstub
