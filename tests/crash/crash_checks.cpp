/*
 * Checks that recorded programs recover from crashes. Each check runs a workload under an
 * LD_PRELOAD recorder that logs the file events below a root, then builds a CrashModel from that
 * record and a snapshot taken before the run. For each picked state (a cut after an event plus a
 * choice of what unflushed data survives), it materialises the files into a fresh folder and
 * judges them. Whole-file writers must leave an old or the new version. The registry must keep at
 * least the committed transactions, as a prefix. A download must resume to exact bytes without
 * fetching more than its state file left unclaimed. Counts and the first failures collect in
 * CheckFigures.
 */
#include "crash_checks.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>

#include "base/md5.h"
#include "crash_state.h"
#include "crash_workload.h"
#include "net/engine/download_state_file.h"
#include "platform/posix/sqlite_registry_store.h"
#include "support/update_server.h"

// The process environment is read directly so runProgram can pass a child an edited copy of it.
extern char** environ;

namespace kvr::crash {
namespace {

// Only this many failure texts are stored for the summary; every failure still goes to stderr.
constexpr std::size_t kFailuresKept = 8;

struct ProgramRun {
  int status = -1;  // the exit code, or -1 when it did not exit
  std::string output;
};

// Runs a program with changes to this process's environment (an empty value removes the
// variable); its output (both streams) goes to outputFile and is returned.
ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      const std::filesystem::path& outputFile) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    // Variables the caller overrides are dropped here along with KVR_PREFIX and LD_PRELOAD, so a
    // child gets LD_PRELOAD only when the caller sets it.
    if (environment.count(name) == 0 && name != "KVR_PREFIX" && name != "LD_PRELOAD") {
      variables.push_back(text);
    }
  }
  for (const auto& [name, value] : environment) {
    // An empty value was already filtered out above and is not added back, which is how a variable
    // gets removed.
    if (!value.empty()) variables.push_back(name + "=" + value);
  }
  std::vector<char*> argv;
  // execve takes char*, and the strings stay alive in arguments and variables until the child has
  // been waited for.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  ProgramRun run;
  // Both streams share one truncated file, so each run's output starts empty.
  const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return run;
  const pid_t pid = fork();
  // In the child, the dup2 copies on 1 and 2 do not carry O_CLOEXEC, so they survive execve while
  // the original descriptor closes.
  if (pid == 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execve(argv[0], argv.data(), envp.data());
    // 127 marks a failed exec; _exit skips flushing the stdio buffers copied from the parent.
    _exit(127);
  }
  ::close(out);
  int status = 0;
  // status stays -1 when fork or waitpid fails or the child ends on a signal.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  std::ifstream in(outputFile, std::ios::binary);
  run.output.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return run;
}

