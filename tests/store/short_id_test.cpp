/*
 * Tests that NewShortId stays unique across threads, uses only digits, letters, underscore and
 * hyphen, and grows longer when called again within the same millisecond. It also checks
 * ColumnName's mapping from field names to column names.
 */
#include "store/short_id.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "store/record_mapping.hpp"

namespace kw::store {
namespace {

TEST(ShortId, UniqueUnderABurstFromSeveralThreads) {
  // 4 threads × 5000 calls gives 20000 identifiers. Each thread gathers them locally and inserts
  // under the mutex once, so the set holds 20000 only if no two collide.
  constexpr int kThreads = 4, kEach = 5000;
  std::mutex mutex;
  std::set<std::string> ids;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<std::string> made;
      for (int i = 0; i < kEach; ++i) made.push_back(NewShortId());
      std::lock_guard lock(mutex);
      ids.insert(made.begin(), made.end());
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kEach));
  const std::regex alphabet("[0-9a-zA-Z_-]{9,}");
  for (const auto& id : ids) ASSERT_TRUE(std::regex_match(id, alphabet)) << id;
}

TEST(ShortId, SecondInTheSameMillisecondIsLonger) {
  // A burst always has identifiers that share a millisecond: the first of each is 9 characters
  // long, the others longer.
  std::vector<std::string> ids;
  // 200 back-to-back calls are enough that some of them fall in the same millisecond.
  for (int i = 0; i < 200; ++i) ids.push_back(NewShortId());
  size_t nine = 0, longer = 0;
  for (const auto& id : ids) (id.size() == 9 ? nine : longer)++;
  EXPECT_GT(nine, 0u);
  EXPECT_GT(longer, 0u);
}

TEST(ColumnName, FollowsTheNamingRule) {
  struct Row {
    const char* field;
    const char* column;
  } rows[] = {{"ID", "id"},
              {"Id", "id"},
              {"IsRecord", "is_record"},
              {"CreatedAt", "created_at"},
              {"Reserve1", "reserve1"},
              {"Screenhostname", "screenhostname"}};
  // Each interior capital that begins a word gets an underscore and everything is lower-cased;
  // "ID" becomes "id", so consecutive capitals are not split, and digits stay attached.
  for (const auto& row : rows) EXPECT_EQ(ColumnName(row.field), row.column);
}

}  // namespace
}  // namespace kw::store
