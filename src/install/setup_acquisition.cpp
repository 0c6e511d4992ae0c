#include "install/setup_acquisition.h"

#include <exception>
#include <filesystem>

#include "base/atomic_file.h"
#include "install/unverified_setup.h"
#include "install/windows_files.h"
#include "platform/debug_trace.h"

namespace kvr {

namespace {

constexpr std::chrono::seconds kWatchInterval{1};

}  // namespace

SetupAcquisition::SetupAcquisition(Machine& machine, EventLoop& loop, AcquisitionServices services)
    : machine_(machine), loop_(loop), services_(std::move(services)) {}

SetupAcquisition::~SetupAcquisition() {
  *alive_ = false;
  if (watchTimer_ != 0) loop_.stopTimer(watchTimer_);
  for (TDownloader* downloader : {infoDownloader_.get(), setupDownloader_.get()}) {
    if (!downloader) continue;
    downloader->OnProgress = nullptr;
    downloader->OnFinished = nullptr;
  }
}

void SetupAcquisition::start(const std::string& downloadPath, AcquisitionEvents events) {
  // A new start (after a failure) counts its re-downloads afresh.
  stopWatch();
  if (setupDownloader_) {
    setupDownloader_->Stop();
    retire(std::move(setupDownloader_));
  }
  downloading_ = false;
  paused_ = false;
  heldOutcome_.reset();
  failure_ = {};
  events_ = std::move(events);
  downloadPath_ = downloadPath;
  files_ = downloadFiles(downloadPath);
  lastMD5_ = ReadLastMD5(machine_.hostPath(files_.stateFile),
                         static_cast<unsigned>(machine_.ansiCodePage()));
  std::error_code ignored;
  std::filesystem::remove(machine_.hostPath(files_.infoFile), ignored);
  createFolderTree(machine_, downloadPath_);

  const std::string sptUrl = ReadTestValue(machine_.hostPath(files_.testFile), kTestSptUrlKey);
  if (TestValueUsable(sptUrl)) {
    startInfoDownloader(sptUrl);
    return;
  }
  fetchRemoteInfo();
}

namespace {

// Fetches the remote download-info file and saves it; nothing is saved when nothing came.
void fetchAndSaveInfo(const AcquisitionServices& services, const std::filesystem::path& infoFile) {
  try {
    std::string text;
    if (!services.fetchDownloadInfo || !services.fetchDownloadInfo(DownloadInfoRemoteUrl(), text)) {
      return;
    }
    std::error_code error;
    if (!writeFileAtomically(infoFile, text, error)) {
      debugTrace("the download-info file could not be saved: " + error.message());
    }
  } catch (const std::exception& error) {
    debugTrace(std::string("download-info fetch: ") + error.what());
  }
}

}  // namespace

void SetupAcquisition::fetchRemoteInfo() {
  const std::filesystem::path infoFile = machine_.hostPath(files_.infoFile);
  if (!services_.runInBackground) {
    fetchAndSaveInfo(services_, infoFile);
    startSetupDownload();
    return;
  }
  // The request may wait for its whole time-out on each backup host: the window's thread must
  // not. The file is saved there too; the setup download starts on the loop.
  const unsigned attempt = ++attempt_;
  auto goOn = [alive = std::weak_ptr<bool>(alive_), this, attempt] {
    if (alive.lock() && attempt == attempt_) startSetupDownload();
  };
  const bool started =
      services_.runInBackground([services = services_, infoFile, &loop = loop_, goOn] {
        fetchAndSaveInfo(services, infoFile);
        loop.post(goOn);
      });
  if (!started) {
    debugTrace("download-info fetch: no thread could be started");
    loop_.post(goOn);
  }
}

void SetupAcquisition::startInfoDownloader(const std::string& url) {
  if (!infoDownloader_) {
    infoDownloader_ = std::make_unique<TDownloader>(loop_, services_.downloaderServices());
  }
  infoDownloader_->PartCount = 2;
  infoDownloader_->SetNoStateFile(true);
  infoDownloader_->OnFinished = [this](bool, int, int, const std::string&) {
    startSetupDownload();
  };
  try {
    if (infoDownloader_->Start(files_.infoFile, url)) return;
  } catch (const std::exception& error) {
    debugTrace(std::string("download-info override: ") + error.what());
    startSetupDownload();
  }
  // A start that failed reports through OnFinished, which goes on with the setup.
}

void SetupAcquisition::startSetupDownload() {
  if (events_.setupDownloadStarting) events_.setupDownloadStarting();
  loop_.processPending();

  const unsigned codePage = static_cast<unsigned>(machine_.ansiCodePage());
  currMD5_ = ReadDownloadInfoMD5(machine_.hostPath(files_.infoFile), codePage);
  setupURL_ = ReadDownloadInfoUrl(machine_.hostPath(files_.infoFile), codePage);
  CheckSetupMD5(machine_, lastMD5_, currMD5_, files_.setupFile);

  if (!setupDownloader_) {
    setupDownloader_ = std::make_unique<TDownloader>(loop_, services_.downloaderServices());
  }
  setupDownloader_->CheckMD5 = true;
  setupDownloader_->ExpectedMD5 = currMD5_;
  if (infoDownloader_) {
    // The info download found the way out (a proxy perhaps): the setup goes the same way.
    setupDownloader_->FProxyType = infoDownloader_->FProxyType;
    setupDownloader_->ProxyHost = infoDownloader_->ProxyHost;
    setupDownloader_->ProxyPort = infoDownloader_->ProxyPort;
    setupDownloader_->ProxyUser = infoDownloader_->ProxyUser;
    setupDownloader_->ProxyPassword = infoDownloader_->ProxyPassword;
    // This may run inside the info downloader's own completion event.
    retire(std::move(infoDownloader_));
  }
  setupDownloader_->OnProgress = [this](int, std::int64_t bytes, double percent, double, double) {
    setupProgress(bytes, percent);
  };
  setupDownloader_->OnFinished = [this](bool finished, int code, int, const std::string& fileName) {
    setupDownloadFinished(finished, code, fileName);
  };
  createFolderTree(machine_, downloadPath_);

  std::string url = setupURL_.empty() ? BuiltinSetupUrl() : setupURL_;
  const std::string kvrUrl = ReadTestValue(machine_.hostPath(files_.testFile), kTestKvrUrlKey);
  if (TestValueUsable(kvrUrl)) {
    const std::string md5 = ReadTestValue(machine_.hostPath(files_.testFile), kTestMd5Key);
    if (TestValueUsable(md5)) setupDownloader_->ExpectedMD5 = md5;
    url = kvrUrl;
  }
  downloading_ = true;
  startWatch();
  try {
    setupDownloader_->Start(files_.setupFile, url);
  } catch (const std::exception& error) {
    // No file name or URL: nothing can be downloaded.
    debugTrace(std::string("setup download: ") + error.what());
    setupDownloadFinished(false, download_result::kException, files_.setupFile);
  }
}

void SetupAcquisition::setupDownloadFinished(bool finished, int code, const std::string& fileName) {
  if (paused_) {
    // The cancel question is open: its answer decides whether this outcome still matters.
    heldOutcome_ = HeldOutcome{finished, code, fileName};
    return;
  }
  // From here on the download cannot be cancelled: the file is complete or given up.
  downloading_ = false;
  stopWatch();

  SetupDownloadOutcome outcome;
  outcome.finished = finished;
  outcome.code = code;
  outcome.fileName = fileName;
  outcome.setupFile = files_.setupFile;
  outcome.downloaderExists = setupDownloader_ != nullptr;
  TDownloader* downloader = setupDownloader_.get();
  outcome.acceptUnverified = [this, downloader, &fileName] {
    return AcceptUnverifiedSetup(fileName, files_.setupFile, downloader->GetContentLength(),
                                 machine_.hostPath(files_.setupFile));
  };
  const SetupDownloadAction action = DecideSetupDownloadAction(outcome);
  const std::string reason =
      action == SetupDownloadAction::kFail ? failureReason(finished, code) : std::string();
  if (action == SetupDownloadAction::kFail) {
    failure_ = downloader ? ClassifyDownloadFailure(finished, code, downloader->FailureCause(),
                                                    downloader->FReDownCount)
                          : SetupFailure{};
  }
  if (events_.outcome) events_.outcome(action, reason);
}

std::string SetupAcquisition::failureReason(bool finished, int code) const {
  const std::string cannot = "the setup could not be downloaded: ";
  if (!setupDownloader_) return cannot + "the download was given up";
  if (finished && code == download_result::kNoExpectedMd5) {
    return "the downloaded setup could not be checked: no MD5 was announced, and the file is not "
           "the announced size or not a program";
  }
  // The downloader names the cause of its last failed attempt (HTTP status, socket error, stall,
  // MD5 mismatch, target file); the result code is all there is otherwise.
  const std::string& cause = setupDownloader_->FailureCause();
  return cannot + (cause.empty() ? DownloadResultText(finished, code) : cause);
}

void SetupAcquisition::pause() {
  if (!downloading_) return;
  paused_ = true;
  if (setupDownloader_) setupDownloader_->Pause();
}

void SetupAcquisition::resume() {
  if (!paused_) return;
  paused_ = false;
  if (heldOutcome_) {
    // The outcome arrived meanwhile: a finished file stays closed, and the outcome goes on now.
    const HeldOutcome held = std::move(*heldOutcome_);
    heldOutcome_.reset();
    setupDownloadFinished(held.finished, held.code, held.fileName);
    return;
  }
  if (downloading_ && setupDownloader_) {
    setupDownloader_->Resume();
    // The time of the question is no silence of the server.
    watch_.restart(now());
  }
}

void SetupAcquisition::startWatch() {
  stopWatch();
  watch_ = TransferWatch();
  watch_.restart(now());
  watchTimer_ = loop_.startTimer(
      kWatchInterval, [this] { checkTransfer(); }, true);
}

void SetupAcquisition::stopWatch() {
  if (watchTimer_ != 0) loop_.stopTimer(watchTimer_);
  watchTimer_ = 0;
  if (watch_.waiting() && events_.waiting) events_.waiting(false);
  watch_ = TransferWatch();
}

void SetupAcquisition::checkTransfer() {
  if (!downloading_ || paused_) return;
  if (watch_.check(now()) && events_.waiting) events_.waiting(true);
}

void SetupAcquisition::setupProgress(std::int64_t bytes, double percent) {
  if (!downloading_) return;
  if (watch_.received(bytes, now()) && events_.waiting) events_.waiting(watch_.waiting());
  if (events_.progress) events_.progress(percent);
}

std::chrono::steady_clock::time_point SetupAcquisition::now() const {
  return (services_.clock ? *services_.clock : systemClock()).steadyNow();
}

void SetupAcquisition::detach() {
  if (!setupDownloader_) return;
  setupDownloader_->OnProgress = nullptr;
  setupDownloader_->OnFinished = nullptr;
}

void SetupAcquisition::release() {
  detach();
  setupDownloader_.reset();
}

void SetupAcquisition::deleteFiles() {
  DeleteDownloadFiles(machine_, downloadPath_);
}

void SetupAcquisition::retire(std::unique_ptr<TDownloader> downloader) {
  if (!downloader) return;
  // Its events are detached there too: one of them may be running now.
  std::shared_ptr<TDownloader> owned(std::move(downloader));
  loop_.post([owned]() mutable {
    owned->OnProgress = nullptr;
    owned->OnFinished = nullptr;
    owned->OnLog = nullptr;
    owned.reset();
  });
}

}  // namespace kvr