std::optional<std::string> readWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  // Opening at the end makes tellg the file's size. A missing file gives nullopt, which the checks
  // treat apart from an empty file.
  std::string content(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

// Puts the recorder in front of a program's libraries. A sanitizer build's runtime wants to come
// first and refuses to start behind it; the recorder passes every call on, so the order does no
// harm.
void preloadRecorder(const CheckOptions& options, std::map<std::string, std::string>& environment) {
  environment["LD_PRELOAD"] = (options.binDir / "libkvr_crash_recorder.so").string();
  const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
  const std::string given = sanitizerOptions ? sanitizerOptions : "";
  // Any given ASAN_OPTIONS are kept and the link-order flag is appended with a ':' separator.
  environment["ASAN_OPTIONS"] = given + (given.empty() ? "" : ":") + "verify_asan_link_order=0";
}

// Runs a program under the recorder, recording what it changes below root; the loaded record.
std::optional<Record> recordRun(const CheckOptions& options, std::vector<std::string> arguments,
                                const std::filesystem::path& root,
                                std::map<std::string, std::string> environment,
                                const std::string& name, CheckFigures& figures) {
  const std::filesystem::path record = options.work / (name + ".record");
  // The old record is removed so a run that writes none cannot load the last run's.
  std::filesystem::remove(record);
  preloadRecorder(options, environment);
  environment[kRootVariable] = root.string();
  environment[kRecordVariable] = record.string();
  const ProgramRun run = runProgram(arguments, environment, options.work / (name + ".out"));
  if (run.status != 0) {
    figures.problem = "the recorded run failed (" + std::to_string(run.status) + "): " + run.output;
    return std::nullopt;
  }
  std::optional<Record> loaded = Record::load(record, figures.problem);
  // An empty record is still returned; only figures.problem records that nothing was seen.
  if (loaded && loaded->events().empty()) figures.problem = "nothing was recorded";
  return loaded;
}

// At most max of the states, spread evenly over them (all when max is 0), and of those the
// options' shard.
std::vector<CrashState> pick(const std::vector<CrashState>& all, const CheckOptions& options) {
  // With 1000 states, maxStates 150 and one shard, i runs from 0 to 149 and takes index i*1000/150
  // (0, 6, 13, ...). With shards 2, shard 1 takes the odd i. i stays below count, which is at most
  // all.size(), so the index stays in range. No states gives an empty list, and std::max keeps a
  // shards value of 0 from looping forever.
  const std::size_t count =
      options.maxStates == 0 ? all.size() : std::min(options.maxStates, all.size());
  std::vector<CrashState> chosen;
  for (std::size_t i = options.shard; i < count; i += std::max<std::size_t>(1, options.shards)) {
    chosen.push_back(all[i * all.size() / count]);
  }
  return chosen;
}

// Keeps the first few failures for the summary; a long run also tells each on stderr at once.
void addFailure(CheckFigures& figures, const CrashState& state, const std::string& what) {
  const std::string text = "cut after event " + std::to_string(state.cut) + " (" +
                           state.choice.describe() + "): " + what;
  std::fprintf(stderr, "%s: %s\n", figures.name.c_str(), text.c_str());
  // Every failure is printed, but only the first kFailuresKept are kept.
  if (figures.failures.size() < kFailuresKept) figures.failures.push_back(text);
}

// A long run tells how far it is on stderr, every hundred states.
void reportProgress(const CheckFigures& figures, std::size_t planned) {
  // Called after statesTried is incremented, so the first report comes at 100.
  if (figures.statesTried % 100 != 0) return;
  std::fprintf(stderr, "%s: %zu of %zu states tried, %zu recovered\n", figures.name.c_str(),
               figures.statesTried, planned, figures.statesRecovered);
}

// A fresh folder for one state.
std::filesystem::path stateFolder(const CheckOptions& options) {
  const std::filesystem::path folder = options.work / "state";
  // The previous state's folder is removed and the path returned without being created.
  std::filesystem::remove_all(folder);
  return folder;
}

// The events of the marks with a prefix, in order, with what follows the prefix.
std::vector<std::pair<std::string, std::size_t>> marksOf(const CrashModel& model,
                                                         const std::string& prefix) {
  std::vector<std::pair<std::string, std::size_t>> found;
  for (const auto& [text, index] : model.marks()) {
    // rfind at position 0 is a starts-with test: the mark "file a.txt" with the prefix "file "
    // yields ("a.txt", its event index).
    if (text.rfind(prefix, 0) == 0) found.emplace_back(text.substr(prefix.size()), index);
  }
  return found;
}

std::string describeContent(const std::optional<std::string>& content) {
  if (!content) return "missing";
  if (content->empty()) return "empty";
  return std::to_string(content->size()) + " bytes";
}

}  // namespace

std::string CheckFigures::summary() const {
  std::ostringstream text;
  text << name << ": " << cutPoints << " cut points, " << statesTried << " states tried, "
       << statesRecovered << " recovered; " << wrongFiles << " wrong files, " << tornFiles
       << " torn files, " << lostRegistryValues << " lost committed registry values, "
       << falseVerdicts << " false verdicts";
  // Only checks whose name starts with "download" report the ratio, which covers both download
  // variants.
  if (name.rfind("download", 0) == 0) text << "; worst refetch ratio " << worstRefetchRatio;
  if (!problem.empty()) text << "\n  could not run: " << problem;
  for (const std::string& failure : failures) text << "\n  " << failure;
  return text.str();
}

