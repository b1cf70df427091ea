// Any sequence of messages from an agent: the session never crashes and never writes outside
// the record root, whatever desks the keys name.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "activity/agent_session.hpp"
#include "runtime/program_log.hpp"

namespace {

namespace fs = std::filesystem;
using kw::activity::Moment;

/// Drops every log line: the session logs each message, and fuzzing sends millions.
class DiscardWriter final : public kw::runtime::LogWriter {
 public:
  kw::Status Write(std::string_view) override { return std::nullopt; }
};

/// A scratch directory, removed at exit: `root/records/` is the record root, `root` must hold
/// nothing else.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "kw-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    kw::runtime::SetLogDestination(std::make_shared<DiscardWriter>());
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

/// Desks by key: a safe one, ones whose names would leave the record root, a failing look-up.
kw::Result<std::optional<kw::store::Desk>> LookUp(const std::string& key) {
  kw::store::Desk desk;
  if (key == "good") {
    desk.Username = "alice";
    desk.Deskname = "pc-1";
  } else if (key == "up") {
    desk.Username = "..";
    desk.Deskname = "escape";
  } else if (key == "slash") {
    desk.Username = "bob";
    desk.Deskname = "../../escape";
  } else if (key == "fail") {
    return kw::Error{"database is locked"};
  } else {
    return std::optional<kw::store::Desk>{};
  }
  return std::optional<kw::store::Desk>{desk};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch scratch;
  const fs::path& root = scratch.root();
  FuzzedDataProvider input(data, size);
  // A clock the input drives, so spans cross days and run backwards on the wall clock.
  Moment now{std::chrono::system_clock::time_point(std::chrono::seconds(input.ConsumeIntegral<uint32_t>())),
             std::chrono::steady_clock::time_point{}};
  auto clock = [&] {
    now.wall += std::chrono::seconds(input.ConsumeIntegralInRange<int32_t>(-90000, 90000));
    now.steady += std::chrono::seconds(input.ConsumeIntegralInRange<int32_t>(0, 90000));
    return now;
  };
  {
    kw::activity::AgentSession session("127.0.0.1:5000", (root / "records").string() + "/", LookUp, clock);
    while (input.remaining_bytes() > 0) {
      if (!session.OnMessage(input.ConsumeRandomLengthString(2048))) break;
    }
    session.OnEnd("EOF");
  }
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.path().filename() != "records") std::abort();  // something was written outside the root
  }
  fs::remove_all(root / "records");
  return 0;
}
