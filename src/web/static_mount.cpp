#include "web/static_mount.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "runtime/text.hpp"
#include "runtime/time_text.hpp"
#include "web/file_region_body.hpp"

namespace kw::web {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string>& ExtensionTypes() {
  static const std::map<std::string, std::string> types = {
      {".avif", "image/avif"},
      {".css", "text/css; charset=utf-8"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".ico", "image/vnd.microsoft.icon"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".m3u8", "application/vnd.apple.mpegurl"},
      {".map", "application/json"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".mp4", "video/mp4"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ts", "video/mp2t"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".xml", "text/xml; charset=utf-8"},
  };
  return types;
}

/// Resolves "." and ".." against "/" so that no path climbs above the mount's root.
std::string CleanUrlPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const auto& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

/// A guess from the first bytes for files without a known extension.
std::string SniffContentType(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(512, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  std::string lower = runtime::AsciiLower(head.substr(0, 64));
  lower.erase(0, lower.find_first_not_of(" \t\r\n"));
  if (lower.rfind("<!doctype html", 0) == 0 || lower.rfind("<html", 0) == 0) return "text/html; charset=utf-8";
  if (head.rfind("%PDF-", 0) == 0) return "application/pdf";
  if (head.rfind("\x89PNG", 0) == 0) return "image/png";
  for (unsigned char c : head) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void Redirect(RequestContext& ctx, const std::string& location) {
  ctx.response.set(http::field::location, ctx.WithQuery(boost::urls::encode(location, boost::urls::pchars + '/')));
  ctx.Reply(http::status::moved_permanently, "", "text/html; charset=utf-8");
}

void ServeListing(RequestContext& ctx, const fs::path& dir) {
  std::vector<std::pair<std::string, bool>> entries;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    entries.emplace_back(e.path().filename().string(), e.is_directory(ec));
  }
  std::sort(entries.begin(), entries.end());
  std::string body = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
  for (const auto& [name, is_dir] : entries) {
    std::string shown = name + (is_dir ? "/" : "");
    body += "<a href=\"" + HtmlEscape(std::string(boost::urls::encode(shown, boost::urls::pchars))) + "\">" +
            HtmlEscape(shown) + "</a>\n";
  }
  body += "</pre>\n";
  ctx.Reply(http::status::ok, std::move(body), "text/html; charset=utf-8");
}

/// "bytes=first-last", "bytes=first-" or "bytes=-suffix" for a file of `size` bytes.
bool ParseSingleRange(std::string_view header, uint64_t size, uint64_t& first, uint64_t& last) {
  if (header.substr(0, 6) != "bytes=" || header.find(',') != std::string_view::npos) return false;
  header.remove_prefix(6);
  size_t dash = header.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view from = header.substr(0, dash), to = header.substr(dash + 1);
  // Plain digits; a number too large for 64 bits is beyond any file's end.
  auto number = [](std::string_view text, uint64_t& value) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
    // Digits only, so the one possible failure is a number out of range.
    if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) {
      value = std::numeric_limits<uint64_t>::max();
    }
    return true;
  };
  uint64_t value = 0;
  if (from.empty()) {
    if (!number(to, value)) return false;
    const uint64_t suffix = std::min<uint64_t>(value, size);
    if (suffix == 0) return false;
    first = size - suffix;
    last = size - 1;
    return true;
  }
  if (!number(from, first)) return false;
  last = size - 1;
  if (!to.empty()) {
    if (!number(to, value)) return false;
    last = std::min<uint64_t>(value, size - 1);
  }
  return first < size && first <= last;
}

void ServeFile(RequestContext& ctx, const fs::path& file, const struct stat& st) {
  const auto modified = std::chrono::system_clock::from_time_t(st.st_mtime);
  const std::string last_modified = runtime::HttpDate(modified);
  if (auto since = ctx.request.find(http::field::if_modified_since); since != ctx.request.end()) {
    // An unchanged file: the client's copy is current.
    if (since->value() == last_modified || runtime::ParseHttpDate(since->value()).value_or(0) >= st.st_mtime) {
      ctx.response.set(http::field::last_modified, last_modified);
      ctx.ReplyStatus(http::status::not_modified);
      return;
    }
  }
  std::string type = ContentTypeByExtension(file.string());
  if (type.empty()) type = SniffContentType(file.string());
  ctx.response.set(http::field::accept_ranges, "bytes");
  ctx.response.set(http::field::last_modified, last_modified);
  const auto size = static_cast<uint64_t>(st.st_size);

  // The whole file, or the one range asked for; several ranges get the whole file, a valid answer.
  uint64_t first = 0, length = size;
  if (auto range = ctx.request.find(http::field::range); range != ctx.request.end() && size > 0 &&
                                                          range->value().find(',') == std::string_view::npos) {
    uint64_t last = 0;
    if (!ParseSingleRange(range->value(), size, first, last)) {
      ctx.response.set(http::field::content_range, "bytes */" + std::to_string(size));
      ctx.Reply(http::status::range_not_satisfiable, "invalid range: failed to overlap\n", "text/plain; charset=utf-8");
      return;
    }
    length = last - first + 1;
    ctx.response.set(http::field::content_range,
                     "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    ctx.response.result(http::status::partial_content);
  } else {
    ctx.response.result(http::status::ok);
  }

  ctx.response.set(http::field::content_type, type);
  ctx.answered = true;
  if (ctx.request.method() == http::verb::head) {
    ctx.response.content_length(length);
    return;
  }
  FileRegionBody::value_type body;
  boost::beast::error_code ec;
  body.file.open(file.c_str(), boost::beast::file_mode::scan, ec);
  if (ec) {
    ctx.Reply(http::status::internal_server_error, "500 Internal Server Error\n", "text/plain; charset=utf-8");
    return;
  }
  body.offset = first;
  body.length = length;
  ctx.file_response.emplace(ctx.response.result(), ctx.request.version());
  ctx.file_response->body() = std::move(body);
}

}  // namespace

std::string ContentTypeByExtension(const std::string& path) {
  const std::string extension = runtime::AsciiLower(fs::path(path).extension().string());
  auto found = ExtensionTypes().find(extension);
  return found == ExtensionTypes().end() ? std::string() : found->second;
}

StaticMount::StaticMount(std::string prefix, std::string directory)
    : prefix_(std::move(prefix)), directory_(std::move(directory)) {}

bool StaticMount::Serve(RequestContext& ctx) const {
  const std::string& url = ctx.path;
  if (url.rfind(prefix_, 0) != 0) return false;
  std::string below = "/";
  below.append(url, prefix_.size());
  const std::string rest = CleanUrlPath(below);
  const fs::path target = fs::path(directory_) / rest.substr(1);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return false;

  // Outside the mount the client sees the prefix; redirects keep it.
  const std::string base = prefix_ == "/" ? std::string() : prefix_;
  if (url.size() >= 11 && url.ends_with("/index.html")) {
    Redirect(ctx, url.substr(0, url.size() - 10));
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    if (!url.ends_with("/")) {
      Redirect(ctx, base + (rest == "/" ? "" : rest) + "/");
      return true;
    }
    const fs::path index = target / "index.html";
    struct stat index_st {};
    if (::stat(index.c_str(), &index_st) == 0 && S_ISREG(index_st.st_mode)) {
      ServeFile(ctx, index, index_st);
    } else {
      ServeListing(ctx, target);
    }
    return true;
  }
  if (url.ends_with("/")) {
    Redirect(ctx, base + rest);
    return true;
  }
  ServeFile(ctx, target, st);
  return true;
}

}  // namespace kw::web
