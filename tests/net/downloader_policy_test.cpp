// The download controller's policy against scripted engines: which outcome each sequence of
// engine results leads to, and what every attempt was started with.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/headless_loop.h"
#include "base/text.h"
#include "net/download/downloader.h"
#include "net/downloader_fake_engine.h"
#include "package/verification.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using test::Outcome;
using test::Script;
using test::ScriptedEngine;
using test::TempDir;

// One recorded OnFinished call. The tag is the one the harness sets on the controller, and the
// name is the target path, so tests can check that both are echoed back unchanged.
struct Finished {
  bool finished;
  int code;
  int tag;
  std::string fileName;
};

// One controller over scripted engines, with its events recorded.
struct Harness {
  // Every engine the controller asks for is a new ScriptedEngine over the same shared script. The
  // script's records (started settings, created, alive, abort and resume calls) therefore cover
  // every attempt of one download, not just the last engine.
  explicit Harness(std::vector<Outcome> outcomes) {
    script->outcomes.assign(outcomes.begin(), outcomes.end());
    services.engineFactory = [this] { return std::make_unique<ScriptedEngine>(loop, script); };
    // An empty host means the system has no proxy, so the controller gets false. A test that fills
    // systemProxy before Start makes the system-proxy fallback available.
    services.getSystemProxy = [this](SystemProxy& proxy) {
      if (systemProxy.host.empty()) return false;
      proxy = systemProxy;
      return true;
    };
    // Lets a test make opening an existing target fail as if locked (EBUSY) or creating it fail
    // (EACCES). The message text is what the log checks look for later.
    services.openFile = [this](const std::filesystem::path& path, TargetFile::Mode mode) {
      if (mode == TargetFile::Mode::OpenExisting && failOpenExisting) {
        throw std::system_error(EBUSY, std::generic_category(), "locked by another process");
      }
      if (mode == TargetFile::Mode::CreateTruncate && failCreate) {
        throw std::system_error(EACCES, std::generic_category(), "cannot create");
      }
      return std::make_unique<TargetFile>(path, mode);
    };
    // Built last, once every service is filled in. The lambdas capture this, so the harness must
    // stay where it was built for as long as the controller can call them.
    downloader = std::make_unique<TDownloader>(loop, services);
    downloader->Tag = 42;
    // Outcomes are only recorded here. Tests assert that exactly one arrives and that none arrives
    // from inside Start.
    downloader->OnFinished = [this](bool f, int code, int tag, const std::string& name) {
      events.push_back({f, code, tag, name});
    };
    downloader->OnLog = [this](const std::string& line) { log.push_back(line); };
  }

  // Runs the loop until the first outcome, then drains whatever else is queued.
  void runToOutcome() {
    // Stops as soon as any outcome is recorded, or after 20 seconds. The drain afterwards lets a
    // second outcome or deferred engine frees show up before the assertions.
    loop.runUntil([this] { return !events.empty(); }, std::chrono::seconds(20));
    drain();
  }
  void drain() {
    // A fixed 20 passes, not until the queue is empty. Work that keeps queueing more work past
    // that many turns is left pending.
    for (int i = 0; i < 20; ++i) loop.processPending();
  }
  bool logged(const std::string& prefix) const {
    for (const std::string& line : log) {
      // rfind with a start of 0 only matches at the beginning, so this is a starts-with test.
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  // Whether one log line holds every one of parts, in any wording around them.
  bool loggedWith(std::initializer_list<std::string> parts) const {
    // With an empty parts list, all_of is true for any line, so only an empty log gives false.
    for (const std::string& line : log) {
      if (std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
            return line.find(part) != std::string::npos;
          })) {
        return true;
      }
    }
    return false;
  }

  HeadlessLoop loop;
  TempDir dir;
  // The "sub" folder does not exist yet. Tests that need an existing target create it themselves,
  // and StartChecksItsArguments expects Start to create it.
  std::string target = (dir / "sub" / "KVR_Setup.exe").string();
  // Shared with every engine, so the records outlive engines that the controller has already
  // freed.
  std::shared_ptr<Script> script = std::make_shared<Script>();
  SystemProxy systemProxy;
  bool failOpenExisting = false;
  bool failCreate = false;
  DownloaderServices services;
  std::unique_ptr<TDownloader> downloader;
  std::vector<Finished> events;
  std::vector<std::string> log;
};

