#pragma once

#include <condition_variable>
#include <mutex>

namespace kw::runtime {

/// A channel without buffer: an offer succeeds only while a receiver is waiting, and is dropped otherwise.
class HandoffChannel {
 public:
  /// Never blocks; true when a waiting receiver took the value.
  bool TryOffer() {
    std::lock_guard lock(mutex_);
    if (!waiting_) return false;
    waiting_ = false;
    delivered_ = true;
    cv_.notify_one();
    return true;
  }

  /// Blocks until an offer arrives.
  void Receive() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    cv_.wait(lock, [this] { return delivered_; });
    delivered_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool waiting_ = false;
  bool delivered_ = false;
};

}  // namespace kw::runtime