CheckFigures checkWriters(const CheckOptions& options) {
  CheckFigures figures;
  figures.name = "atomic writers";
  const std::filesystem::path root = options.work / "writers";
  std::filesystem::create_directories(root);
  // The snapshot is taken before the run so the model knows what the root held when the recording
  // began.
  Snapshot before = Snapshot::of(root);
  std::optional<Record> record = recordRun(
      options, {(options.binDir / "kvr-crash-workload").string(), "writers", root.string()}, root,
      {}, "writers", figures);
  if (!record) return figures;
  const CrashModel model(*record, std::move(before));
  figures.cutPoints = model.cutPoints().size();

  // Every version of every file, as the program saw it when its write returned.
  struct Version {
    std::size_t mark;
    std::string content;
  };
  std::map<std::string, std::vector<Version>> versions;
  for (const auto& [name, index] : marksOf(model, "file ")) {
    // A version the model shows as missing is stored as empty content.
    versions[name].push_back({index, model.liveContent(name, index).value_or("")});
  }

  const std::vector<CrashState> planned = pick(model.states(options.seeded), options);
  for (const CrashState& state : planned) {
    const std::filesystem::path folder = stateFolder(options);
    ++figures.statesTried;
    reportProgress(figures, planned.size());
    std::string problem;
    // A state that cannot be materialised ends the whole check, with the reason in
    // figures.problem.
    if (!model.materialise(state, folder, problem)) {
      figures.problem = problem;
      return figures;
    }
    bool recovered = true;
    for (const auto& [name, list] : versions) {
      const std::optional<std::string> found = readWhole(folder / name);
      // The last version whose write returned before the cut, and the one being written.
      std::size_t committed = 0;
      while (committed < list.size() && list[committed].mark < state.cut) ++committed;
      std::vector<std::optional<std::string>> allowed;
      if (committed == 0) {
        allowed = {std::nullopt, std::string()};  // not written yet (or made empty on creation)
      } else {
        allowed.push_back(list[committed - 1].content);
      }
      // The version in flight at the cut may also have reached the disk whole.
      if (committed < list.size()) allowed.push_back(list[committed].content);
      if (std::find(allowed.begin(), allowed.end(), found) != allowed.end()) continue;
      recovered = false;
      // A missing file, or one equal to some written version, counts as wrong. Any other content
      // counts as torn.
      const bool older = !found || std::any_of(list.begin(), list.end(), [&](const Version& v) {
        return v.content == *found;
      });
      ++(older ? figures.wrongFiles : figures.tornFiles);
      addFailure(figures, state,
                 name + " is " + describeContent(found) +
                     (older ? ", an older version than the last written" : ", no version whole") +
                     " (" + std::to_string(committed) + " versions had returned)");
    }
    if (recovered) ++figures.statesRecovered;
  }
  return figures;
}

