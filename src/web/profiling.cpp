/*
 * Serves runtime diagnostics under /debug/pprof/: an HTML index, the process command line, symbol
 * lookup and, in builds with gperftools, heap and CPU profiles. IsProfilingPath and
 * AcceptsProfilingMethod decide whether the router hands a request here. ServeProfiling then
 * answers a non-loopback peer with a 404 and otherwise dispatches on the text after the prefix.
 * Names in kUnavailable are recognised but answered 501.
 */
#include "web/profiling.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#if KW_HAVE_GPERFTOOLS
#include <gperftools/malloc_extension.h>
#include <gperftools/profiler.h>
#endif

#include "runtime/decimal.hpp"
#include "web/router.hpp"

namespace kw::web {
namespace {

constexpr const char* kPrefix = "/debug/pprof/";
constexpr long long kDefaultSeconds = 30;
// These names count as profiling routes, so they get a 501 here instead of going through the rest
// of the chain.
const std::set<std::string> kUnavailable = {"trace", "block", "mutex", "threadcreate", "tasks"};

bool IsLoopback(const boost::asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4().is_loopback();
  const auto v6 = address.to_v6();
  if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).is_loopback();
  return v6.is_loopback();
}

// Precondition: path starts with kPrefix, because a shorter string makes substr throw.
// "/debug/pprof/heap" gives "heap", and the prefix alone gives "".
std::string ProfileName(const std::string& path) { return path.substr(std::string(kPrefix).size()); }

void ReplyText(RequestContext& ctx, http::status status, std::string text) {
  ctx.response.set("X-Content-Type-Options", "nosniff");
  ctx.Reply(status, std::move(text), "text/plain; charset=utf-8");
}

void Index(RequestContext& ctx) {
  std::string body =
      "<html>\n<head>\n<title>/debug/pprof/</title>\n</head>\n<body>\n/debug/pprof/<br>\n<br>\n"
      "Profiles:<br>\n<table>\n";
  for (const char* name : {"cmdline", "heap", "profile", "symbol"}) {
    body += std::string("<tr><td><a href=\"") + name + "\">" + name + "</a></td></tr>\n";
  }
  body +=
      "</table>\n<br>\n<a href=\"profile?seconds=30\">CPU profile</a> (pprof format, 30 s by default)\n"
      "</body>\n</html>\n";
  ctx.Reply(http::status::ok, std::move(body), "text/html; charset=utf-8");
}

void Cmdline(RequestContext& ctx) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string args = text.str();
  // The file ends each argument with a NUL; only the last NUL is dropped, and the separators
  // between arguments stay in the reply.
  if (!args.empty() && args.back() == '\0') args.pop_back();
  ReplyText(ctx, http::status::ok, std::move(args));
}

std::string SymbolName(const std::string& address_text) {
  unsigned long long address = 0;
  // %llx takes hex with or without a 0x prefix. Unparseable text, or an address that dladdr cannot
  // tie to a named symbol, gives an empty name.
  if (std::sscanf(address_text.c_str(), "%llx", &address) != 1) return {};
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_sname == nullptr) return {};
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status),
                                                   std::free);
  // Falls back to the raw symbol name when demangling fails, for example for a C function.
  return status == 0 && demangled ? demangled.get() : info.dli_sname;
}

/// GET tells that symbols can be looked up; POST looks up the "+"-separated addresses of its body.
void Symbol(RequestContext& ctx) {
  // A GET gets only this line. For a POST, a body of "0x1+0x2" yields one "address name" line for
  // each address that resolves; unresolved ones are left out.
  std::string out = "num_symbols: 1\n";
  if (ctx.request.method() == http::verb::post) {
    std::string body = ctx.request.body();
    size_t start = 0;
    while (start < body.size()) {
      size_t plus = body.find('+', start);
      std::string word = body.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
      if (std::string name = SymbolName(word); !name.empty()) out += word + " " + name + "\n";
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
  }
  ReplyText(ctx, http::status::ok, std::move(out));
}

void ReplyProfile(RequestContext& ctx, std::string data, const char* name) {
  ctx.response.set(http::field::content_disposition, std::string("attachment; filename=\"") + name + "\"");
  ctx.Reply(http::status::ok, std::move(data), "application/octet-stream");
}

void Heap(RequestContext& ctx) {
#if KW_HAVE_GPERFTOOLS
  std::string sample;
  MallocExtension::instance()->GetHeapSample(&sample);
  ReplyProfile(ctx, std::move(sample), "heap");
#else
  ReplyText(ctx, http::status::not_implemented, "heap profile is not available in this runtime\n");
#endif
}

boost::asio::awaitable<void> CpuProfile(RequestContext& ctx) {
  long long seconds = 0;
  std::string text = ctx.query && ctx.query->count("seconds") ? ctx.query->at("seconds") : "";
  // Missing, non-numeric or non-positive values fall back to 30, so "?seconds=0" and "?seconds=x"
  // both profile for 30 seconds.
  if (!runtime::ParseDecimal(text, seconds) || seconds <= 0) seconds = kDefaultSeconds;
#if KW_HAVE_GPERFTOOLS
  const std::string file =
      (std::filesystem::temp_directory_path() / ("kestrelwatch-cpu-" + std::to_string(::getpid()) + ".prof")).string();
  // ProfilerStart fails while another profile is running, so a second concurrent request gets 500
  // instead of a profile.
  if (!ProfilerStart(file.c_str())) {
    ReplyText(ctx, http::status::internal_server_error,
              "Could not enable CPU profiling: a profile is already being taken\n");
    co_return;
  }
  // Other requests go on while the profile runs.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::seconds(seconds));
  // as_tuple turns a cancelled or failed wait into a returned value instead of an exception, so
  // ProfilerStop below runs once the wait ends.
  co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  ProfilerStop();
  std::ifstream in(file, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  std::filesystem::remove(file);
  ReplyProfile(ctx, data.str(), "profile");
#else
  ReplyText(ctx, http::status::not_implemented, "CPU profile is not available in this runtime\n");
  co_return;
#endif
}

}  // namespace

bool IsProfilingPath(const std::string& path) {
  if (path.rfind(kPrefix, 0) != 0) return false;
  const std::string name = ProfileName(path);
  return name.empty() || name == "cmdline" || name == "profile" || name == "symbol" || name == "heap" ||
         kUnavailable.count(name) != 0;
}

bool AcceptsProfilingMethod(const RequestContext& ctx) {
  if (ctx.request.method() == http::verb::get) return true;
  return ctx.request.method() == http::verb::post && ProfileName(ctx.path) == "symbol";
}

boost::asio::awaitable<void> ServeProfiling(RequestContext& ctx) {
  // Other peers get the router's ordinary 404, the same reply as an unknown path.
  if (!IsLoopback(ctx.peer.remote.address())) {
    NotFound(ctx);
    co_return;
  }
  const std::string name = ProfileName(ctx.path);
  if (name.empty()) {
    Index(ctx);
  } else if (name == "cmdline") {
    Cmdline(ctx);
  } else if (name == "symbol") {
    Symbol(ctx);
  } else if (name == "heap") {
    Heap(ctx);
  } else if (name == "profile") {
    co_await CpuProfile(ctx);
  } else {
    // Reached by the kUnavailable names when the router admitted the path through IsProfilingPath;
    // "trace", for example, gets "trace profile is not available in this runtime".
    ReplyText(ctx, http::status::not_implemented, name + " profile is not available in this runtime\n");
  }
}

}  // namespace kw::web
