// A small libpd host for the tests: Pd instances in one process, each with
// its own patch, message log and audio.
#pragma once

#include <string>
#include <vector>

struct _pdinstance;

namespace embedded {

// One message as a probe object in a patch received it.
struct Received {
  std::string tag;       // the probe's creation argument
  std::string selector;  // the message's selector
  // Every symbol of the message (selector and symbol atoms) is the one the
  // receiving instance interns under that name, and the probe received it
  // in the instance it was created in.
  bool ownSymbols = true;
  std::vector<float> floats;
  std::vector<std::string> symbols;  // symbol atoms, in order
};

// One message as libpd's message hook delivered it to the host.
struct Hooked {
  std::string source;    // the receive name it was sent to
  std::string selector;
  int argc = 0;
};

// Everything an instance reported, appended only by the thread that runs it.
struct Log {
  std::vector<Received> received;
  std::vector<Hooked> hooked;
  std::vector<std::string> printed;
  int count(const std::string& tag) const;
};

constexpr int kInputs = 2;
constexpr int kOutputs = 5;
constexpr int kRate = 48000;
constexpr int kBlock = 64;

// Starts libpd once per process and registers the probe class.
void startPd();

class Instance {
 public:
  // Makes a new Pd instance that finds modules in moduleDir (empty: none),
  // with kInputs inputs and the given number of outputs, and turns its DSP on.
  explicit Instance(const std::string& moduleDir, int outputs = kOutputs);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Makes this the calling thread's current instance.
  void select() const;
  // Opens dir/name in this instance; false when Pd could not.
  bool open(const std::string& dir, const std::string& name);
  // Sends "selector [value]" to the receive name.
  void send(const char* receiver, const char* selector);
  void send(const char* receiver, const char* selector, float value);
  void bang(const char* receiver);
  // Binds a receive name whose messages reach the message hook.
  void bind(const char* receiver);
  // Runs one block: in holds kInputs channels of kBlock samples, one after
  // the other; out receives the outputs the same way.
  void process(const float* in, float* out);

  Log log;

 private:
  _pdinstance* pd_;
  int outputs_;
  void* patch_ = nullptr;
  std::vector<void*> bindings_;
  std::vector<float> interleavedIn_, interleavedOut_;
};

// Writes text to dir/name.
void writeFile(const std::string& dir, const std::string& name, const std::string& text);
// A fresh folder for a test's patches.
std::string temporaryFolder();

}  // namespace embedded