// Payload for the cases that check a digest. Its MD5 is computed once, and tests compare it
// lower-case or upper-cased via toUpper.
const std::string kContent(100000, 'k');
const std::string kContentMd5 = Md5Hex(kContent);

// Argument-less outcomes, written like the library's done() and fail() so the case table reads
// alike.
Outcome writeFailed() {
  return {Outcome::WriteFailed};
}
Outcome throwOnStart() {
  return {Outcome::ThrowOnStart};
}

// attempts is the expected number of engine starts, i.e. script->started.size(), counting the
// first attempt and every re-download.
struct PolicyCase {
  const char* name;
  std::vector<Outcome> outcomes;
  std::function<void(Harness&)> setUp;
  bool finished;
  int code;
  std::size_t attempts;
};

TEST(DownloaderPolicy, OutcomesOfScriptedEngines) {
  using test::done;
  using test::fail;
  using test::rangesIgnored;
  using test::stall;
  // Set-ups run after the harness exists and before Start, so they can change limits, MD5 settings
  // or the system proxy for that case only.
  const auto none = [](Harness&) {};
  const auto withMd5 = [](std::string expected) {
    return [expected](Harness& h) {
      h.downloader->CheckMD5 = true;
      h.downloader->ExpectedMD5 = expected;
    };
  };
  const auto withSystemProxy = [](Harness& h) { h.systemProxy = {"proxy.lan", "3128"}; };
  // Codes as this table expects them: 0 success, 1 a final stall, 2 a final failure, 4 ranges
  // ignored or an MD5 mismatch on the last re-download (still finished), 6 MD5 checked with an
  // empty expected value, 7 a write error, -1 an engine that throws on start. For example, four
  // fail() with no system proxy give 4 starts and code 2. With a system proxy a fifth start goes
  // through it, but not once the fourth attempt reported 0.1 % arrived.
  const std::vector<PolicyCase> cases = {
      {"complete", {done()}, none, true, 0, 1},
      {"fourth failure without a system proxy",
       {fail(), fail(), fail(), fail()},
       none,
       false,
       2,
       4},
      {"fifth failure, the last through the system proxy",
       {fail(), fail(), fail(), fail(), fail()},
       withSystemProxy,
       false,
       2,
       5},
      {"system proxy not tried once 0.1 % arrived",
       {fail(), fail(), fail(), fail(0.1), fail()},
       withSystemProxy,
       false,
       2,
       4},
      {"system proxy attempt succeeds",
       {fail(), fail(), fail(), fail(), done()},
       withSystemProxy,
       true,
       0,
       5},
      {"failures then success", {fail(), fail(), fail(), done()}, none, true, 0, 4},
      {"no re-downloads allowed",
       {fail(), done()},
       [](Harness& h) { h.downloader->FMaxReDownCount = 0; },
       false,
       2,
       1},
      {"stall after the third re-download",
       {stall(), stall(), stall(), stall()},
       none,
       false,
       1,
       4},
      {"stalls and failures share the count",
       {stall(), fail(), stall(), fail()},
       none,
       false,
       2,
       4},
      {"ranges ignored, then one part", {rangesIgnored(), done()}, none, true, 0, 2},
      {"ranges ignored after the last re-download",
       {rangesIgnored(), rangesIgnored(), rangesIgnored(), rangesIgnored()},
       none,
       true,
       4,
       4},
      {"MD5 expected but empty", {done(kContent)}, withMd5(""), true, 6, 1},
      {"MD5 matches", {done(kContent)}, withMd5(kContentMd5), true, 0, 1},
      {"upper-case expected MD5 matches",
       {done(kContent)},
       withMd5(toUpper(kContentMd5)),
       true,
       0,
       1},
      {"MD5 mismatch, then a good copy",
       {done("bad"), done(kContent)},
       withMd5(kContentMd5),
       true,
       0,
       2},
      {"MD5 mismatch after the last re-download",
       {done("bad"), done("bad"), done("bad"), done("bad")},
       withMd5(kContentMd5),
       true,
       4,
       4},
      {"write error is final at once", {writeFailed(), done()}, none, false, 7, 1},
      {"engine start raises", {throwOnStart()}, none, false, -1, 1},
  };
  // A fresh harness per case, so no script, counters, files or proxy choice leak between cases.
  for (const PolicyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.outcomes);
    c.setUp(h);
    h.downloader->Start(h.target, "http://dl.example/KVR_Setup.exe");
    EXPECT_TRUE(h.events.empty()) << "an outcome arrived from inside Start";
    h.runToOutcome();
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].finished, c.finished);
    EXPECT_EQ(h.events[0].code, c.code);
    EXPECT_EQ(h.events[0].tag, 42);
    EXPECT_EQ(h.events[0].fileName, h.target);
    // Counts starts across all engines of the case, including the one through the system proxy.
    EXPECT_EQ(h.script->started.size(), c.attempts);
    EXPECT_FALSE(h.script->destroyedInsideOwnEvent);
    // The target is never deleted on a final outcome.
    EXPECT_TRUE(std::filesystem::exists(h.target));
  }
}

