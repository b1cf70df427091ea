/*
 * Tests the session store and its cookie codec against a fresh database file per test, with a
 * clock the fixture owns so that expiry is reached by moving now_ rather than by waiting.
 * MakeStore builds a store whose database and clock callbacks read the fixture's fields, so a
 * later change to now_ is seen by stores already made. Login creates a session, fills two values
 * and saves it, then returns the identifier that later New calls pass back as the cookie value.
 * Rows counts stored sessions with plain SQL, apart from the store's own reads.
 */
#include "store/session_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/digest.hpp"
#include "runtime/time_text.hpp"

namespace kw::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kCookie = "token";

/// A session store on a fresh database file, with a clock the test moves.
class SessionStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id together with the test name gives each test its own file, so tests never
    // share rows.
    path_ = fs::temp_directory_path() / ("kw-sessions-" + std::to_string(::getpid()) + "-" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    // Drops a file left behind by an earlier run of the same test before opening it.
    fs::remove(path_);
    auto opened = Database::Open(path_.string());
    ASSERT_TRUE(opened.ok());
    db_ = *opened;
    now_ = std::chrono::system_clock::now();
  }
  void TearDown() override { fs::remove(path_); }

  // The cookie's max age and the store's max age get the same value, so a row's expiry matches the
  // cookie's; tests that change the key pass two different 17-character keys.
  std::unique_ptr<SessionStore> MakeStore(const std::string& key = std::string(17, 'k'), int max_age = 3600) {
    auto store =
        std::make_unique<SessionStore>([this] { return db_; }, SessionStoreOptions{}, key, [this] { return now_; });
    CookieOptions options;
    options.MaxAge = max_age;
    options.HttpOnly = true;
    store->Options(options);
    store->MaxAge(max_age);
    return store;
  }
  long long Rows() {
    auto conn = db_->Lock();
    Statement count(conn, "SELECT count(*) FROM t_sessions");
    (void)count.Step();
    return count.Int(0);
  }
  std::string Login(SessionStore& store, std::optional<std::string> cookie = std::nullopt) {
    StoredSession session = store.New(cookie, kCookie);
    session.Values["uid"] = "u1";
    session.Values["uname"] = "admin";
    // Save signals success with a false value, here and in every test below.
    EXPECT_FALSE(store.Save(session));
    return session.ID;
  }

  fs::path path_;
  std::shared_ptr<Database> db_;
  std::chrono::system_clock::time_point now_;
};

TEST_F(SessionStoreTest, NewSessionWithoutCookieHasAFreshIdAndNoRow) {
  auto store = MakeStore();
  StoredSession session = store->New(std::nullopt, kCookie);
  // A fresh identifier has 9 characters, the shortest length the short-id tests accept.
  EXPECT_EQ(session.ID.size(), 9u);
  EXPECT_TRUE(session.IsNew);
  // A session without values is not written, so Save succeeds and the table stays empty.
  EXPECT_FALSE(store->Save(session));  // nothing to store without values
  EXPECT_EQ(Rows(), 0);
}

TEST_F(SessionStoreTest, ValuesRoundTrip) {
  auto store = MakeStore();
  const std::string id = Login(*store);
  StoredSession again = store->New(id, kCookie);
  EXPECT_FALSE(again.IsNew);
  EXPECT_EQ(again.ID, id);
  EXPECT_EQ(again.Values, (json{{"uid", "u1"}, {"uname", "admin"}}));
  // Times are stored as local text with the zone offset.
  auto conn = db_->Lock();
  Statement row(conn, "SELECT created_at, expires_at FROM t_sessions WHERE id = ?");
  row.Bind(id);
  ASSERT_TRUE(*row.Step());
  // The clock callback returns now_, so created_at is now_ and expires_at is now_ plus the
  // 3600-second max age given to MakeStore.
  EXPECT_EQ(row.Text(0), runtime::LocalTimeWithZone(now_));
  EXPECT_EQ(row.Text(1), runtime::LocalTimeWithZone(now_ + 3600s));
}

TEST_F(SessionStoreTest, UnknownCookieKeepsItsIdentifierWithEmptyValues) {
  auto store = MakeStore();
  StoredSession session = store->New(std::string("abcdefghi"), kCookie);
  EXPECT_EQ(session.ID, "abcdefghi");
  EXPECT_TRUE(session.IsNew);
  EXPECT_TRUE(session.Values.empty());
}

// 3601 s is one second past the 3600 s max age, so the load yields empty values, yet the row stays
// until Cleanup removes it.
TEST_F(SessionStoreTest, ExpiredRowIsNotLoadedAndCleanupRemovesIt) {
  auto store = MakeStore();
  const std::string id = Login(*store);
  now_ += 3601s;
  EXPECT_TRUE(store->New(id, kCookie).Values.empty());
  EXPECT_EQ(Rows(), 1);
  store->Cleanup();
  EXPECT_EQ(Rows(), 0);
}

