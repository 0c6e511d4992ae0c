// kvr-fetch URL FILE [options]: downloads one file with the installer's download controller and
// transfer engine, on the emulated machine that KVR_PREFIX names (or directly without one).
// Run again after an interruption, it resumes from the state file beside FILE.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/headless_loop.h"
#include "fetch_options.h"
#include "fetch_system.h"
#include "install/installer_http_settings.h"
#include "net/download/downloader.h"
#include "net/download/downloader_services.h"
#include "net/engine/download_state_file.h"
#include "net/http/http_context.h"
#include "platform/machine.h"
#include "progress_view.h"

namespace {

using namespace kvr;
using namespace kvr::fetch;

// Set by the signal handlers and polled by the loop's timer; it is atomic because the handler may
// run at any moment.
std::atomic<bool> gInterrupted{false};

extern "C" void onSignal(int) {
  gInterrupted = true;
}

// done tells a reported finish from an interrupted loop; finished and code hold what OnFinished
// reported.
struct Outcome {
  bool done = false;
  bool finished = false;
  int code = 0;
};

int run(const FetchOptions& options) {
  // On Windows ownMachinePrefix is empty; on POSIX systems it is a folder under the user's cache.
  std::unique_ptr<Machine> machine = openMachine(ownMachinePrefix());
  HttpContext context(*machine, installerHttpSettings());
  HeadlessLoop loop;

  // Made absolute and normalised once, then used alike for Start, the messages and
  // stateFileNameOf.
  const std::string file = std::filesystem::absolute(options.file).lexically_normal().string();
  const bool terminal = stdoutIsTerminal();
  Outcome outcome;
  const auto startedAt = std::chrono::steady_clock::now();
  // firstBytes keeps the count from the first progress report, -1 until one arrives. That count
  // can include bytes resumed from an earlier run, so the speed at the end covers only this run:
  // resuming at 40 MiB and ending at 100 MiB counts 60 MiB.
  std::int64_t firstBytes = -1, lastBytes = 0;

  auto downloader = std::make_unique<TDownloader>(
      loop, MachineDownloaderServices(loop, context, DownloaderPaths::kLocal));
  downloader->PartCount = options.parts;
  downloader->TimeOut = static_cast<unsigned>(options.timeout);
  downloader->FMaxReDownCount = options.retries;
  downloader->CheckMD5 = !options.md5.empty();
  downloader->ExpectedMD5 = options.md5;
  if (options.verbose) {
    downloader->OnLog = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  }
  // The speed is multiplied by 1000/8 before progressBar takes it as bytes per second; 800 becomes
  // 100000.
  downloader->OnProgress = [&](int, std::int64_t bytes, double percent, double speed, double) {
    if (firstBytes < 0) firstBytes = bytes;
    lastBytes = bytes;
    if (!terminal) return;
    const std::string bar =
        progressBar(bytes, downloader->GetContentLength(), percent, speed * 1000.0 / 8.0, 78);
    std::printf("\r%s", bar.c_str());
    std::fflush(stdout);
  };
  // Records the result and ends loop.run(); done = true is how the code below tells this apart
  // from an interrupt.
  downloader->OnFinished = [&](bool finished, int code, int, const std::string&) {
    outcome = {true, finished, code};
    loop.quit();
  };

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // Signals are only noted by the handler; the loop acts on them.
  loop.startTimer(
      std::chrono::milliseconds(100),
      [&] {
        // Polled every 100 ms, so an interrupt ends the loop within about that long.
        if (gInterrupted) loop.quit();
      },
      true);

  downloader->Start(file, options.url);
  // Returns once OnFinished or the interrupt timer calls quit.
  loop.run();
  // Ends the line the progress bar kept redrawing.
  if (terminal) std::printf("\n");

  // Without a report from OnFinished, the loop was ended by a signal. 130 is the usual status for
  // an interrupt: 128 plus SIGINT's number 2.
  if (!outcome.done) {
    downloader->Stop();  // writes the state file, so that the next run resumes
    downloader.reset();
    std::fprintf(stderr, "kvr-fetch: interrupted; run again to resume %s\n", file.c_str());
    return 130;
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt).count();
  // Length, cause and MD5 timing are read here because the downloader is destroyed below.
  const std::int64_t length = downloader->GetContentLength();
  const std::string cause = downloader->FailureCause();
  if (options.verbose && downloader->LastMd5Timing().measured) {
    const TDownloader::Md5Timing& timing = downloader->LastMd5Timing();
    std::printf(
        "md5 verdict: %.1f ms after the last byte; %lld of %lld bytes hashed while "
        "downloading, %lld from memory%s; transfer held back for the hash %d times, %d cut "
        "short\n",
        std::chrono::duration<double, std::milli>(timing.delay).count(),
        static_cast<long long>(timing.hashedBeforeEnd), static_cast<long long>(timing.length),
        static_cast<long long>(timing.fromMemory), timing.fullPass ? " (full pass)" : "",
        timing.writerWaits, timing.writerWaitsCutShort);
  }
  downloader.reset();

  // Only a finished download whose code is kComplete counts. Any other pair is printed with its
  // text, and the program exits 1.
  const bool success = outcome.finished && outcome.code == download_result::kComplete;
  if (success) {
    // Complete: the state file has served its purpose.
    std::error_code ignored;
    // Errors are ignored, so a state file that is already gone is no problem.
    std::filesystem::remove(stateFileNameOf(file), ignored);
    // max with 0 covers the run in which no progress report came and firstBytes is still -1.
    const double fetched = static_cast<double>(lastBytes - std::max<std::int64_t>(firstBytes, 0));
    std::printf("%s: complete, %s in %.2f s (%s/s)%s\n", file.c_str(),
                formatBytes(static_cast<double>(length)).c_str(), seconds,
                formatBytes(seconds > 0 ? fetched / seconds : 0).c_str(),
                options.md5.empty() ? "" : ", MD5 verified");
    return 0;
  }
  // The result code says what became of the download; the cause says why the last attempt
  // failed, which is what a person can act on.
  std::printf("%s: failed with result (%s, %d): %s%s%s\n", file.c_str(),
              outcome.finished ? "true" : "false", outcome.code,
              DownloadResultText(outcome.finished, outcome.code).c_str(), cause.empty() ? "" : ": ",
              cause.c_str());
  return 1;
}

}  // namespace

// Exit status: 0 for help or a complete file, 2 for bad arguments, 1 for a failed download, 130
// when interrupted, 3 when run throws.
int main(int argc, char** argv) {
  FetchOptions options;
  const std::string error =
      parseFetchOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  // Checked before the error. "--help --bogus" sets help before the unknown option stops parsing,
  // so it prints the usage and exits 0. "--bogus --help" stops before help is seen and reports the
  // error.
  if (options.help) {
    std::fputs(kFetchUsage, stdout);
    return 0;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "kvr-fetch: %s\n%s", error.c_str(), kFetchUsage);
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "kvr-fetch: %s\n", failure.what());
    return 3;
  }
}
