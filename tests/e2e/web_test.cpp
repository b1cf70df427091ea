// The web engine of the real binary over real HTTP: account endpoints, sessions, middleware,
// static mounts and profiling routes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <future>
#include <regex>
#include <thread>

#include "runtime/digest.hpp"
#include "support/net_client.hpp"
#include "support/server_process.hpp"
#include "support/sqlite_file.hpp"

namespace kw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// The value of the last "token" cookie a reply sets, or empty.
std::string TokenCookie(const HttpReply& reply) {
  // This keeps the last token cookie. substr(6, find(';') - 6) cuts out the value: for "token=abc;
  // Path=/", find gives 9, so the length is 3 and the value "abc". With no ';', npos - 6 still
  // exceeds the length, so the rest of the header is taken.
  std::string token;
  for (auto [it, end] = reply.headers.equal_range("set-cookie"); it != end; ++it) {
    if (it->second.rfind("token=", 0) == 0) token = it->second.substr(6, it->second.find(';') - 6);
  }
  return token;
}

/// 200 KiB whose bytes tell their offsets apart (a period of 251 matches no chunk size).
std::string PatternFile() {
  // The file is 204800 bytes long, which the range cases below rely on.
  std::string bytes(200 * 1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// The set-cookie values are returned in the order the headers container yields them; the logout
// test relies on that order.
std::vector<std::string> SetCookies(const HttpReply& reply) {
  std::vector<std::string> cookies;
  for (auto [it, end] = reply.headers.equal_range("set-cookie"); it != end; ++it) cookies.push_back(it->second);
  return cookies;
}

// Each test starts a server over prepared static files, recordings and a config with a default
// account, a session key and one allowed CORS origin.
class WebTest : public testing::Test {
 protected:
  void SetUp() override { Start(""); }
  void TearDown() override { Stop(); }

  // A fresh port is taken on every start, so a stop followed by a new start never waits for the
  // old port.
  void Start(const std::string& extra_config) {
    port_ = FreePort();
    dir_.WriteFile("data/www/index.html", "<html>console</html>");
    dir_.WriteFile("data/www/app.js", std::string(1000, 'j'));
    dir_.WriteFile("data/www/sub/readme.txt", "hello");
    dir_.WriteFile("data/www/pattern.bin", PatternFile());
    // Angle brackets in this file name check the HTML escaping of the directory listing.
    dir_.WriteFile("data/www/sub/<b>.txt", "escaped");
    dir_.WriteFile("recordings/a/index.m3u8", "#EXTM3U\n");
    dir_.WriteFile("recordings/a/seg0.ts", std::string(100, 't'));
    // data_dir comes before any section header. extra_config follows the [base] section, so its
    // lines need their own header, as the localisation test supplies.
    dir_.WriteConfig("data_dir = " + (dir_.path() / "data").string() + "\n[http]\nport = " + std::to_string(port_) +
                     "\ndefault_password = secret\nsession_key = " + std::string(34, 'a') +
                     "\ncors_origins = http://good.example\n[base]\nm3u8_dir_path = " +
                     (dir_.path() / "recordings").string() + "\n" + extra_config);
    server_ = std::make_unique<ServerProcess>(dir_, std::vector<std::string>{});
    ASSERT_TRUE(server_->WaitForOutput("log files -->")) << server_->Stderr();
  }
  void Stop() {
    server_->Signal(SIGINT);
    // On failure this prints standard error and the log files, since later output goes to the log.
    EXPECT_EQ(server_->Wait(), 0) << server_->Stderr() << dir_.Logs();
  }

  HttpReply Get(const std::string& target, const std::string& cookie = "", const std::string& headers = "") {
    // A Cookie header is added only for a non-empty token, and each extra header must end in CRLF.
    return HttpGet(port_, target, "GET", (cookie.empty() ? "" : "Cookie: token=" + cookie + "\r\n") + headers);
  }
  /// Logs in as the default account and returns the session cookie.
  std::string LogIn() {
    // The client sends the MD5 digest of the default password; the store tests show the account
    // holds that same digest.
    HttpReply reply = Get("/api/v1/login?username=admin&password=" + runtime::MD5("secret"));
    EXPECT_EQ(reply.status, 200) << reply.body;
    return TokenCookie(reply);
  }

  ServerDir dir_;
  int port_ = 0;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(WebTest, LoginAnswersTheTokenOfItsCookie) {
  HttpReply reply = Get("/api/v1/login?username=admin&password=" + runtime::MD5("secret"));
  ASSERT_EQ(reply.status, 200);
  const std::string token = TokenCookie(reply);
  // A new session token has 9 characters, the same as a stored user id.
  EXPECT_EQ(token.size(), 9u);
  EXPECT_EQ(reply.body, "{\n    \"token\": \"" + token + "\"\n}");
  EXPECT_EQ(reply.Header("content-type"), "application/json; charset=utf-8");
  // The Date header is in the RFC 1123 form with GMT.
  EXPECT_TRUE(std::regex_match(reply.Header("date"), std::regex(R"(\w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d GMT)")));

  // With a cookie the browser already holds, that identifier is kept.
  HttpReply again = Get("/api/v1/login?username=admin&password=" + runtime::MD5("secret"), "abcdefghi");
  EXPECT_EQ(again.body, "{\n    \"token\": \"abcdefghi\"\n}");
}

TEST_F(WebTest, WrongLoginsAllLookAlike) {
  // An uppercase hex digest still logs in, so the digest comparison ignores case.
  std::string upper = runtime::MD5("secret");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(Get("/api/v1/login?username=admin&password=" + upper).status, 200);
  // An unknown user, a wrong digest and a plain-text password all get 401 with the same body, so a
  // reply does not tell which part was wrong.
  for (const std::string& query :
       {"username=nobody&password=" + runtime::MD5("secret"), "username=admin&password=" + runtime::MD5("wrong"),
        std::string("username=admin&password=secret")}) {
    HttpReply reply = Get("/api/v1/login?" + query);
    EXPECT_EQ(reply.status, 401) << query;
    EXPECT_EQ(reply.body, "\"用户名或密码错误\"") << query;
  }
}

// Without a cookie, the first request gets a session cookie, yet no session row is written.
TEST_F(WebTest, FirstRequestGetsASessionCookieAndNoRow) {
  HttpReply reply = Get("/api/v1/userinfo");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "null");
  auto cookies = SetCookies(reply);
  ASSERT_EQ(cookies.size(), 1u);
  // The token has at least 9 URL-safe characters. Max-Age is 604800 s, which is 7 days.
  EXPECT_TRUE(std::regex_match(
      cookies[0],
      std::regex(
          R"(token=[0-9a-zA-Z_-]{9,}; Path=/; Expires=\w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d GMT; Max-Age=604800; HttpOnly)")))
      << cookies[0];
  SqliteFile db((dir_.path() / "kestrelwatch.db").string());
  EXPECT_EQ(db.Query("SELECT count(*) FROM t_sessions"), (std::vector<std::vector<std::string>>{{"0"}}));
}

TEST_F(WebTest, UserInfoFollowsLoginAndLogout) {
  const std::string token = LogIn();
  HttpReply info = Get("/api/v1/userinfo", token);
  // userinfo answers the user's id and name, as indented JSON.
  EXPECT_TRUE(
      std::regex_match(info.body, std::regex("\\{\n    \"id\": \"[0-9a-zA-Z_-]{9,}\",\n    \"name\": \"admin\"\n\\}")))
      << info.body;
  HttpReply logout = Get("/api/v1/logout", token);
  EXPECT_EQ(logout.status, 200);
  EXPECT_EQ(logout.body, "\"OK\"");
  auto cookies = SetCookies(logout);
  // Logout sets two cookies. The second expires at the epoch plus one second with Max-Age=0, which
  // deletes the cookie.
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_NE(cookies[1].find("Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=0"), std::string::npos) << cookies[1];
  // The old token no longer carries a login.
  EXPECT_EQ(Get("/api/v1/userinfo", token).body, "null");
}

TEST_F(WebTest, PasswordChangeAndDefaultLoginInfo) {
  // While the account still has the default password, this endpoint shows it in plain text; after
  // a change it shows an empty password.
  EXPECT_EQ(Get("/api/v1/defaultlogininfo").body, "{\"password\":\"secret\",\"username\":\"admin\"}");
  const std::string token = LogIn();
  // A wrong old digest gives 400 and leaves the session as it was.
  HttpReply wrong = Get("/api/v1/modifypassword?oldpassword=" + runtime::MD5("nope") + "&newpassword=ABC", token);
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.body, "\"原密码不正确\"");

  // The new password is stored exactly as sent, with no hashing, as the query on t_users confirms.
  HttpReply changed =
      Get("/api/v1/modifypassword?oldpassword=" + runtime::MD5("secret") + "&newpassword=NewDigestAsSent", token);
  ASSERT_EQ(changed.status, 200) << changed.body;
  // A password change issues a new token and logs the old one out.
  const std::string renewed = TokenCookie(changed);
  EXPECT_NE(renewed, token);
  EXPECT_EQ(changed.body, "{\n    \"token\": \"" + renewed + "\"\n}");
  EXPECT_EQ(Get("/api/v1/userinfo", token).body, "null");
  EXPECT_NE(Get("/api/v1/userinfo", renewed).body, "null");
  SqliteFile db((dir_.path() / "kestrelwatch.db").string());
  EXPECT_EQ(db.Query("SELECT password FROM t_users"), (std::vector<std::vector<std::string>>{{"NewDigestAsSent"}}));
  EXPECT_EQ(Get("/api/v1/defaultlogininfo").body, "{\"password\":\"\",\"username\":\"admin\"}");
}

TEST_F(WebTest, LoginGuardAndBindingErrors) {
  // A guarded route with no session answers 401 before its parameters are read.
  HttpReply guarded = Get("/api/v1/modifypassword?oldpassword=a&newpassword=b");
  EXPECT_EQ(guarded.status, 401);
  EXPECT_EQ(guarded.body, "\"Unauthorized\"");
  HttpReply missing = Get("/api/v1/login");
  EXPECT_EQ(missing.status, 400);
  // Either message is accepted, because the test does not fix which field is checked first.
  EXPECT_TRUE(missing.body == "\"Username required\"" || missing.body == "\"Password required\"") << missing.body;
  // %zz is an invalid percent-escape, and the query fails to bind with a generic 400.
  HttpReply malformed = Get("/api/v1/login?username=%zz");
  EXPECT_EQ(malformed.status, 400);
  EXPECT_EQ(malformed.body, "\"Inner Error\"");
}

TEST_F(WebTest, LocalizedValidationWords) {
  // The server restarts with a [localize] table, and the validation message is built as the field
  // word, a space, then the rule word.
  Stop();
  Start("[localize]\nUsername = 用户名\nrequired = 不能为空\n");
  HttpReply reply = Get("/api/v1/login?password=x");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, "\"用户名 不能为空\"");
}