// Five failures with a system proxy: the first attempt plus four re-downloads. The last is
// switched to the system proxy with NTLM and leaves FProxyType at ptWindowsIE.
TEST(DownloaderPolicy, SystemProxyAttemptCarriesTheProxyAndCountsAsReDownload) {
  Harness h({test::fail(), test::fail(), test::fail(), test::fail(), test::fail()});
  h.systemProxy = {"proxy.lan", "3128"};
  h.downloader->Start(h.target, "http://dl.example/f");
  h.runToOutcome();
  ASSERT_EQ(h.script->started.size(), 5u);
  // The proxy is only added for the fallback attempt. The earlier attempts go out direct.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(h.script->started[i].Proxy, "");
  const MultipartSettings& last = h.script->started[4];
  EXPECT_EQ(last.Proxy, "proxy.lan");
  EXPECT_EQ(last.ProxyPort, "3128");
  EXPECT_EQ(last.ProxyAuth, ProxyAuthKind::Ntlm);
  EXPECT_EQ(h.downloader->FProxyType, ptWindowsIE);
  EXPECT_EQ(h.downloader->FReDownCount, 4);
  // With nobody to ask, the controller went on through the proxy by itself, and said which.
  EXPECT_TRUE(h.loggedWith({"proxy.lan", "3128"}));
}

// A reply that ignores ranges makes the next attempt use one part. The controller's PartCount
// stays 1 afterwards, and the switch counts as one re-download.
TEST(DownloaderPolicy, RangesIgnoredDeletesTheFileAndUsesOnePartForGood) {
  Harness h({test::rangesIgnored(), test::done()});
  // A resumable target longer than the payload: only a deleted file ends as the payload alone.
  std::filesystem::create_directories(std::filesystem::path(h.target).parent_path());
  test::writeFileBytes(h.target, "stale bytes of an earlier run");
  test::writeFileBytes(h.target + ".dat", "[GLOBAL]\n");
  h.downloader->Start(h.target, "http://dl.example/f");
  // Read right after Start: the first engine is started inside Start, with the default of four
  // parts, even though its outcome is delivered later.
  EXPECT_EQ(h.script->started[0].PartCount, 4);
  h.runToOutcome();
  ASSERT_EQ(h.script->started.size(), 2u);
  EXPECT_EQ(h.script->started[1].PartCount, 1);
  EXPECT_EQ(h.downloader->PartCount, 1);
  EXPECT_EQ(h.downloader->FReDownCount, 1);
  EXPECT_EQ(test::readFileBytes(h.target), "payload");
}

// Checks how the controller's properties map onto the engine settings. The state file is the
// target name plus ".dat", and the expected MD5 is passed on as DownloadConfigMD5.
TEST(DownloaderPolicy, EveryAttemptGetsTheSettingsAndAnOpenFile) {
  Harness h({test::done()});
  h.downloader->ExpectedMD5 = "ABC";
  h.downloader->NoStateFile = true;
  h.downloader->DefaultContentLength = 77;
  h.downloader->TimeOut = 5;
  h.downloader->Start(h.target, "http://dl.example/f");
  h.runToOutcome();
  ASSERT_EQ(h.script->started.size(), 1u);
  const MultipartSettings& s = h.script->started[0];
  EXPECT_EQ(s.URL, "http://dl.example/f");
  EXPECT_EQ(s.StateFileName, h.target + ".dat");
  EXPECT_EQ(s.DownloadConfigMD5, "ABC");
  EXPECT_TRUE(s.NoStateFile);
  EXPECT_EQ(s.DefaultContentLength, 77);
  EXPECT_EQ(s.TimeOut, 5u);
  EXPECT_EQ(s.Proxy, "");
  EXPECT_TRUE(h.script->fileAttachedAtStart);
}

