#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "activity/record_writer.hpp"
#include "runtime/result.hpp"
#include "store/records.hpp"

namespace kw::activity {

/// The protocol of one agent connection: desk-name messages identify the desk, every other message
/// is a window report that closes the open span and opens the next.
class AgentSession {
 public:
  using DeskLookup = std::function<Result<std::optional<store::Desk>>(const std::string& deskkey)>;
  static constexpr std::string_view kDeskNamePrefix = "deskname:";
  /// Shown in the log in place of a desk key.
  static constexpr std::string_view kKeyMask = "******";

  AgentSession(std::string peer, std::string record_root, DeskLookup lookup, MomentClock clock = Now);

  /// Handles one message (whatever one read returned); false when the connection must close now.
  bool OnMessage(std::string_view message);
  /// The connection ended: writes the final span and logs the read failure's text.
  void OnEnd(std::string_view error_text);

 private:
  bool OnDeskName(std::string_view message);
  void OnReport(std::string_view message);
  /// Writes the span that ends now, labelled with `report`, when a desk is identified.
  void CloseSpan(std::string_view report);

  std::string peer_;
  std::string record_root_;
  DeskLookup lookup_;
  MomentClock clock_;
  std::string desk_dir_;     // empty while no desk is identified
  std::string unsafe_desk_;  // set instead of desk_dir_ for a desk whose names are no safe path
  bool reporting_ = false;
  Moment span_start_{};
  std::string last_report_;
  std::string current_file_;
};

}  // namespace kw::activity