TEST_F(WebTest, RestartTwiceAndTheServerAnswersAgain) {
  const std::string token = LogIn();
  // While a restart swaps the servers, nothing listens for a moment and a connection can fail:
  // a client tries again, as a browser would.
  auto restart = [&] {
    HttpReply reply;
    // Status 0 means no connection was made. Each restart gets up to 50 tries, 20 ms apart.
    for (int attempt = 0; attempt < 50 && reply.status == 0; ++attempt) {
      reply = Get("/api/v1/restart", token);
      if (reply.status == 0) std::this_thread::sleep_for(20ms);
    }
    return reply;
  };
  EXPECT_EQ(restart().body, "\"OK\"");
  EXPECT_EQ(restart().body, "\"OK\"");
  // The restart runs after its reply: wait for its trace in the log.
  std::string logs;
  // This polls the log for up to 200 × 50 ms = 10 s for the restarted server's end trace.
  for (int i = 0; i < 200 && logs.find("http server end") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    logs = dir_.Logs();
  }
  EXPECT_NE(logs.find("http server end"), std::string::npos);
  EXPECT_NE(logs.find("Restart..."), std::string::npos);
  bool answered = false;
  // The same token must work after the restart, within up to 5 s, so sessions outlive the restart.
  for (int i = 0; i < 100 && !answered; ++i) {
    answered = Get("/api/v1/userinfo", token).status == 200;
    if (!answered) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(answered) << "the server answers after the restart";
}

TEST_F(WebTest, CorsPolicy) {
  HttpReply plain = Get("/api/v1/userinfo");
  // With no Origin header the reply allows any origin, with credentials, and varies on Origin.
  EXPECT_EQ(plain.Header("access-control-allow-origin"), "*");
  EXPECT_EQ(plain.Header("access-control-allow-credentials"), "true");
  EXPECT_EQ(plain.Header("vary"), "Origin");

  // An origin outside cors_origins gets 403, an empty body and no allow-origin header.
  HttpReply refused = Get("/api/v1/userinfo", "", "Origin: http://evil.example\r\n");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, "");
  EXPECT_EQ(refused.Header("access-control-allow-origin"), "");

  HttpReply admitted = Get("/api/v1/userinfo", "", "Origin: http://good.example\r\n");
  EXPECT_EQ(admitted.status, 200);
  // A listed origin is echoed back instead of the wildcard.
  EXPECT_EQ(admitted.Header("access-control-allow-origin"), "http://good.example");

  // A preflight answers 200 with an empty body even on an unrouted path. 43200 s is 12 hours.
  HttpReply preflight = HttpGet(port_, "/no/such/route", "OPTIONS", "Origin: http://good.example\r\n");
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.body, "");
  EXPECT_EQ(preflight.Header("access-control-allow-methods"), "GET,POST,PUT,PATCH,DELETE,HEAD");
  EXPECT_EQ(preflight.Header("access-control-allow-headers"), "Origin,Content-Length,Content-Type");
  EXPECT_EQ(preflight.Header("access-control-max-age"), "43200");
  // Vary is sent three times on the preflight.
  EXPECT_EQ(preflight.headers.count("vary"), 3u);
}