CheckFigures checkRegistry(const CheckOptions& options) {
  CheckFigures figures;
  figures.name = "registry";
  const std::filesystem::path root = options.work / "registry";
  std::filesystem::create_directories(root);
  Snapshot before = Snapshot::of(root);
  std::optional<Record> record = recordRun(
      options, {(options.binDir / "kvr-crash-workload").string(), "registry", root.string()}, root,
      {}, "registry", figures);
  if (!record) return figures;
  const CrashModel model(*record, std::move(before));
  figures.cutPoints = model.cutPoints().size();
  // The "reg " marks give the event index at which each transaction returned, in order.
  const auto commits = marksOf(model, "reg ");

  const std::vector<CrashState> planned = pick(model.states(options.seeded), options);
  for (const CrashState& state : planned) {
    const std::filesystem::path folder = stateFolder(options);
    ++figures.statesTried;
    reportProgress(figures, planned.size());
    std::string problem;
    if (!model.materialise(state, folder, problem)) {
      figures.problem = problem;
      return figures;
    }
    int committed = 0;  // transactions that had returned before the cut
    while (committed < static_cast<int>(commits.size()) && commits[committed].second < state.cut) {
      ++committed;
    }
    // The store is opened on the materialised copy of the database with default options.
    SqliteRegistryStore store(folder / "registry.db", {});
    RegistryKey key;
    const RegStatus opened = store.openKey(RegistryHive::LocalMachine, kRegistryKey,
                                           RegistryView::Bits64, kKeyRead, false, key);
    // A missing key is accepted and means no transaction survived, so present stays 0.
    if (opened != kErrorSuccess && opened != kErrorFileNotFound) {
      addFailure(figures, state, "the registry does not open: " + store.lastError());
      continue;
    }
    int present = 0;  // the values present form a prefix of the transactions
    bool gap = false;
    // A value counts only when its text matches too. If values 0 and 1 match, 2 does not and 3
    // does, present is 2 and reaching n = 3 sets gap.
    for (int n = 0; opened == kErrorSuccess && n < kRegistryTransactions; ++n) {
      RegistryValue value;
      const bool there = store.queryValue(key, registryValueName(n), value) == kErrorSuccess &&
                         registryStringText(value.data) == registryValueText(n);
      if (there && present < n) gap = true;
      if (there && !gap) present = n + 1;
    }
    bool recovered = !gap;
    if (gap) addFailure(figures, state, "a later transaction survived an earlier one");
    // Surviving more than was committed is allowed, since unflushed data may live on; surviving
    // fewer counts the difference as lost.
    if (present < committed) {
      recovered = false;
      figures.lostRegistryValues += static_cast<std::size_t>(committed - present);
      addFailure(figures, state,
                 std::to_string(committed) + " transactions had returned, " +
                     std::to_string(present) + " survived");
    }
    if (recovered) ++figures.statesRecovered;
  }
  return figures;
}

