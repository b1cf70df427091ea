/*
 * Writes log lines into files named by a strftime pattern. It moves to a new file whenever a
 * 24-hour period aligned to the epoch begins, and it prunes older matching files in a background
 * task. Create checks the pattern and derives the glob that Rotate uses to list old files. Write
 * runs under the writer's mutex; it names the current period and rotates before writing.
 * GetLogWriter builds the process-wide instance lazily, and CloseLogWriter tears it down.
 */
#include "runtime/rotating_log_writer.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "runtime/paths.hpp"
#include "runtime/program_log.hpp"

namespace kw::runtime {
namespace {

constexpr std::string_view kDateFields = "AaBbCcDdeFHIjklMmnpRrSTtUuVvWwXxYyZz%";
constexpr std::chrono::hours kPeriod{24};

/// Validates a strftime pattern and returns its glob: every field becomes "*".
Result<std::string> PatternGlob(const std::string& pattern) {
  std::string glob;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      glob += pattern[i];
      continue;
    }
    if (i + 1 == pattern.size()) return Error{"stray % at the end of pattern " + pattern};
    char field = pattern[++i];
    if (kDateFields.find(field) == std::string_view::npos) {
      return Error{std::string("unknown time format field: %") + field};
    }
    if (field == '%') {
      glob += '%';
    } else if (glob.empty() || glob.back() != '*') {
      glob += '*';
    }
  }
  return glob;
}

std::string Dirname(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

Result<std::shared_ptr<RotatingLogWriter>> RotatingLogWriter::Create(std::string pattern, Clock clock) {
  auto glob = PatternGlob(pattern);
  if (!glob) return glob.error();
  return std::shared_ptr<RotatingLogWriter>(new RotatingLogWriter(std::move(pattern), *glob, std::move(clock)));
}

RotatingLogWriter::RotatingLogWriter(std::string pattern, std::string glob, Clock clock)
    : pattern_(std::move(pattern)), glob_(std::move(glob)), clock_(std::move(clock)) {}

RotatingLogWriter::~RotatingLogWriter() { Close(); }

std::string RotatingLogWriter::FileNameAt(std::chrono::system_clock::time_point t) const {
  auto since_epoch = t.time_since_epoch();
  // Periods start at UTC midnight, and the name uses that instant's local date: at UTC-5 the
  // period starting at 00:00 UTC is 19:00 local on the day before, so it carries the previous
  // date.
  auto period_start = t - (since_epoch % kPeriod);
  std::time_t secs = std::chrono::system_clock::to_time_t(period_start);
  std::tm local{};
  localtime_r(&secs, &local);
  std::string out(pattern_.size() + 64, '\0');
  size_t n = std::strftime(out.data(), out.size(), pattern_.c_str(), &local);
  out.resize(n);
  return out;
}

Status RotatingLogWriter::Write(std::string_view line) {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  const auto period = now - now.time_since_epoch() % kPeriod;
  if (period != named_period_ || period_name_.empty()) {
    period_name_ = FileNameAt(now);
    named_period_ = period;
  }
  if (period_name_ != current_name_ || fd_ < 0) {
    // When opening fails, the old file stays open and current_name_ is unchanged, so the next
    // write tries again.
    if (auto err = Rotate(period_name_)) return err;
  }
  ssize_t n = ::write(fd_, line.data(), line.size());
  if (n < 0) return Fail(std::strerror(errno));
  return std::nullopt;
}

Status RotatingLogWriter::Rotate(const std::string& new_name) {
  // Append mode continues a file that already exists for this period; the old descriptor is closed
  // only after this one opens.
  int fd = ::open(new_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("open " + new_name + ": " + std::strerror(errno));

  // Clean-up: under an exclusive lock file, keep the newest files by name.
  const std::string lock_name = new_name + "_lock";
  // O_EXCL lets only one writer prune at a time; when the lock file already exists, pruning is
  // skipped and reported on standard error, while the new file is still used.
  int lock_fd = ::open(lock_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (lock_fd < 0) {
    std::string report = std::string("failed to rotate: open ") + lock_name + ": " + std::strerror(errno) + "\n";
    (void)!::write(STDERR_FILENO, report.data(), report.size());
  } else {
    std::vector<std::string> matches;
    const std::string dir = Dirname(glob_);
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string path = (dir == "/" ? "/" : dir + "/") + e->d_name;
        if (::fnmatch(glob_.c_str(), path.c_str(), 0) != 0) continue;
        if (EndsWith(path, "_lock") || EndsWith(path, "_symlink")) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        matches.push_back(std::move(path));
      }
      ::closedir(d);
    }
    // Name order is taken as age order, so the pattern's date fields decide which files count as
    // oldest.
    std::sort(matches.begin(), matches.end());
    std::erase_if(deletions_, [](auto& f) { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (matches.size() > static_cast<size_t>(kFilesKept)) {
      // With five matches, the first two by name are deleted and three remain; the file just
      // opened is among the matches when it fits the glob.
      matches.resize(matches.size() - kFilesKept);
      // The future is stored because a std::async future blocks in its destructor until its task
      // ends; keeping it lets Rotate return at once.
      deletions_.push_back(std::async(std::launch::async, [old = std::move(matches)] {
        for (const auto& path : old) ::unlink(path.c_str());
      }));
    }
    ::close(lock_fd);
    ::unlink(lock_name.c_str());
  }

  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  current_name_ = new_name;
  return std::nullopt;
}

void RotatingLogWriter::Close() {
  std::vector<std::future<void>> pending;
  {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    current_name_.clear();
    pending.swap(deletions_);
  }
  for (auto& f : pending) f.wait();
}

namespace {
std::mutex writer_mutex;
std::shared_ptr<RotatingLogWriter> process_writer;
}  // namespace

std::shared_ptr<LogWriter> GetLogWriter() {
  std::lock_guard lock(writer_mutex);
  if (process_writer) return process_writer;
  auto created = RotatingLogWriter::Create(JoinPath(LogDir(), LowerExeName() + "-%Y%m%d.log"));
  // A failure is not cached, so each later call tries again and logs again.
  if (!created) {
    KW_LOG("failed to create rotatelogs", created.error().message);
    KW_LOG("use stdout");
    return StandardOutputWriter();
  }
  process_writer = *created;
  return process_writer;
}

void CloseLogWriter() {
  // Switching first keeps later program-log lines off this writer, whose next Write would
  // otherwise reopen a file after Close.
  SetLogDestination(StandardOutputWriter());
  std::shared_ptr<RotatingLogWriter> writer;
  {
    std::lock_guard lock(writer_mutex);
    writer.swap(process_writer);
  }
  if (writer) writer->Close();
}

}  // namespace kw::runtime