TEST_F(WebTest, UnroutedMethodsAndTrailingSlash) {
  // A route that only accepts GET answers POST with 404, not 405.
  HttpReply post = HttpGet(port_, "/api/v1/login", "POST");
  EXPECT_EQ(post.status, 404);
  EXPECT_EQ(post.body, "404 page not found");
  HttpReply slash = Get("/api/v1/login/?username=a");
  // A trailing slash redirects to the route without it and keeps the query.
  EXPECT_EQ(slash.status, 301);
  EXPECT_EQ(slash.Header("location"), "/api/v1/login?username=a");
}

TEST_F(WebTest, StaticConsoleFiles) {
  // The root serves index.html, and asking for /index.html by name redirects back to /.
  HttpReply index = Get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<html>console</html>");
  EXPECT_EQ(Get("/index.html").status, 301);
  EXPECT_EQ(Get("/index.html").Header("location"), "/");

  HttpReply js = Get("/app.js");
  EXPECT_EQ(js.Header("content-type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(js.body.size(), 1000u);
  // Ranges are inclusive: 10-19 gives 10 bytes out of 1000.
  HttpReply part = Get("/app.js", "", "Range: bytes=10-19\r\n");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, std::string(10, 'j'));
  EXPECT_EQ(part.Header("content-range"), "bytes 10-19/1000");
  // Sending back Last-Modified as If-Modified-Since gives 304 with no body.
  HttpReply unchanged = Get("/app.js", "", "If-Modified-Since: " + js.Header("last-modified") + "\r\n");
  EXPECT_EQ(unchanged.status, 304);
  EXPECT_EQ(unchanged.body, "");

  // A directory without its slash redirects to the slashed form, which lists its entries as links
  // with names HTML-escaped.
  EXPECT_EQ(Get("/sub").status, 301);
  EXPECT_EQ(Get("/sub").Header("location"), "/sub/");
  HttpReply listing = Get("/sub/");
  EXPECT_EQ(listing.status, 200);
  EXPECT_NE(listing.body.find("<a href=\"readme.txt\">readme.txt</a>"), std::string::npos) << listing.body;
  EXPECT_NE(listing.body.find("&lt;b&gt;.txt"), std::string::npos) << listing.body;

  // Climbing out of the mount finds nothing outside it.
  for (const char* target : {"/../kestrelwatch.ini", "/%2e%2e/kestrelwatch.ini", "/sub/../../kestrelwatch.ini"}) {
    HttpReply escape = Get(target);
    EXPECT_EQ(escape.status, 404) << target;
    EXPECT_EQ(escape.body.find("[http]"), std::string::npos) << target;
  }
}

TEST_F(WebTest, FileBytesAndRanges) {
  const std::string file = PatternFile();
  const std::string size = std::to_string(file.size());
  struct Case {
    const char* range;
    int status;
    size_t first, length;  // of the body, within the file
  };
  // Cases: 65530-65545 gives 16 bytes. -10 gives the last 10, from 204790. An end past the file is
  // clipped to 10 bytes. Multiple ranges give the whole file with 200. A start past 204800, or a
  // number too large to hold, gives 416.
  for (const Case& c : {Case{"", 200, 0, file.size()}, Case{"bytes=0-", 206, 0, file.size()},
                        Case{"bytes=65530-65545", 206, 65530, 16}, Case{"bytes=-10", 206, file.size() - 10, 10},
                        Case{"bytes=204790-999999999", 206, 204790, 10}, Case{"bytes=0-1,5-6", 200, 0, file.size()},
                        Case{"bytes=300000-", 416, 0, 0}, Case{"bytes=99999999999999999999999-", 416, 0, 0}}) {
    HttpReply reply = Get("/pattern.bin", "", *c.range ? std::string("Range: ") + c.range + "\r\n" : "");
    EXPECT_EQ(reply.status, c.status) << c.range;
    if (c.status == 416) {
      // A 416 reply names only the full size, with no body check.
      EXPECT_EQ(reply.Header("content-range"), "bytes */" + size) << c.range;
      continue;
    }
    // The body is compared as a whole, and only its size is printed, so a mismatch does not dump
    // 200 KiB.
    EXPECT_TRUE(reply.body == file.substr(c.first, c.length)) << c.range << ": " << reply.body.size() << " bytes";
    if (c.status == 206) {
      // The last byte is first + length - 1; for example, 65530 + 16 - 1 = 65545.
      EXPECT_EQ(reply.Header("content-range"),
                "bytes " + std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1) + "/" + size);
    }
  }
}

