// The fetch of the offer archive while the loading window is shown: one download into the
// temporary folder, retried on the backup hosts of the maker's products, waited for at most the
// given time while the loop keeps turning. A fetch still going when the wait is over may go on
// (the same way, backup hosts included) and report a late arrival, until it is abandoned.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/event_loop.h"

namespace kvr {

class Machine;
class TDownloader;

// The password of the served offer archives.
inline constexpr const char* kOfferArchivePassword = "zpt8_1975";
// The configuration entry of the archive.
inline constexpr const char* kOfferConfigEntry = "installer.upt";
// The largest archive fetched: its configuration is 4 MiB at most, packed, beside a few small
// entries. A server announcing more gets nothing stored.
inline constexpr std::size_t kMaxOfferArchiveBytes = 8 * 1024 * 1024;

// The entry "installer.upt" of the archive at path, decrypted and checked against its CRC, at
// most kMaxOfferConfigBytes; nullopt when the archive is missing, damaged, over a limit or the
// entry does not decrypt.
std::optional<std::string> ExtractOfferConfig(const std::filesystem::path& archive);

struct OfferFetchServices {
  EventLoop* loop = nullptr;
  Machine* machine = nullptr;
  // A download controller for the archive. Required.
  std::function<std::unique_ptr<TDownloader>()> makeDownloader;
  // The backup hosts for the archive, in the order to try them. Called on a worker thread.
  std::function<std::vector<std::string>()> backupHosts;
  // Runs work on a worker thread; false when none could be started. Absent: no backup hosts.
  std::function<bool(std::function<void()>)> runInBackground;
  // The clock of the time limit. Absent: the real one.
  const Clock* clock = nullptr;
  // One round of the wait. Absent: the loop's pending work, then 10 ms of sleep.
  std::function<void()> waitRound;
};

class OfferArchiveFetch {
 public:
  explicit OfferArchiveFetch(OfferFetchServices services);
  ~OfferArchiveFetch();
  OfferArchiveFetch(const OfferArchiveFetch&) = delete;
  OfferArchiveFetch& operator=(const OfferArchiveFetch&) = delete;

  // Downloads url into archivePath (a Windows path); with useBackupHosts a failed download is
  // started again on each backup host in turn. Returns within timeout: true when the archive
  // arrived whole in that time.
  // With onLate, a fetch that has not ended by the timeout goes on, and onLate runs on the loop
  // when the archive arrives later; without, or once abandoned, it is stopped.
  bool fetch(const std::string& url, const std::string& archivePath,
             std::chrono::milliseconds timeout, bool useBackupHosts,
             std::function<void()> onLate = {});
  // Stops a fetch that goes on after its wait; a late arrival is dropped from now on.
  void abandon();
  // A fetch is still going on after its wait.
  bool goingOnLate() const;

  // The host of the URL as requested, and the backup host that replaced it (empty when none).
  const std::string& originalHost() const { return originalHost_; }
  const std::string& backupHost() const;

 private:
  struct State;
  void tryNextHost(const std::shared_ptr<State>& state);
  void stopDownloader();

  OfferFetchServices services_;
  std::string originalHost_;
  std::shared_ptr<State> state_;
  std::unique_ptr<TDownloader> downloader_;
};

}  // namespace kvr
