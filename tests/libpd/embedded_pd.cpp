/*
 * Runs separate Pd instances in one process and records what each reports. startPd must come
 * before the first Instance, as it initialises libpd and registers the class that [zprobe] boxes
 * need. libpd's functions act on the calling thread's current instance, so the methods of Instance
 * select their own before anything else. Hooks and probes then run inside process, send or bang
 * and find the right Log through the data pointer attached to the current instance.
 */
#include "tests/libpd/embedded_pd.h"

#include <m_pd.h>
#include <z_libpd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace embedded {

namespace {

t_class* probeClass;

// [zprobe tag]: logs every message into the log of its instance, checking
// that each symbol is the one this instance interns under that name.
struct Probe {
  t_object object;
  t_symbol* tag;
  t_pdinstance* home;  // the instance it was created in
};

// Null until the constructor has attached the log, so callers test the result before writing to
// it.
Log* currentLog() { return static_cast<Log*>(libpd_get_instancedata()); }

void* probeNew(t_symbol* tag) {
  Probe* x = reinterpret_cast<Probe*>(pd_new(probeClass));
  x->tag = tag;
  x->home = pd_this;
  return x;
}

// gensym looks the name up in the current instance's symbol table, so a symbol that came from
// another instance has the same text but a different address and compares unequal.
bool ownSymbol(const t_symbol* s) { return s == gensym(s->s_name); }

void probeAnything(Probe* x, t_symbol* s, int argc, t_atom* argv) {
  Log* log = currentLog();
  if (!log) return;
  Received r;
  r.tag = x->tag->s_name;
  r.selector = s->s_name;
  r.ownSymbols = x->home == pd_this && ownSymbol(s) && ownSymbol(x->tag);
  for (int i = 0; i < argc; ++i) {
    if (argv[i].a_type == A_FLOAT) {
      r.floats.push_back(argv[i].a_w.w_float);
    } else if (argv[i].a_type == A_SYMBOL) {
      r.symbols.push_back(argv[i].a_w.w_symbol->s_name);
      r.ownSymbols = r.ownSymbols && ownSymbol(argv[i].a_w.w_symbol);
    }
  }
  log->received.push_back(r);
}

void hookMessage(const char* source, const char* selector, int argc, t_atom*) {
  if (Log* log = currentLog()) log->hooked.push_back(Hooked{source, selector, argc});
}

// libpd delivers lists through a hook of their own, without a selector; they are logged as "list"
// beside the other messages.
void hookList(const char* source, int argc, t_atom* argv) {
  hookMessage(source, "list", argc, argv);
}

void hookPrint(const char* text) {
  if (Log* log = currentLog()) log->printed.push_back(text);
}

}  // namespace

int Log::count(const std::string& tag) const {
  int n = 0;
  for (const Received& r : received) n += r.tag == tag;
  return n;
}

void startPd() {
  static std::once_flag started;
  std::call_once(started, [] {
    libpd_init();
    // A_DEFSYM makes the tag optional: [zprobe] without an argument gets the empty symbol.
    probeClass = class_new(gensym("zprobe"), reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)()>(probeNew)), nullptr,
                           sizeof(Probe), CLASS_DEFAULT, A_DEFSYM, 0);
    class_addanything(probeClass, reinterpret_cast<t_method>(reinterpret_cast<void (*)()>(probeAnything)));
  });
}

Instance::Instance(const std::string& moduleDir, int outputs)
    : pd_(libpd_new_instance()),
      outputs_(outputs),
      interleavedIn_(kInputs * kBlock),
      interleavedOut_(static_cast<std::size_t>(outputs) * kBlock) {
  // Selecting comes first: the calls below configure whichever instance is current. Pd keeps the
  // address of log, so the log must stay where it is as long as the instance lives.
  select();
  libpd_set_instancedata(&log, nullptr);
  libpd_set_printhook(hookPrint);
  libpd_set_messagehook(hookMessage);
  libpd_set_listhook(hookList);
  if (!moduleDir.empty()) libpd_add_to_search_path(moduleDir.c_str());
  libpd_init_audio(kInputs, outputs_, kRate);
  libpd_start_message(1);
  libpd_add_float(1.0f);
  libpd_finish_message("pd", "dsp");
}

Instance::~Instance() {
  // Bindings and patch belong to this instance and are released while it is current, before the
  // instance itself goes.
  select();
  for (void* binding : bindings_) libpd_unbind(binding);
  if (patch_) libpd_closefile(patch_);
  libpd_free_instance(pd_);
}

void Instance::select() const { libpd_set_instance(pd_); }

bool Instance::open(const std::string& dir, const std::string& name) {
  select();
  patch_ = libpd_openfile(name.c_str(), dir.c_str());
  return patch_ != nullptr;
}

void Instance::send(const char* receiver, const char* selector) {
  select();
  libpd_start_message(1);
  libpd_finish_message(receiver, selector);
}

void Instance::send(const char* receiver, const char* selector, float value) {
  select();
  libpd_start_message(1);
  libpd_add_float(value);
  libpd_finish_message(receiver, selector);
}

void Instance::bang(const char* receiver) {
  select();
  libpd_bang(receiver);
}

void Instance::bind(const char* receiver) {
  select();
  bindings_.push_back(libpd_bind(receiver));
}

void Instance::process(const float* in, float* out) {
  select();
  // libpd wants samples interleaved, callers pass whole channels. With 2 inputs and 64-sample
  // blocks, sample 3 of channel 1 moves from in[67] to interleavedIn_[7]. The 1 below is one tick
  // of 64 samples, which is kBlock.
  for (int c = 0; c < kInputs; ++c)
    for (int i = 0; i < kBlock; ++i) interleavedIn_[i * kInputs + c] = in[c * kBlock + i];
  libpd_process_float(1, interleavedIn_.data(), interleavedOut_.data());
  for (int c = 0; c < outputs_; ++c)
    for (int i = 0; i < kBlock; ++i) out[c * kBlock + i] = interleavedOut_[i * outputs_ + c];
}

void writeFile(const std::string& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir + "/" + name) << text;
}

std::string temporaryFolder() {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/zelta-libpd-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

}  // namespace embedded