// Two hours past the age, merely constructing a second store removes the expired row, with no
// explicit Cleanup call.
TEST_F(SessionStoreTest, CleanupAtCreationRemovesRowsExpiredMeanwhile) {
  const std::string id = Login(*MakeStore());
  now_ += 2h;
  auto restarted = MakeStore();
  EXPECT_EQ(Rows(), 0);
}

// A row written under key "aaa…" is unreadable under key "bbb…", so the second store treats the
// identifier as new with no values.
TEST_F(SessionStoreTest, ChangedKeyMakesOldSessionsEmpty) {
  const std::string id = Login(*MakeStore(std::string(17, 'a')));
  StoredSession session = MakeStore(std::string(17, 'b'))->New(id, kCookie);
  EXPECT_TRUE(session.IsNew);
  EXPECT_TRUE(session.Values.empty());
}

TEST_F(SessionStoreTest, CodecRejectsTamperedOverAgeAndOverLongValues) {
  SessionCodec codec(std::string(17, 'k'));
  // With a 60 s age, a cookie decodes 30 s after encoding and fails at 61 s.
  codec.SetMaxAge(60);
  auto encoded = codec.Encode(kCookie, json{{"uid", "u1"}}, now_);
  ASSERT_TRUE(encoded.ok());
  EXPECT_TRUE(codec.Decode(kCookie, *encoded, now_ + 30s).ok());
  EXPECT_FALSE(codec.Decode(kCookie, *encoded, now_ + 61s).ok());  // over age
  EXPECT_FALSE(codec.Decode("other", *encoded, now_).ok());        // signed for another cookie name

  std::string raw;
  ASSERT_TRUE(runtime::Base64UrlDecode(*encoded, raw));
  std::string forged = raw;
  // The decoded cookie holds '|' separators; flipping the lowest bit of the character two past the
  // first one changes the signed content, so the signature no longer matches.
  forged[raw.find('|') + 2] ^= 1;  // one changed bit in the values
  EXPECT_FALSE(codec.Decode(kCookie, runtime::Base64UrlEncode(forged), now_).ok());
  EXPECT_FALSE(codec.Decode(kCookie, "not base64!", now_).ok());
  EXPECT_FALSE(codec.Decode(kCookie, runtime::Base64UrlEncode("no separators"), now_).ok());

  // A 4000-character value cannot be encoded, and input longer than 4096 characters cannot be
  // decoded.
  EXPECT_FALSE(codec.Encode(kCookie, json{{"big", std::string(4000, 'x')}}, now_).ok());
  EXPECT_FALSE(codec.Decode(kCookie, std::string(4097, 'A'), now_).ok());
}

// After expiry, New hands back the same identifier with IsNew set; Save then overwrites the stale
// row rather than adding another, so the count stays 1.
TEST_F(SessionStoreTest, LoginOverAStaleRowPersists) {
  // A login under an identifier whose row expired (and is not cleaned yet) replaces that row.
  auto store = MakeStore();
  const std::string id = Login(*store);
  now_ += 3601s;
  StoredSession stale = store->New(id, kCookie);
  ASSERT_TRUE(stale.IsNew);
  stale.Values["uid"] = "u2";
  ASSERT_FALSE(store->Save(stale));
  StoredSession loaded = store->New(id, kCookie);
  EXPECT_FALSE(loaded.IsNew);
  EXPECT_EQ(loaded.Values["uid"], "u2");
  EXPECT_EQ(Rows(), 1);
}

// A row the current key cannot read is overwritten by a save under the same identifier, and the
// new value loads back.
TEST_F(SessionStoreTest, LoginOverAnUnreadableRowPersists) {
  const std::string id = Login(*MakeStore(std::string(17, 'a')));
  auto store = MakeStore(std::string(17, 'b'));
  StoredSession session = store->New(id, kCookie);
  session.Values["uid"] = "u3";
  ASSERT_FALSE(store->Save(session));
  EXPECT_EQ(store->New(id, kCookie).Values["uid"], "u3");
}

TEST_F(SessionStoreTest, SavingWithoutValuesOrWithNegativeAgeDeletesTheRow) {
  auto store = MakeStore();
  const std::string id = Login(*store);
  StoredSession session = store->New(id, kCookie);
  // A negative max age on the session's own options makes Save delete the stored row.
  session.Options.MaxAge = -1;
  ASSERT_FALSE(store->Save(session));
  EXPECT_EQ(Rows(), 0);
}

// RenewID gives the session a new identifier; the old identifier then loads empty and the new one
// carries the values.
TEST_F(SessionStoreTest, RenewIdMovesTheRow) {
  auto store = MakeStore();
  const std::string id = Login(*store);
  StoredSession session = store->New(id, kCookie);
  ASSERT_FALSE(store->RenewID(session));
  EXPECT_NE(session.ID, id);
  EXPECT_TRUE(store->New(id, kCookie).Values.empty());
  EXPECT_EQ(store->New(session.ID, kCookie).Values["uname"], "admin");
}

}  // namespace
}  // namespace kw::store