// With a user proxy, Start removes the state file at once (checked before the loop runs) and
// restarts on one part, so the partial "half" is discarded. The password reaches the engine but no
// log line; the expected log text stops at "pass:".
TEST(DownloaderPolicy, UserProxyStartsOverOnOneConnectionAndKeepsThePasswordOutOfTheLog) {
  Harness h({test::done()});
  std::filesystem::create_directories(std::filesystem::path(h.target).parent_path());
  test::writeFileBytes(h.target, "half");
  test::writeFileBytes(h.target + ".dat", "[GLOBAL]\n");
  h.downloader->FProxyType = ptUserProxy;
  h.downloader->ProxyHost = "corp-proxy";
  h.downloader->ProxyPort = "8080";
  h.downloader->ProxyUser = "alice";
  h.downloader->ProxyPassword = "s3cret";
  h.downloader->Start(h.target, "http://dl.example/f");
  EXPECT_FALSE(std::filesystem::exists(h.target + ".dat"));
  h.runToOutcome();
  const MultipartSettings& s = h.script->started.at(0);
  EXPECT_EQ(s.PartCount, 1);
  EXPECT_EQ(s.Proxy, "corp-proxy");
  EXPECT_EQ(s.ProxyPort, "8080");
  EXPECT_EQ(s.ProxyUsername, "alice");
  EXPECT_EQ(s.ProxyPassword, "s3cret");
  EXPECT_EQ(s.ProxyAuth, ProxyAuthKind::Ntlm);
  EXPECT_EQ(test::readFileBytes(h.target), "payload");  // "half" was thrown away
  for (const std::string& line : h.log) EXPECT_EQ(line.find("s3cret"), std::string::npos);
  EXPECT_TRUE(
      h.logged("InitHttp(FProxyType = ptUserProxy) host:corp-proxy, port:8080, "
               "name:alice, pass:"));
}

// With no re-downloads left, the one failure is final, yet the controller still switches to the
// system proxy for a later retry.
TEST(DownloaderPolicy, RetryWithProxyOnlyWhenAProxyIsChosen) {
  Harness h({test::fail(), test::done()});
  h.downloader->FMaxReDownCount = 0;
  h.downloader->Start(h.target, "http://dl.example/f");
  h.runToOutcome();
  ASSERT_EQ(h.events.size(), 1u);
  // The final failure switched to the system proxy, so the owner may retry through it.
  EXPECT_EQ(h.downloader->FProxyType, ptWindowsIE);
  h.downloader->FProxyType = ptNoProxy;
  // With no proxy chosen, RetryWithProxy starts nothing. The started count stays at one.
  h.downloader->RetryWithProxy();
  EXPECT_EQ(h.script->started.size(), 1u);
  h.downloader->FProxyType = ptUserProxy;
  h.downloader->ProxyHost = "p";
  h.downloader->ProxyPort = "1";
  h.downloader->RetryWithProxy();
  // Cleared because runToOutcome returns as soon as any event exists. Without this it would return
  // on the first outcome instead of the retry's.
  h.events.clear();
  h.runToOutcome();
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_TRUE(h.events[0].finished);
  EXPECT_EQ(h.script->started.size(), 2u);
  EXPECT_EQ(h.downloader->FReDownCount, 2);
}

// The existing target cannot be opened, so its bytes are hashed instead of downloading. A match
// (case ignored) finishes with code 0, a mismatch fails with code 5. Start returns false either
// way, and no engine is ever started.
TEST(DownloaderPolicy, LockedTargetWithTheExpectedMd5IsCompleteWithoutTheNetwork) {
  for (bool matches : {true, false}) {
    SCOPED_TRACE(matches);
    Harness h({test::done()});
    std::filesystem::create_directories(std::filesystem::path(h.target).parent_path());
    test::writeFileBytes(h.target, kContent);
    test::writeFileBytes(h.target + ".dat", "[GLOBAL]\n");
    h.failOpenExisting = true;
    h.downloader->CheckMD5 = true;
    h.downloader->ExpectedMD5 = matches ? toUpper(kContentMd5) : Md5Hex("other");
    EXPECT_FALSE(h.downloader->Start(h.target, "http://dl.example/f"));
    h.runToOutcome();
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].finished, matches);
    EXPECT_EQ(h.events[0].code, matches ? 0 : 5);
    EXPECT_TRUE(h.script->started.empty()) << "the engine was started";
    EXPECT_TRUE(h.loggedWith({h.target, "locked by another process"}));
  }
}

