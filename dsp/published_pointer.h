#pragma once
// An owned object that one thread replaces while others read it. A reader holds a
// `Read` for the length of one short call and never waits; the replacing thread gets
// the old object back and frees it only after `waitForReaders`, once every reader that
// could have seen it has let go. Readers that start after the exchange see the new
// object, so a stream of readers does not hold the replacing thread up.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

template <class T>
class PublishedPointer {
 public:
  explicit PublishedPointer(std::unique_ptr<T> initial = nullptr) : current_(initial.release()) {}
  ~PublishedPointer() { delete current_.load(); }
  PublishedPointer(const PublishedPointer&) = delete;
  PublishedPointer& operator=(const PublishedPointer&) = delete;

  // Keeps the object it saw alive until it goes out of scope.
  class Read {
   public:
    explicit Read(const PublishedPointer& owner) : owner_(owner) {
      // The epoch is checked again after counting in, so a count in the wrong half
      // can never be missed by the replacing thread's wait.
      for (;;) {
        const unsigned e = owner_.epoch_.load();
        owner_.readers_[e & 1u].fetch_add(1);
        if (owner_.epoch_.load() == e) {
          half_ = e & 1u;
          break;
        }
        owner_.readers_[e & 1u].fetch_sub(1);
      }
      object_ = owner_.current_.load();
    }
    ~Read() { owner_.readers_[half_].fetch_sub(1); }
    Read(const Read&) = delete;
    Read& operator=(const Read&) = delete;
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }

   private:
    const PublishedPointer& owner_;
    unsigned half_ = 0;
    T* object_ = nullptr;
  };

  // For the replacing thread (and code it serialises with): no reader protection.
  T* get() const { return current_.load(std::memory_order_acquire); }

  // Publishes next at once and answers the previous object, which readers may still
  // hold: call waitForReaders before freeing it.
  std::unique_ptr<T> exchange(std::unique_ptr<T> next) { return std::unique_ptr<T>(current_.exchange(next.release())); }

  // Returns once every reader that started before the call has finished. Never call it
  // while this thread holds a Read of the same pointer.
  void waitForReaders() {
    const std::lock_guard<std::mutex> hold(writer_);
    const unsigned e = epoch_.fetch_add(1);
    for (int spins = 0; readers_[e & 1u].load() != 0; ++spins) {
      if (spins < 64)
        std::this_thread::yield();
      else
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

  // exchange and waitForReaders together: the previous object, now safe to free.
  std::unique_ptr<T> replace(std::unique_ptr<T> next) {
    std::unique_ptr<T> old = exchange(std::move(next));
    waitForReaders();
    return old;
  }

 private:
  std::atomic<T*> current_;
  mutable std::atomic<unsigned> epoch_{0};
  mutable std::atomic<int> readers_[2] = {0, 0};
  std::mutex writer_;
};
