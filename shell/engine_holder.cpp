#include "shell/engine_holder.h"

#include <clocale>
#include <locale.h>

namespace {

// Switches this thread's character-type locale to "C" for its lifetime. uselocale acts
// on the calling thread only; setlocale would change the locale of the whole host.
class ThreadCTypeLocale {
 public:
  ThreadCTypeLocale() {
    // The thread's other categories stay as they are (a copy of the current locale,
    // which may be the global one).
    const locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr)));
    if (base == static_cast<locale_t>(nullptr)) return;
    c_ = newlocale(LC_CTYPE_MASK, "C", base);
    if (c_ == static_cast<locale_t>(nullptr)) {
      freelocale(base);
      return;
    }
    previous_ = uselocale(c_);
  }
  ~ThreadCTypeLocale() {
    if (c_ == static_cast<locale_t>(nullptr)) return;
    uselocale(previous_);
    freelocale(c_);
  }
  ThreadCTypeLocale(const ThreadCTypeLocale&) = delete;
  ThreadCTypeLocale& operator=(const ThreadCTypeLocale&) = delete;

 private:
  locale_t c_ = static_cast<locale_t>(nullptr);
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

}  // namespace

EngineHolder::EngineHolder(float sampleRate) : sampleRate_(sampleRate) {
  ThreadCTypeLocale cLocale;
  core_ = createCore(0, sampleRate);
}

EngineHolder::~EngineHolder() { engineCommand(core_, bridge::kDestroy, 0, 0.0f, nullptr); }
