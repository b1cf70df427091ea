#pragma once

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/file.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <cstdint>
#include <memory>
#include <utility>

namespace kw::web {

/// A response body that streams one byte range of a file, read in chunks of up to 64 KiB as the
/// connection takes them: a file is never held whole in memory, and a large one costs few reads.
struct FileRegionBody {
  static constexpr std::uint64_t kChunk = 64 * 1024;

  struct value_type {
    boost::beast::file file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
  };

  static std::uint64_t size(const value_type& body) { return body.length; }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(boost::beast::error_code& ec) {
      remaining_ = body_.length;
      buffer_ = std::make_unique<char[]>(std::max<std::uint64_t>(1, std::min(remaining_, kChunk)));
      body_.file.seek(body_.offset, ec);
    }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      if (remaining_ == 0) return boost::none;
      const auto wanted = static_cast<std::size_t>(std::min(remaining_, kChunk));
      const std::size_t got = body_.file.read(buffer_.get(), wanted, ec);
      if (ec) return boost::none;
      if (got == 0) {
        // The file shrank after its length was announced: the reply cannot be completed.
        ec = boost::beast::http::error::short_read;
        return boost::none;
      }
      remaining_ -= got;
      return {{const_buffers_type(buffer_.get(), got), remaining_ > 0}};
    }

   private:
    value_type& body_;
    std::uint64_t remaining_ = 0;
    std::unique_ptr<char[]> buffer_;
  };
};

}  // namespace kw::web
