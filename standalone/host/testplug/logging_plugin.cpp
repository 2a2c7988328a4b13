// A VST 2 test plug-in that writes down every call its host makes: entry point,
// dispatcher opcode with its arguments, chunk bytes. Tests read the journal through
// the library's own exports after the host under test has loaded it. Variants (by
// definition) export only "main", no entry at all, or an entry that gives no plug-in.

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/vst/aeffect.h"

namespace {

std::mutex g_lock;
std::string g_journal;
std::string g_chunk = "initial chunk";
std::string g_chunkOut;

void note(const std::string& line) {
  std::lock_guard<std::mutex> g(g_lock);
  g_journal += line;
  g_journal += '\n';
}

std::string fourCC(VstIntPtr v) {
  const uint32_t u = static_cast<uint32_t>(v);
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((u >> shift) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

std::string hex(const void* data, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", static_cast<const unsigned char*>(data)[i]);
    s += b;
  }
  return s;
}

[[maybe_unused]] VstIntPtr dispatcher(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  char line[256];
  std::snprintf(line, sizeof line, "%d %d %lld %g", opcode, index, static_cast<long long>(value),
                static_cast<double>(opt));
  std::string text = line;
  VstIntPtr answer = 0;
  switch (opcode) {
    case effClose:
      note(text);
      delete e;
      return 1;
    case effEditGetRect: {
      static ERect rect{0, 0, 300, 400};
      *static_cast<ERect**>(ptr) = &rect;
      answer = 1;
      break;
    }
    case effGetChunk: {
      std::lock_guard<std::mutex> g(g_lock);
      g_chunkOut = g_chunk;
      *static_cast<void**>(ptr) = g_chunkOut.data();
      answer = static_cast<VstIntPtr>(g_chunkOut.size());
      break;
    }
    case effSetChunk: {
      std::lock_guard<std::mutex> g(g_lock);
      g_chunk.assign(static_cast<const char*>(ptr), static_cast<size_t>(value));
      text += " chunk=" + hex(ptr, static_cast<size_t>(value));
      break;
    }
    case effVendorSpecific:
      text = std::to_string(opcode) + " " + fourCC(index) + " " + fourCC(value) + " " +
             (ptr ? std::string(static_cast<const char*>(ptr)) : std::string("(null)")) + " " +
             std::to_string(static_cast<int>(opt));
      break;
    default: break;
  }
  if (opcode != effGetChunk) note(text);  // the host polls the chunk; its reads are not what is tested
  return answer;
}

[[maybe_unused]] void processReplacing(AEffect*, float** in, float** out, VstInt32 n) {
  for (int c = 0; c < 2; ++c)
    for (VstInt32 i = 0; i < n; ++i) out[c][i] = in[c] ? in[c][i] : 0.0f;
}
[[maybe_unused]] void setParameter(AEffect*, VstInt32, float) {}
[[maybe_unused]] float getParameter(AEffect*, VstInt32) { return 0.0f; }

[[maybe_unused]] AEffect* create(const char* entry, audioMasterCallback) {
  note(std::string("entry ") + entry);
#ifdef LOGPLUG_NULL_INSTANCE
  return nullptr;
#else
  auto* e = new AEffect{};
  e->magic = kEffectMagic;
  e->dispatcher = dispatcher;
  e->setParameter = setParameter;
  e->getParameter = getParameter;
  e->processReplacing = processReplacing;
  e->numParams = 4;
  e->numInputs = 2;
  e->numOutputs = 2;
  e->flags = effFlagsCanReplacing | effFlagsProgramChunks;
  e->uniqueID = vstFourCC("tlog");
  return e;
#endif
}

}  // namespace

extern "C" {

#ifndef LOGPLUG_NO_ENTRY
#ifndef LOGPLUG_MAIN_ONLY
__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
  return create("VSTPluginMain", host);
}
#endif
// The older name; a function named main must be declared this way in C++.
__attribute__((visibility("default"))) AEffect* main_entry(audioMasterCallback host) __asm__("main");
AEffect* main_entry(audioMasterCallback host) { return create("main", host); }
#endif

__attribute__((visibility("default"))) const char* testplug_journal() {
  static std::string copy;
  std::lock_guard<std::mutex> g(g_lock);
  copy = g_journal;
  return copy.c_str();
}
__attribute__((visibility("default"))) void testplug_clear() {
  std::lock_guard<std::mutex> g(g_lock);
  g_journal.clear();
}
__attribute__((visibility("default"))) void testplug_set_chunk(const char* data, int size) {
  std::lock_guard<std::mutex> g(g_lock);
  g_chunk.assign(data, static_cast<size_t>(size));
}

}  // extern "C"
