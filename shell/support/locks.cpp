/*
 * Settles an unset lockMode at the first lock and records each lock's kind.
 */
#include "shell/support/locks.h"

std::atomic<int32_t> lockMode{2};

LockObject::LockObject() {
  int32_t unset = 2;
  lockMode.compare_exchange_strong(unset, 0);
  kind_ = lockMode.load() == 0 ? Kind::CriticalSection : Kind::Mutex;
}
