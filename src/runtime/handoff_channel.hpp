#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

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

  /// Blocks until an offer arrives (true) or a stop is requested (false).
  bool Receive(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    const bool delivered = cv_.wait(lock, stop, [this] { return delivered_; });
    waiting_ = false;
    delivered_ = false;
    return delivered;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any cv_;
  bool waiting_ = false;
  bool delivered_ = false;
};

}  // namespace kw::runtime