CheckFigures checkDownload(const CheckOptions& options, const DownloadCheckOptions& download) {
  CheckFigures figures;
  figures.name = download.md5 ? "download with --md5" : "download";
  const std::filesystem::path served = options.work / "served";
  std::filesystem::create_directories(served);
  std::string source(download.bytes, '\0');
  // A xorshift generator with a fixed seed fills the file eight bytes at a time, copying only what
  // fits in the last step, so every run serves the same bytes.
  std::uint64_t x = 0x2545F4914F6CDD1Dull;
  for (std::size_t i = 0; i < source.size(); i += 8) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    std::memcpy(source.data() + i, &x, std::min<std::size_t>(8, source.size() - i));
  }
  {
    std::ofstream out(served / "KVR_Setup.exe", std::ios::binary);
    out.write(source.data(), static_cast<std::streamsize>(source.size()));
  }
  const std::string md5 = Md5Hex(source);
  // Each connection is throttled to rateEachConnection so the recorded download takes long enough
  // to write several state files.
  test::UpdateServer server(
      {.root = served,
       .faults = "/KVR_Setup.exe rate " + std::to_string(download.rateEachConnection) + "\n"});
  const std::string url = server.url("/KVR_Setup.exe");
  const std::map<std::string, std::string> environment = {
      {"XDG_CACHE_HOME", (options.work / "cache").string()}};
  // The recorded run and each resume use the same arguments, including --md5 when it is asked for.
  const auto fetchArguments = [&](const std::filesystem::path& file) {
    std::vector<std::string> arguments = {
        (options.binDir / "kvr-fetch").string(), url,         file.string(), "--parts",
        std::to_string(download.parts),          "--timeout", "60"};
    if (download.md5) arguments.insert(arguments.end(), {"--md5", md5});
    return arguments;
  };

  const std::filesystem::path root = options.work / "download";
  std::filesystem::create_directories(root);
  Snapshot before = Snapshot::of(root);
  std::optional<Record> record = recordRun(options, fetchArguments(root / "KVR_Setup.exe"), root,
                                           environment, "download", figures);
  if (!record) return figures;
  // The throttle is cleared only after the recorded run has finished.
  server.setFaults("");  // the resumes run at full speed
  const CrashModel model(*record, std::move(before));
  figures.cutPoints = model.cutPoints().size();

  const std::vector<CrashState> planned = pick(model.states(options.seeded), options);
  for (const CrashState& state : planned) {
    const std::filesystem::path folder = stateFolder(options);
    ++figures.statesTried;
    reportProgress(figures, planned.size());
    std::string problem;
    if (!model.materialise(state, folder, problem)) {
      figures.problem = problem;
      return figures;
    }
    const std::filesystem::path target = folder / "KVR_Setup.exe";
    // What the resume may skip: what both the last durable state file (the one this cut leaves
    // when nothing unflushed survives) and the state file found claim. The found one may claim
    // more, having survived by chance, or nothing, removed by the program once it was done.
    const auto claimOf = [&](const std::optional<std::string>& bytes) -> std::int64_t {
      // A missing state file, one that does not parse, or one for a different length claims
      // nothing.
      if (!bytes) return 0;
      const std::optional<DownloadState> saved = ParseDownloadState(*bytes, problem);
      return saved && saved->ContentLength == static_cast<std::int64_t>(source.size())
                 ? saved->downloadedSize()
                 : 0;
    };
    const std::string stateName = "KVR_Setup.exe.dat";
    // The smaller of the two claims is used: if the durable state file says 1 MiB and the
    // surviving one says 1.5 MiB, 1 MiB counts as claimed.
    const std::int64_t claimed =
        std::min(claimOf(model.contentIn({state.cut, {CutChoice::kDropAll, 0}}, stateName)),
                 claimOf(readWhole(folder / stateName)));

    // The resume runs under the recorder too, counting the bytes it stores again.
    const std::filesystem::path resumeRecord = options.work / "resume.record";
    std::filesystem::remove(resumeRecord);
    std::map<std::string, std::string> resumeEnvironment = environment;
    preloadRecorder(options, resumeEnvironment);
    resumeEnvironment[kRootVariable] = folder.string();
    resumeEnvironment[kRecordVariable] = resumeRecord.string();
    resumeEnvironment[kSizesOnlyVariable] = "1";
    const ProgramRun run =
        runProgram(fetchArguments(target), resumeEnvironment, options.work / "resume.out");
    std::uint64_t refetched = 0;
    if (const std::optional<Record> resumed = Record::load(resumeRecord, problem)) {
      for (const Event& event : resumed->events()) {
        // Only writes to the target file count as fetched again; state-file writes are left out.
        if (event.type == EventType::kWrite && event.name == "KVR_Setup.exe") {
          refetched += event.length;
        }
      }
    }
    // With a 2 MiB source and 1 MiB claimed, a resume that writes 1.5 MiB has a ratio of 1.5 and
    // fails. With nothing unclaimed, any write at all makes the ratio infinite.
    const std::uint64_t unclaimed = source.size() - static_cast<std::uint64_t>(claimed);
    const double ratio = unclaimed > 0
                             ? static_cast<double>(refetched) / unclaimed
                             : (refetched > 0 ? std::numeric_limits<double>::infinity() : 0);
    figures.worstRefetchRatio = std::max(figures.worstRefetchRatio, ratio);

    // Comparing the optional with the source makes a missing target count as not exact.
    const bool exact = readWhole(target) == source;
    const bool success = run.status == 0;
    const bool verified = run.output.find("MD5 verified") != std::string::npos;
    // An exit code of 0 with wrong bytes counts both as a wrong file and as a false verdict.
    if (success && !exact) {
      ++figures.wrongFiles;
      ++figures.falseVerdicts;
      addFailure(
          figures, state,
          std::string("resumed to a wrong file") + (verified ? " said to be MD5 verified" : ""));
    } else if (!success) {
      addFailure(figures, state, "the resume failed: " + run.output);
    } else if (ratio > 1.0) {
      addFailure(figures, state,
                 "fetched " + std::to_string(refetched) +
                     " bytes again where the state file left " + std::to_string(unclaimed) +
                     " unclaimed");
    }
    // A state recovers only when the resume exited with 0, the bytes are exact and it fetched no
    // more than was unclaimed.
    if (success && exact && ratio <= 1.0) ++figures.statesRecovered;
  }
  return figures;
}

}  // namespace kvr::crash