// A target that cannot be created fails with code 5. As elsewhere, the outcome arrives on a later
// turn, not inside Start.
TEST(DownloaderPolicy, TargetThatCannotBeCreatedFails) {
  Harness h({test::done()});
  h.failCreate = true;
  EXPECT_FALSE(h.downloader->Start(h.target, "http://dl.example/f"));
  EXPECT_TRUE(h.events.empty());
  h.runToOutcome();
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_FALSE(h.events[0].finished);
  EXPECT_EQ(h.events[0].code, 5);
  EXPECT_TRUE(h.loggedWith({h.target, "cannot create"}));
}

// Start reports bad arguments by throwing std::invalid_argument. A usable argument is stored
// before the check that throws, and empty or one-character arguments fall back to the stored
// FileName and URL. That is how the last call with two empty strings succeeds.
TEST(DownloaderPolicy, StartChecksItsArguments) {
  Harness h({test::done(), test::done()});
  const auto message = [&](const std::string& file, const std::string& url) {
    try {
      h.downloader->Start(file, url);
    } catch (const std::invalid_argument& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(h.target, ""), "URL is Empty!");
  EXPECT_EQ(h.downloader->FileName, h.target);    // a good argument is kept even so
  EXPECT_EQ(message("x", "u"), "URL is Empty!");  // one character replaces nothing
  h.downloader->FileName.clear();
  EXPECT_EQ(message("", "http://dl.example/f"), "Save File Name is Empty!");
  EXPECT_EQ(h.downloader->URL, "http://dl.example/f");
  h.downloader->FileName = h.target;
  EXPECT_EQ(message("", ""), "no error");  // both stored: Start runs with them
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(h.target).parent_path()));
  h.runToOutcome();
  EXPECT_EQ(h.script->started.at(0).URL, "http://dl.example/f");
}

// For an outcome about to arrive, a silent engine and a failure alike: Stop aborts the engine
// once. Destroying the controller then leaves no outcome, no progress call and no live engine,
// even after queued work has been drained.
TEST(DownloaderPolicy, StopThenDestroyFiresNoEvent) {
  // Stopped while the outcome is on its way, and while nothing happens yet.
  for (Outcome outcome : {test::done(), Outcome{Outcome::Silent}, test::fail()}) {
    Harness h({outcome});
    int progress = 0;
    h.downloader->OnProgress = [&](int, std::int64_t, double, double, double) { ++progress; };
    h.downloader->Start(h.target, "http://dl.example/f");
    h.downloader->Stop();
    EXPECT_EQ(h.script->abortCalls, 1);
    h.downloader.reset();
    h.drain();
    EXPECT_TRUE(h.events.empty());
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(h.script->alive, 0);
  }
}

// Four outcomes make four engines. Only the current one is still alive after the run, and none was
// destroyed inside its own event.
TEST(DownloaderPolicy, OldEnginesAreFreedOnALaterTurnNotInsideTheirEvents) {
  Harness h({test::fail(), test::stall(), test::rangesIgnored(), test::done()});
  h.downloader->Start(h.target, "http://dl.example/f");
  h.runToOutcome();
  EXPECT_EQ(h.script->created, 4);
  EXPECT_FALSE(h.script->destroyedInsideOwnEvent);
  EXPECT_EQ(h.script->alive, 1);  // only the current engine is left
}

// Resume uses the engine's own resume only when the state file exists. The test writes it itself,
// standing in for what the engine's pause leaves, and resumeCode makes that resume report
// completion.
TEST(DownloaderPolicy, PauseClosesTheFileAndResumeContinues) {
  Outcome silent{Outcome::Silent};
  silent.resumeCode = engine_code::kOk;  // resume finds every part complete
  Harness h({silent});
  h.downloader->Start(h.target, "http://dl.example/f");
  h.drain();
  h.downloader->Pause();
  test::writeFileBytes(h.target + ".dat", "[GLOBAL]\n");  // what the engine's pause leaves
  h.downloader->Resume();
  EXPECT_EQ(h.script->resumeCalls, 1);
  h.runToOutcome();
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_TRUE(h.events[0].finished);
  EXPECT_EQ(h.events[0].code, 0);
}

