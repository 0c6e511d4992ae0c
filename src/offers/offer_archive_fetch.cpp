/*
 * Fetches the offer archive and reads its configuration entry. ExtractOfferConfig opens the
 * downloaded archive with a password, CRC checks and limits on entry size and count, then returns
 * the named entry's text, or none on a missing file or any exception. OfferArchiveFetch::fetch
 * starts a download and blocks, running event-loop rounds until the download ends or the timeout
 * passes. Each fetch gets a new State, and callbacks hold only a weak pointer to it, so events
 * from an abandoned or replaced fetch are dropped. After a failure, tryNextHost can retry the
 * download on backup hosts, whose list is requested once per fetch. When the wait ends without a
 * result and onLate is given, the fetch continues, and onLate is posted to the loop when the
 * archive arrives.
 */
#include "offers/offer_archive_fetch.h"

#include <sstream>
#include <system_error>
#include <thread>

#include "net/download/downloader.h"
#include "net/http/url_host.h"
#include "offers/offer_config.h"
#include "package/zlb_archive.h"
#include "package/zlb_extract.h"
#include "platform/debug_trace.h"
#include "platform/machine.h"

namespace kvr {
namespace {

// The archive holds one configuration and a few more entries at most.
constexpr uint32_t kMaxOfferArchiveEntries = 64;

}  // namespace

std::optional<std::string> ExtractOfferConfig(const std::filesystem::path& archive) {
  std::error_code error;
  // Using the error_code overload means an unreadable path yields none instead of an exception.
  if (archive.empty() || !std::filesystem::is_regular_file(archive, error)) return std::nullopt;
  try {
    TZLBArc2 reader;
    reader.Password = kOfferArchivePassword;
    reader.OnDecryptStream = &TZipDeCompression::DecryptStream;
    reader.VerifyFileCRC = true;
    reader.MaxEntrySize = static_cast<int64_t>(kMaxOfferConfigBytes);
    reader.MaxEntries = kMaxOfferArchiveEntries;
    reader.Open(archive);
    std::ostringstream out;
    reader.ExtractByName(out, kOfferConfigEntry);
    if (!out) return std::nullopt;
    return std::move(out).str();
  } catch (const std::exception& failure) {
    debugTrace(std::string("offer archive: ") + failure.what());
    return std::nullopt;
  }
}

// Shared with the events and the worker thread, which may outlive a fetch.
struct OfferArchiveFetch::State {
  bool active = false;   // from the start until the fetch ended or was abandoned
  bool waiting = false;  // during the wait
  std::function<void()> onLate;
  // Set once the fetch has ended, whether it succeeded or not; this ends the wait loop.
  bool done = false;
  bool arrived = false;
  bool useBackupHosts = false;
  bool hostsRequested = false;
  bool hostsLoaded = false;
  std::vector<std::string> hosts;
  // Index of the next backup host to try within hosts.
  std::size_t nextHost = 0;
  std::string backupHost;
  std::string url;
  std::string archivePath;
};

OfferArchiveFetch::OfferArchiveFetch(OfferFetchServices services)
    : services_(std::move(services)), state_(std::make_shared<State>()) {}

OfferArchiveFetch::~OfferArchiveFetch() {
  abandon();
}

void OfferArchiveFetch::stopDownloader() {
  if (downloader_) {
    // The handler is detached first so it cannot run for this fetch once the downloader is
    // stopped.
    downloader_->OnFinished = nullptr;
    downloader_->Stop();
  }
}

void OfferArchiveFetch::abandon() {
  // Calling this again, or on a fetch that has already ended, does nothing.
  if (!state_->active) return;
  state_->active = false;
  state_->onLate = nullptr;
  stopDownloader();
}

bool OfferArchiveFetch::goingOnLate() const {
  return state_->active && !state_->waiting && !state_->done;
}

const std::string& OfferArchiveFetch::backupHost() const {
  return state_->backupHost;
}

void OfferArchiveFetch::tryNextHost(const std::shared_ptr<State>& state) {
  if (!state->active) return;
  if (!state->hostsLoaded) {
    // The host list is asked for only once. Failures that come before it arrives do nothing, and
    // the posted task resumes here.
    if (state->hostsRequested) return;
    state->hostsRequested = true;
    debugTrace("time2");
    // The host list may take several requests: a worker fetches it and the loop takes it up,
    // unless the wait has ended by then.
    const std::weak_ptr<State> weak = state;
    auto work = [this, weak, hostsOf = services_.backupHosts, loop = services_.loop] {
      std::vector<std::string> hosts = hostsOf();
      loop->post([this, weak, hosts = std::move(hosts)]() mutable {
        const std::shared_ptr<State> s = weak.lock();
        if (!s || !s->active) return;
        s->hostsLoaded = true;
        s->hosts = std::move(hosts);
        tryNextHost(s);
      });
    };
    // With no runner, no host source, or a runner that refuses the work, hosts stays empty, and
    // the fetch ends just below as done.
    if (services_.runInBackground && services_.backupHosts &&
        services_.runInBackground(std::move(work))) {
      return;
    }
    state->hostsLoaded = true;
  }
  if (state->nextHost >= state->hosts.size()) {
    state->done = true;
    // During the wait, active is left set, and the end of fetch clears it.
    if (!state->waiting) state->active = false;  // a late fetch ends here: no offers
    return;
  }
  const std::string host = state->hosts[state->nextHost++];
  state->backupHost = host;
  // Only the host is swapped, so each retry keeps the path of the original URL.
  state->url = replaceUrlHost(state->url, host);
  try {
    downloader_->Start(state->archivePath, state->url);
  } catch (const std::exception& failure) {
    debugTrace(std::string("offer archive: ") + failure.what());
    // If starting on a backup host throws, the whole fetch ends instead of moving on to the next
    // host.
    state->done = true;
  }
}

bool OfferArchiveFetch::fetch(const std::string& url, const std::string& archivePath,
                              std::chrono::milliseconds timeout, bool useBackupHosts,
                              std::function<void()> onLate) {
  EventLoop& loop = *services_.loop;
  const Clock& clock = services_.clock ? *services_.clock : systemClock();
  const auto deadline = clock.steadyNow() + timeout;

  // The previous fetch is deactivated before its State is replaced, so its callbacks find the old
  // State inactive or gone.
  abandon();
  state_ = std::make_shared<State>();
  State& state = *state_;
  state.active = true;
  state.waiting = true;
  state.onLate = std::move(onLate);
  state.useBackupHosts = useBackupHosts;
  state.url = url;
  state.archivePath = archivePath;
  originalHost_ = GetUrlHost(url);

  if (!downloader_) downloader_ = services_.makeDownloader();
  TDownloader& downloader = *downloader_;
  downloader.FMaxReDownCount = 0;
  downloader.NoStateFile = true;
  downloader.MaxContentLength = static_cast<std::int64_t>(kMaxOfferArchiveBytes);
  // The timeout is cut to whole seconds and is at least 1: 500 ms gives 1 s, and 2500 ms gives 2
  // s.
  downloader.TimeOut = static_cast<unsigned>(
      std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(timeout).count()));

