#include "store/short_id.hpp"

#include <openssl/rand.h>

#include <chrono>
#include <mutex>

namespace kw::store {
namespace {

constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-";
constexpr long long kEpoch2016Ms = 1451606400000LL;
constexpr int kTimeChars = 8;  // 8 x 5 bits of time: good for 34 years
constexpr unsigned kWorker = 0;

std::mutex generator_mutex;
long long last_ms = -1;
unsigned long long same_ms_count = 0;

/// One character: five bits of payload and one random bit.
char Encode(unsigned five_bits, unsigned char random) { return kAlphabet[((five_bits & 31u) << 1) | (random & 1u)]; }

}  // namespace

std::string NewShortId() {
  std::lock_guard lock(generator_mutex);
  long long ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() -
      kEpoch2016Ms;
  // A clock that steps back must not repeat identifiers: stay in the last millisecond.
  if (ms <= last_ms) {
    ms = last_ms;
    ++same_ms_count;
  } else {
    last_ms = ms;
    same_ms_count = 0;
  }
  unsigned char random[32];
  if (RAND_bytes(random, sizeof random) != 1) {
    for (auto& r : random) r = 0;
  }
  std::string id;
  int r = 0;
  for (int i = kTimeChars - 1; i >= 0; --i) {
    id += Encode(static_cast<unsigned>((static_cast<unsigned long long>(ms) >> (5 * i)) & 31u), random[r++]);
  }
  id += Encode(kWorker, random[r++]);
  for (unsigned long long n = same_ms_count; n > 0; n >>= 5) id += Encode(static_cast<unsigned>(n & 31u), random[r++]);
  return id;
}

}  // namespace kw::store