// Without a state file, Resume starts a new attempt instead. That is a second start, and it ends
// with the target holding only the new payload.
TEST(DownloaderPolicy, ResumeWithoutAStateFileStartsAfresh) {
  Harness h({Outcome{Outcome::Silent}, test::done()});
  h.downloader->Start(h.target, "http://dl.example/f");
  h.drain();
  h.downloader->Pause();
  h.downloader->Resume();  // no state file was written
  EXPECT_EQ(h.script->resumeCalls, 0);
  h.runToOutcome();
  EXPECT_EQ(h.script->started.size(), 2u);
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.events[0].code, 0);
  EXPECT_EQ(test::readFileBytes(h.target), "payload");
}

// The scripted engine reports progress in four steps. The handler throws on each one, yet every
// call still happens, the message is logged and the download finishes with code 0.
TEST(DownloaderPolicy, ProgressIsForwardedAndAFaultyHandlerOnlyLogged) {
  Harness h({test::done(kContent)});
  std::vector<double> percents;
  h.downloader->OnProgress = [&](int tag, std::int64_t bytes, double percent, double, double) {
    EXPECT_EQ(tag, 42);
    EXPECT_LE(bytes, static_cast<std::int64_t>(kContent.size()));
    percents.push_back(percent);
    throw std::runtime_error("bad handler");
  };
  h.downloader->Start(h.target, "http://dl.example/f");
  h.runToOutcome();
  EXPECT_EQ(percents, (std::vector<double>{25, 50, 75, 100}));
  EXPECT_TRUE(h.loggedWith({"bad handler"}));
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.events[0].code, 0);
  EXPECT_EQ(h.downloader->GetContentLength(), static_cast<std::int64_t>(kContent.size()));
}

// fullPass false means the verdict came from the hash kept while the parts arrived, not from
// reading the whole file again at the end.
TEST(DownloaderPolicy, Md5VerdictComesFromThePrefixHashedWhileThePartsArrived) {
  Harness h({test::done(kContent)});
  h.downloader->CheckMD5 = true;
  h.downloader->ExpectedMD5 = kContentMd5;
  h.downloader->Start(h.target, "http://dl.example/f");
  h.runToOutcome();
  ASSERT_EQ(h.events.size(), 1u);
  EXPECT_EQ(h.events[0].code, 0);
  const TDownloader::Md5Timing& timing = h.downloader->LastMd5Timing();
  EXPECT_TRUE(timing.measured);
  EXPECT_EQ(timing.length, static_cast<std::int64_t>(kContent.size()));
  EXPECT_FALSE(timing.fullPass);
}

// Each completion is a failure whatever its number: a 2xx status is still an HTTP status, not the
// engine's success. With no re-downloads left each ends with code 2.
TEST(DownloaderPolicy, TheKindOfACompletionDecidesNotItsNumber) {
  // A server's status or a socket error with the number of one of the engine's own codes.
  for (const auto& [kind, code] :
       {std::pair{EngineOutcome::kHttpStatus, 200}, std::pair{EngineOutcome::kHttpStatus, 201},
        std::pair{EngineOutcome::kHttpStatus, 204}, std::pair{EngineOutcome::kHttpStatus, 503},
        std::pair{EngineOutcome::kConnectFailed, 200}}) {
    SCOPED_TRACE(code);
    Outcome failure = test::fail();
    failure.failAs = kind;
    failure.code = code;
    Harness h({failure});
    h.downloader->FMaxReDownCount = 0;
    h.downloader->Start(h.target, "http://dl.example/f");
    h.runToOutcome();
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_FALSE(h.events[0].finished);
    EXPECT_EQ(h.events[0].code, 2);
  }
}

// Known numbers map to fixed words. Any other number falls back to "socket error" followed by the
// number.
TEST(DownloaderWords, SocketErrorNumbers) {
  const std::pair<int, const char*> cases[] = {
      {10061, "connection refused"},
      {10054, "connection reset"},
      {10060, "connection timed out"},
      {20006, "host name not found"},
      {20008, "bad reply header"},
      {20035, "TLS handshake failed"},
      {20060, "server certificate not trusted"},
      {12345, "socket error 12345"},
  };
  for (const auto& [code, words] : cases) EXPECT_EQ(SocketErrorText(code), words) << code;
}

}  // namespace
}  // namespace kvr