  const std::weak_ptr<State> weak = state_;
  downloader.OnFinished = [this, weak](bool finished, int code, int, const std::string&) {
    const std::shared_ptr<State> s = weak.lock();
    if (!s || !s->active) return;
    debugTrace("doFinshedEvent_Freeware  " + std::to_string(code));
    const std::filesystem::path file = services_.machine->hostPath(s->archivePath);
    std::error_code error;
    // Success requires a finished download, code 0 and the file actually present at its host path.
    if (finished && code == 0 && std::filesystem::is_regular_file(file, error)) {
      debugTrace("time3");
      s->arrived = true;
      s->done = true;
      if (!s->waiting) {
        // Late: handled as it would have been in time, from the loop.
        s->active = false;
        // Dropped when this fetch (and with it its owner) is gone by the time the loop gets it.
        if (s->onLate)
          services_.loop->post([weak, late = std::move(s->onLate)] {
            if (weak.lock()) late();
          });
      }
      return;
    }
    if (!s->useBackupHosts) {
      s->done = true;
      if (!s->waiting) s->active = false;
      return;
    }
    tryNextHost(s);
  };

  try {
    downloader.Start(archivePath, url);
  } catch (const std::exception& failure) {
    debugTrace(std::string("offer archive: ") + failure.what());
    state.done = true;
  }

  debugTrace("time1");
  // The default round runs pending loop events, where the download and host callbacks change the
  // state, then sleeps 10 ms.
  const std::function<void()> round = services_.waitRound ? services_.waitRound : [&loop] {
    loop.processPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  while (!state.done && clock.steadyNow() < deadline) round();
  debugTrace("time4");

  const bool arrived = state.arrived;
  state.waiting = false;
  // The fetch is kept alive only when it is still running and a late taker exists.
  if (arrived || state.done || !state.onLate) {
    // Over, or too late without a taker: whatever arrives from now on is dropped.
    state.active = false;
    state.onLate = nullptr;
    stopDownloader();
  }
  // True only when the archive arrived within the wait. A late arrival is reported through onLate
  // alone.
  return arrived;
}

}  // namespace kvr