TEST_F(WebTest, RecordingsUnderBothPrefixes) {
  // Both prefixes serve the same recordings directory, with content types chosen by file
  // extension.
  for (const char* prefix : {"/record", "/operation"}) {
    HttpReply playlist = Get(std::string(prefix) + "/a/index.m3u8");
    EXPECT_EQ(playlist.status, 200) << prefix;
    EXPECT_EQ(playlist.Header("content-type"), "application/vnd.apple.mpegurl");
    EXPECT_EQ(playlist.body, "#EXTM3U\n");
    EXPECT_EQ(Get(std::string(prefix) + "/a/seg0.ts").Header("content-type"), "video/mp2t");
  }
  // A missing recording gives 404.
  EXPECT_EQ(Get("/record/missing.ts").status, 404);
}

TEST_F(WebTest, LoginOverAStaleSessionRowPersists) {
  const std::string token = LogIn();
  {
    SqliteFile db((dir_.path() / "kestrelwatch.db").string());
    // Pushing expires_at into the past makes the stored session stale.
    db.Exec("UPDATE t_sessions SET expires_at = '2000-01-01 00:00:00+00:00'");
  }
  EXPECT_EQ(Get("/api/v1/userinfo", token).body, "null");
  // Logging in again with the stale token keeps that token and replaces the stale row, so userinfo
  // works again.
  HttpReply again = Get("/api/v1/login?username=admin&password=" + runtime::MD5("secret"), token);
  ASSERT_EQ(again.status, 200);
  EXPECT_NE(Get("/api/v1/userinfo", token).body, "null");
}

