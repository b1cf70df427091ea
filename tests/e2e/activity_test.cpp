// The activity channel of the real binary over real TCP, with a temporary record root.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/net_client.hpp"
#include "support/server_process.hpp"
#include "support/sqlite_file.hpp"

namespace kw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ActivityTest : public testing::Test {
 protected:
  void SetUp() override {
    activity_port_ = FreePort();
    dir_.WriteConfig("[http]\nport = " + std::to_string(FreePort()) + "\n[activity]\nport = " +
                     std::to_string(activity_port_) + "\nrecord_root = " + Root().string() + "/\n");
    server_ = std::make_unique<ServerProcess>(dir_, std::vector<std::string>{});
    ASSERT_TRUE(server_->WaitForOutput("log files -->")) << server_->Stderr();
    SqliteFile db((dir_.path() / "kestrelwatch.db").string());
    db.Exec(
        "INSERT INTO t_desks (id, deskname, username, deskkey) VALUES "
        "('b-id', 'desk1', 'user1', 'K1'), ('a-id', 'other', 'user9', 'K1'), ('c-id', 'desk2', 'user2', 'K2'),"
        "('d-id', 'desk3', '..', 'BAD')");
  }
  void TearDown() override {
    server_->Signal(SIGINT);
    EXPECT_EQ(server_->Wait(), 0);
  }

  fs::path Root() const { return dir_.path() / "records"; }
  /// Waits until the log holds `count` lines containing `text`.
  bool WaitForLog(const std::string& text, size_t count = 1) const {
    for (int i = 0; i < 400; ++i) {
      std::string logs = dir_.Logs();
      size_t seen = 0;
      for (size_t at = logs.find(text); at != std::string::npos; at = logs.find(text, at + 1)) ++seen;
      if (seen >= count) return true;
      std::this_thread::sleep_for(25ms);
    }
    return false;
  }
  /// Activity files of a desk directory, by name.
  std::vector<fs::path> Files(const fs::path& desk) const {
    std::vector<fs::path> files;
    if (!fs::exists(desk)) return files;
    for (const auto& e : fs::recursive_directory_iterator(desk)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  std::vector<std::string> Rows(const fs::path& desk) const {
    std::vector<std::string> rows;
    for (const auto& file : Files(desk)) {
      std::istringstream text(Slurp(file));
      for (std::string line; std::getline(text, line);) rows.push_back(line);
    }
    return rows;
  }
  /// Sends one message and gives the server time to read it on its own.
  static void Say(TcpClient& agent, const std::string& message) {
    agent.Send(message);
    std::this_thread::sleep_for(150ms);
  }
  void Close(std::unique_ptr<TcpClient>& agent, size_t connections_ended) {
    agent.reset();
    ASSERT_TRUE(WaitForLog("connection error: ", connections_ended));
  }

  ServerDir dir_;
  int activity_port_ = 0;
  std::unique_ptr<ServerProcess> server_;
};

// A row's fields after the start: title, application, end and duration.
const std::regex kRow(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d),(.*),(.*),(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d),(\d+))");

TEST_F(ActivityTest, ExampleSessionGivesItsRows) {
  auto agent = std::make_unique<TcpClient>(activity_port_);
  ASSERT_TRUE(agent->connected());
  Say(*agent, "deskname:K1");
  Say(*agent, "Inbox - Mail,mail.exe");
  std::this_thread::sleep_for(1s);
  Say(*agent, "Report - Editor,editor.exe");
  Close(agent, 1);

  // The smallest Id among desks sharing the key wins: user9/other has "a-id".
  auto rows = Rows(Root() / "user9" / "other");
  ASSERT_EQ(rows.size(), 2u);
  std::smatch first, second;
  ASSERT_TRUE(std::regex_match(rows[0], first, kRow)) << rows[0];
  ASSERT_TRUE(std::regex_match(rows[1], second, kRow)) << rows[1];
  EXPECT_EQ(first[2], "Report - Editor");
  EXPECT_EQ(first[3], "editor.exe");
  EXPECT_GE(std::stoi(first[5]), 1);
  EXPECT_EQ(second[1], first[4]);  // the second span starts where the first ended
  EXPECT_EQ(second[2], "Report - Editor");
  EXPECT_EQ(second[3], "editor.exe");
  // The file is named after the end of its first row.
  auto files = Files(Root() / "user9" / "other");
  ASSERT_EQ(files.size(), 1u);
  std::string end = first[4];
  EXPECT_EQ(files[0].parent_path().filename(), end.substr(0, 4) + end.substr(5, 2) + end.substr(8, 2));
  EXPECT_EQ(files[0].filename(), end.substr(11, 2) + end.substr(14, 2) + end.substr(17, 2) + ".csv");
  EXPECT_FALSE(fs::exists(Root() / "user1"));

  EXPECT_NE(server_->Stderr().find(": Waiting for clients ...\n"), std::string::npos);  // logged during start
  std::string logs = dir_.Logs();
  for (const char* line :
       {" tcp connect success\n", ": deskname:******\n", ": pc desk : user9\n", ": Inbox - Mail,mail.exe\n",
        "Inbox - Mail,mail.exe  0:", ": writerecord is start\n", " connection error:  EOF\n"}) {
    EXPECT_NE(logs.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(std::regex_search(logs, std::regex(R"(Report - Editor,editor\.exe:\d{8} \d\d:\d\d:\d\d\n)")));
  EXPECT_EQ(logs.find("K1"), std::string::npos) << "a desk key reached the log";
}

TEST_F(ActivityTest, ReportsBeforeIdentificationAreDroppedUntilTheDeskIsKnown) {
  auto agent = std::make_unique<TcpClient>(activity_port_);
  Say(*agent, "A,a.exe");
  Say(*agent, "B,b.exe");
  Say(*agent, "deskname:K2");
  Say(*agent, "C,c.exe");
  Close(agent, 1);
  auto rows = Rows(Root() / "user2" / "desk2");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find(",C,c.exe,"), std::string::npos);  // the span B..C, labelled by C
  EXPECT_NE(rows[1].find(",C,c.exe,"), std::string::npos);
}

TEST_F(ActivityTest, UnknownKeyClosesTheConnectionAndDropsTheOpenSpan) {
  auto agent = std::make_unique<TcpClient>(activity_port_);
  Say(*agent, "deskname:K2");
  Say(*agent, "A,a.exe");
  agent->Send("deskname:SECRET-NOPE");
  EXPECT_TRUE(agent->ClosedWithin(5s));
  ASSERT_TRUE(WaitForLog("return is not exist :"));
  std::string logs = dir_.Logs();
  EXPECT_NE(logs.find(": return is not exist :deskname:****** lower : ******\n"), std::string::npos);
  EXPECT_EQ(logs.find("SECRET-NOPE"), std::string::npos);
  EXPECT_EQ(logs.find("connection error: "), std::string::npos);
  EXPECT_TRUE(Rows(Root() / "user2" / "desk2").empty());
}

TEST_F(ActivityTest, ShortMessagesAndUpperCasePrefixAreReports) {
  auto agent = std::make_unique<TcpClient>(activity_port_);
  Say(*agent, "deskname:K2");
  Say(*agent, "deskname");  // 8 bytes: a report
  Say(*agent, "DESKNAME:x");
  Close(agent, 1);
  auto rows = Rows(Root() / "user2" / "desk2");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find(",DESKNAME:x,,"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find(",DESKNAME:x,,"), std::string::npos) << rows[1];
}

TEST_F(ActivityTest, TwoConnectionsOfOneDeskInTheSameSecondShareAFile) {
  auto one = std::make_unique<TcpClient>(activity_port_);
  auto two = std::make_unique<TcpClient>(activity_port_);
  Say(*one, "deskname:K2");
  Say(*two, "deskname:K2");
  Say(*one, "One,1.exe");
  Say(*two, "Two,2.exe");
  // Close both early in a fresh second so both first rows end in the same second.
  auto now = std::chrono::system_clock::now();
  std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + 50ms);
  one.reset();
  two.reset();
  ASSERT_TRUE(WaitForLog("connection error: ", 2));
  auto files = Files(Root() / "user2" / "desk2");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Rows(Root() / "user2" / "desk2").size(), 2u);
}

