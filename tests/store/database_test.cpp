// Statements are prepared once per SQL text and reused; reuse must never leak state between uses.
#include "store/database.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace kw::store {
namespace {

namespace fs = std::filesystem;

class DatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("kw-database-" + std::to_string(::getpid()) + ".db");
    fs::remove(path_);
    auto opened = Database::Open(path_.string());
    ASSERT_TRUE(opened.ok());
    db_ = *opened;
    auto conn = db_->Lock();
    ASSERT_FALSE(conn.Exec("CREATE TABLE t (k TEXT, v INTEGER); INSERT INTO t VALUES ('a', 1), ('b', 2), ('c', 3)"));
  }
  void TearDown() override {
    db_.reset();
    fs::remove(path_);
  }

  fs::path path_;
  std::shared_ptr<Database> db_;
};

constexpr const char* kAll = "SELECT k FROM t ORDER BY k";
constexpr const char* kByKey = "SELECT v FROM t WHERE k = ?";

TEST_F(DatabaseTest, SameTextTwiceAtOnceRunsTwoStatements) {
  auto conn = db_->Lock();
  Statement outer(conn, kAll);
  std::string pairs;
  while (outer.Step().value()) {
    // The inner statement has the same text while the outer one is still on a row.
    Statement inner(conn, kAll);
    int rows = 0;
    while (inner.Step().value()) ++rows;
    pairs += outer.Text(0) + std::to_string(rows);
  }
  EXPECT_EQ(pairs, "a3b3c3");
}

TEST_F(DatabaseTest, ReusedStatementStartsFromTheFirstRowWithoutBindings) {
  auto conn = db_->Lock();
  {
    Statement first(conn, kAll);
    ASSERT_TRUE(first.Step().value());  // left on its first row
    Statement bound(conn, kByKey);
    bound.Bind("b");
    ASSERT_TRUE(bound.Step().value());
    EXPECT_EQ(bound.Int(0), 2);
  }
  Statement again(conn, kAll);
  ASSERT_TRUE(again.Step().value());
  EXPECT_EQ(again.Text(0), "a");
  // No value bound this time: NULL matches nothing, the earlier "b" is gone.
  Statement unbound(conn, kByKey);
  EXPECT_FALSE(unbound.Step().value());
}

TEST_F(DatabaseTest, FailedPreparationReportsAndIsTriedAgain) {
  auto conn = db_->Lock();
  {
    Statement missing(conn, "SELECT x FROM later");
    auto stepped = missing.Step();
    ASSERT_FALSE(stepped.ok());
    EXPECT_NE(stepped.error().message.find("no such table"), std::string::npos) << stepped.error().message;
  }
  ASSERT_FALSE(conn.Exec("CREATE TABLE later (x INTEGER); INSERT INTO later VALUES (7)"));
  Statement present(conn, "SELECT x FROM later");
  ASSERT_TRUE(present.Step().value());
  EXPECT_EQ(present.Int(0), 7);
}

}  // namespace
}  // namespace kw::store