TEST_F(WebTest, ProfilingRoutesForLoopbackPeers) {
  HttpReply index = Get("/debug/pprof/");
  EXPECT_EQ(index.status, 200);
  EXPECT_NE(index.body.find("profile"), std::string::npos);
  EXPECT_NE(Get("/debug/pprof/cmdline").body.find("kestrelwatch"), std::string::npos);
  // symbol answers with a fixed count line.
  EXPECT_EQ(Get("/debug/pprof/symbol").body, "num_symbols: 1\n");
  // trace is not available and answers 501.
  EXPECT_EQ(Get("/debug/pprof/trace").status, 501);
  // A CPU profile does not hold up other requests while it runs.
  auto profile = std::async(std::launch::async, [this] { return Get("/debug/pprof/profile?seconds=2"); });
  std::this_thread::sleep_for(200ms);
  // A 501 within 200 ms means there is no profiler. get() consumes the future, but the test then
  // skips.
  if (profile.wait_for(0s) == std::future_status::ready && profile.get().status == 501) {
    GTEST_SKIP() << "this build has no CPU profiler (sanitizer build)";
  }
  // Another request is answered while the profile still runs.
  EXPECT_EQ(Get("/api/v1/userinfo").status, 200);
  // The profile has not finished yet, so the request above did not wait for it.
  EXPECT_EQ(profile.wait_for(0s), std::future_status::timeout);
  HttpReply taken = profile.get();
  EXPECT_EQ(taken.status, 200);
  EXPECT_EQ(taken.Header("content-type"), "application/octet-stream");
  EXPECT_FALSE(taken.body.empty());
}

}  // namespace
}  // namespace kw::test