TEST_F(ActivityTest, SecondDeskNameSwitchesOnlyAtTheNextNewFile) {
  auto agent = std::make_unique<TcpClient>(activity_port_);
  Say(*agent, "deskname:K2");
  Say(*agent, "A,a.exe");
  Say(*agent, "B,b.exe");       // starts the file in user2/desk2
  Say(*agent, "deskname:BAD");  // a desk named ".." / "desk3": it gets no rows at all
  Say(*agent, "C,c.exe");
  Close(agent, 1);
  EXPECT_EQ(Rows(Root() / "user2" / "desk2").size(), 1u);
  EXPECT_TRUE(WaitForLog("row dropped:", 2));
  EXPECT_FALSE(fs::exists(dir_.path() / "desk3"));

  auto next = std::make_unique<TcpClient>(activity_port_);
  Say(*next, "deskname:K2");
  Say(*next, "D,d.exe");
  Say(*next, "deskname:K1");
  Say(*next, "E,e.exe");  // the first row of this connection starts its file: in user9/other
  Close(next, 2);
  EXPECT_EQ(Rows(Root() / "user9" / "other").size(), 2u);
  EXPECT_EQ(Rows(Root() / "user2" / "desk2").size(), 1u);
}

TEST(ActivityListener, PortInUseStopsTheProcess) {
  TcpListener held(TcpListener::On::kAllIPv4);
  ASSERT_TRUE(held.listening());
  ServerDir dir;
  dir.WriteConfig("[http]\nport = " + std::to_string(FreePort()) +
                  "\n[activity]\nport = " + std::to_string(held.port()) + "\n");
  ServerProcess server(dir, {});
  auto status = server.Wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_NE(server.Stderr().find("Fatal error: listen tcp4 0.0.0.0:" + std::to_string(held.port())), std::string::npos)
      << server.Stderr();
}

}  // namespace
}  // namespace kw::test
