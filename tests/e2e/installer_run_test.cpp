// The real kvr-installer, silent, against the local update server and the demo setup, each run
// on a fresh emulated machine.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/child_process.h"
#include "app/installer_fixture.h"
#include "base/ini_file.h"
#include "install/attribution.h"
#include "install/install_mark.h"
#include "net/http/builtin_hosts.h"
#include "package/verification.h"
#include "support/update_server.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::logMessages;
using test::TempDir;
using test::TestMachine;

// Windows paths on the emulated machine; m().host maps them to host files.
const std::string kSetupFile = test::kDownloadFolder + "KVR_Setup.exe";
const std::string kStateFile = kSetupFile + ".dat";
const std::string kInfoFile = test::kDownloadFolder + "dl-info-kvrnew.upt";
const std::string kProduct = test::kProgramFilesDestination + "Kelrec.exe";
// A successful silent run ends its log with these three lines in this order.
const std::string kFinished = "********** Install Finished: " + kProduct;
const std::string kFileExists = "********** Install Finished FileExists ExecSetupFunc " + kProduct;
const std::string kTerminate = "********** Install Finished TerminateProcess";

fs::path installer() {
  return test::binDir() / "kvr-installer";
}
fs::path demoSetup() {
  return test::binDir() / "KVR_Setup.exe";
}

std::string md5Of(const fs::path& file) {
  return Md5Hex(test::readFileBytes(file));
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The installer's own lines on standard error (a setup it runs may write there too).
std::vector<std::string> installerErrorLines(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < err.size()) {
    // The last line may lack a newline: find then gives npos and min clamps the end to the
    // string's size.
    const std::size_t end = std::min(err.find('\n', start), err.size());
    const std::string line = err.substr(start, end - start);
    // Keeps only lines with the installer's prefix, so whatever the demo setup writes to standard
    // error is ignored.
    if (line.starts_with("Kelvra installer")) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string hostsSection(int port) {
  const std::string to = "127.0.0.1:" + std::to_string(port);
  // Both the update and the download host names lead to the local server's port.
  return "[Hosts]\nupdate.kelvra.com=" + to + "\ndownload.kelvra.com=" + to + "\n";
}

// A server folder with the download-info file and the demo setup, a server on it, and a
// machine whose built-in host names lead there.
class InstallerRun : public testing::Test {
 protected:
  // By default the info file carries the demo setup's own MD5, so the download verifies.
  void SetUp() override { serve(md5Of(demoSetup())); }

  // Creates the served folder, starts the server with the given faults, and only then builds the
  // machine, whose hosts section needs the server's port.
  void serve(const std::string& md5, const std::string& faults = "") {
    fs::create_directories(root_.path() / "infofiles/kvr/rmd");
    fs::create_directories(root_.path() / "dl");
    fs::create_directories(root_.path() / "records");
    fs::copy_file(demoSetup(), root_.path() / "dl/KVR_Setup.exe",
                  fs::copy_options::overwrite_existing);
    writeInfo(md5);
    server_.emplace(test::UpdateServerOptions{.root = root_.path(), .faults = faults});
    machine_.emplace(test::machineIni() + hostsSection(server_->port()));
  }

  void writeInfo(const std::string& md5) {
    test::writeFileBytes(
        root_.path() / "infofiles/kvr/rmd/dl-info.upt",
        "[Option]\r\nMD5=" + md5 + "\r\nURL=http://download.kelvra.com/dl/KVR_Setup.exe\r\n");
  }

  std::vector<std::string> environment(const std::vector<std::string>& extra = {}) {
    // The record files lie inside root_ and are removed with it; the other variables are passed
    // with empty values.
    std::vector<std::string> env{"KVR_PREFIX=" + m().prefix().string(),
                                 "KVR_TEST_HOLD_MUTEX=",
                                 "KVR_TRACE=",
                                 "KVR_DEMO_SETUP_MODE=",
                                 "KVR_DEMO_SETUP_SECONDS=",
                                 "KVR_DEMO_SETUP_RECORD=" + record().string(),
                                 "KVR_DEMO_PRODUCT_RECORD=" + productRecord().string()};
    // Extra entries come after the defaults, e.g. a KVR_DEMO_SETUP_MODE value after the empty one.
    for (const std::string& e : extra) env.push_back(e);
    return env;
  }

  test::ChildResult run(const std::vector<std::string>& args = {"/silent"},
                        const std::vector<std::string>& extraEnv = {}) {
    return test::runChild(installer(), args, environment(extraEnv));
  }

  // Inside the temporary folder, so they go with it.
  fs::path record() const { return root_.path() / "records/setup.ini"; }
  fs::path productRecord() const { return root_.path() / "records/product.ini"; }
  // What the demo setup understood of its command line ("Switches", "Dir", "Tasks", "Extra").
  std::string setupRecord(const std::string& key) const {
    // Empty both when the setup never ran (no record file) and when the key is missing.
    return fs::exists(record()) ? TIniFile(record()).ReadString("Setup", key, "") : "";
  }
  bool installFinished() { return ReadInstallFinishedMark(*m()); }
  bool exists(const std::string& windowsPath) { return fs::exists(m().host(windowsPath)); }
  std::uint64_t setupBytesSent() const {
    std::uint64_t bytes = 0;
    for (const test::LoggedRequest& r : server_->requests()) {
      if (r.target == "/dl/KVR_Setup.exe") bytes += r.bytes;
    }
    return bytes;
  }

  TestMachine& m() { return *machine_; }

  TempDir root_;
  std::optional<test::UpdateServer> server_;
  std::optional<TestMachine> machine_;
};

TEST_F(InstallerRun, SilentInstallPlacesTheProductAndCleansUp) {
  const test::ChildResult result = run({"/silent", "/norestart"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("Installing: 100%"), std::string::npos) << result.out;
  EXPECT_TRUE(exists(kProduct));
  EXPECT_TRUE(installFinished());
  EXPECT_FALSE(exists(kSetupFile));
  EXPECT_FALSE(exists(kStateFile));
  EXPECT_FALSE(exists(kInfoFile));
  EXPECT_EQ(setupRecord("Switches"),
            "/SP- /VERYSILENT /SUPPRESSMSGBOXES /UNINSTALL /INSTALLER /NORESTART /CREATETASKBAR "
            "/DONOTWIRTEINSUR");
  EXPECT_EQ(setupRecord("Dir"), test::kProgramFilesDestination);
  EXPECT_EQ(setupRecord("Tasks"), "desktopicon");
  const std::vector<std::string> log = logMessages(m());
  // On a fresh machine the first log line carries no earlier MD5.
  EXPECT_EQ(log.front(), "FLastMD5: ");
  EXPECT_TRUE(contains(log, "CurrMD5: " + md5Of(demoSetup())));
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{kFinished, kFileExists, kTerminate}));
  // Silent success starts the product in its own folder.
  EXPECT_TRUE(fs::exists(productRecord()));
  // Attribution without a block: only "insur".
  TRegistry registry(*m(), kKeyRead | kKeyWow64_32Key);
  registry.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\" + std::string(kProductMachineKey)));
  // With no attribution block in the installer, only "insur" is checked, and it holds "other".
  EXPECT_EQ(registry.ReadString("insur"), "other");
}

TEST_F(InstallerRun, AnMd5MismatchNeverRunsTheSetupAndKeepsTheFiles) {
  // Overwrites the info file SetUp wrote with an MD5 the download cannot match.
  writeInfo("0123456789abcdef0123456789abcdef");
  const test::ChildResult result = run();
  EXPECT_EQ(result.exitCode, 0);
  // No setup record: the setup was never started.
  EXPECT_FALSE(fs::exists(record()));
  EXPECT_FALSE(exists(kProduct));
  EXPECT_FALSE(installFinished());
  // After a mismatch the download and the info file are both left in place.
  EXPECT_TRUE(exists(kSetupFile));
  EXPECT_TRUE(exists(kInfoFile));
  const std::vector<std::string> log = logMessages(m());
  EXPECT_EQ(log.back(), kTerminate);
  EXPECT_FALSE(contains(log, kFileExists));
  // The exit code stays 0; standard error and the log say why the run failed.
  const std::string why =
      "the setup could not be downloaded: MD5 mismatch: expected "
      "0123456789abcdef0123456789abcdef, got " +
      md5Of(demoSetup());
  // Standard error holds exactly this one line.
  EXPECT_EQ(result.err, "Kelvra installer: " + why + "\n");
  EXPECT_TRUE(contains(log, "Installation failed: " + why));
}

TEST_F(InstallerRun, AFailedFirstRunSaysWhyAndLeavesNoMark) {
  // Asks the demo setup to fail; the setup is run, but no installation mark appears.
  const test::ChildResult result = run({"/silent"}, {"KVR_DEMO_SETUP_MODE=fail"});
  EXPECT_EQ(result.exitCode, 0);
  const std::string why = "the setup ended without marking the installation as finished";
  EXPECT_EQ(installerErrorLines(result.err), std::vector<std::string>{"Kelvra installer: " + why});
  EXPECT_TRUE(contains(logMessages(m()), "Installation failed: " + why));
  EXPECT_FALSE(installFinished());
}

// One way the second run's setup fails: the demo setup mode, and whether the product file is
// expected afterwards.
struct LaterFailure {
  const char* name;
  std::string mode;
  bool productPlaced;
};

class SetupFailsAfterAnEarlierSuccess : public InstallerRun,
                                        public testing::WithParamInterface<LaterFailure> {};

// The failed run is a failure, and the earlier installation keeps its mark.
TEST_P(SetupFailsAfterAnEarlierSuccess, IsAFailureThatKeepsTheDownloadAndTheEarlierMark) {
  const test::ChildResult first = run();
  ASSERT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.err, "");
  ASSERT_TRUE(installFinished());
  // Removing the product and the setup record makes the second run's effects visible on their own.
  fs::remove(m().host(kProduct));
  fs::remove(record());

  const test::ChildResult result = run({"/silent"}, {"KVR_DEMO_SETUP_MODE=" + GetParam().mode});
  EXPECT_EQ(result.exitCode, 0);
  // A non-empty Dir proves the setup ran a second time.
  EXPECT_FALSE(setupRecord("Dir").empty()) << "the setup ran";
  EXPECT_EQ(installerErrorLines(result.err),
            std::vector<std::string>{
                "Kelvra installer: the setup ended without marking the installation as finished"});
  const std::vector<std::string> log = logMessages(m());
  EXPECT_TRUE(contains(
      log, "Installation failed: the setup ended without marking the installation as finished"));
  // The mark from the first run survives the failed second run.
  EXPECT_TRUE(installFinished());
  // "fail" places no product, "nomark" places it but leaves no mark; both count as a failure.
  EXPECT_EQ(exists(kProduct), GetParam().productPlaced);
  // The download stays for the next run to re-verify.
  EXPECT_TRUE(exists(kSetupFile));
  EXPECT_TRUE(exists(kInfoFile));
}

// Test names end with the case name, e.g.
// Modes/SetupFailsAfterAnEarlierSuccess.IsAFailure...KeepsTheDownloadAndTheEarlierMark/Fails.
INSTANTIATE_TEST_SUITE_P(Modes, SetupFailsAfterAnEarlierSuccess,
                         testing::Values(LaterFailure{"Fails", "fail", false},
                                         LaterFailure{"LeavesNoMark", "nomark", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerRun, InstallOnlyModeRunsTheGivenSetup) {
  TempDir dir;
  const fs::path setup = dir.path() / "my setups" / "KVR Setup.exe";
  fs::create_directories(setup.parent_path());
  fs::copy_file(demoSetup(), setup);
  // The setup's folder and file names both contain spaces; /insur=ab reaches the setup as its
  // "Extra" value.
  const test::ChildResult result = run({"/silent", "/InnoSetup", setup.string(), "/insur=ab"});
  EXPECT_EQ(result.exitCode, 0);
  // Unlike the download run, no /SP-, /SUPPRESSMSGBOXES or /DONOTWIRTEINSUR is passed.
  EXPECT_EQ(setupRecord("Switches"), "/VERYSILENT /UNINSTALL /INSTALLER /NORESTART /CREATETASKBAR");
  EXPECT_EQ(setupRecord("Dir"), test::kProgramFilesDestination);
  EXPECT_EQ(setupRecord("Extra"), "ab");
  EXPECT_TRUE(exists(kProduct));
  EXPECT_TRUE(installFinished());
  // Nothing was downloaded.
  EXPECT_TRUE(server_->requests().empty());
}

TEST_F(InstallerRun, AttributionComesFromTheInstallersTrailer) {
  TempDir dir;
  const fs::path copy = dir.path() / "kvr-installer";
  // The trailer is appended to a copy, so the shared installer binary is left unchanged.
  fs::copy_file(installer(), copy);
  {
    std::ofstream out(copy, std::ios::binary | std::ios::app);
    // 600 spaces, a JSON block between "[||" and "||]", then 16 spaces at the very end of the
    // file.
    out << std::string(600, ' ')
        << R"([||{"aff":true,"aff_param":{"c":"x","d":"y"},"insur":"partner","a_aid":"123"}||])"
        << std::string(16, ' ');
  }
  // Gives the owner read, write and execute on the copy so it can be started.
  fs::permissions(copy, fs::perms::owner_all);
  const test::ChildResult result = test::runChild(copy, {"/silent"}, environment());
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_TRUE(installFinished());
  TRegistry registry(*m(), kKeyRead | kKeyWow64_32Key);
  registry.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(registry.OpenKeyReadOnly("\\" + std::string(kProductMachineKey)));
  // The true "aff" is stored as the integer 1, and the "aff_param" object is flattened to
  // "c=x&d=y".
  EXPECT_EQ(registry.ReadInteger64("aff"), 1);
  EXPECT_EQ(registry.ReadString("aff_param"), "c=x&d=y");
  EXPECT_EQ(registry.ReadString("insur"), "partner");
  EXPECT_EQ(registry.ReadString("a_aid"), "123");
}

// Starts the installer without waiting for it.
pid_t spawnInstaller(const std::vector<std::string>& env) {
  // The argv and envp pointers point into args and envStrings, which live until posix_spawn
  // returns.
  std::vector<std::string> args{installer().string(), "/silent"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  // The child gets the test's own environment followed by env; a name present in both appears
  // twice.
  for (char** e = environ; *e; ++e) envStrings.push_back(*e);
  for (const std::string& e : env) envStrings.push_back(e);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to /dev/null, since no one reads the output of a child that is not waited
  // on.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Returns -1 when the spawn fails, which the caller's ASSERT_GT catches.
  return error == 0 ? pid : -1;
}

TEST_F(InstallerRun, AKilledDownloadResumesWithTheRest) {
  // Slows the setup download so the installer can be killed partway through.
  server_->setFaults("/dl/KVR_Setup.exe rate 400000\n");
  const pid_t pid = spawnInstaller(environment());
  ASSERT_GT(pid, 0);
  // Kill it once the state file records some progress (polled: no timing is asserted).
  const fs::path stateFile = m().host(kStateFile);
  const fs::path setupFile = m().host(kSetupFile);
  for (;;) {
    std::error_code error;
    // Progress is recorded once the state file holds DownloadConfigMD5; a further 1.5 s lets some
    // bytes arrive before the kill.
    if (fs::exists(stateFile, error) && fs::exists(setupFile, error) &&
        !TIniFile(stateFile).ReadString("GLOBAL", "DownloadConfigMD5", "").empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      break;
    }
    int status = 0;
    // WNOHANG gives 0 only while the child still runs; any other value means it ended or failed,
    // and the test stops there.
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the installer ended before the kill";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // SIGKILL leaves no chance to clean up, so the partial setup file and the state file stay on
  // disk.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_FALSE(installFinished());

  // Cleared so the second run downloads at full speed.
  server_->setFaults("");
  const std::uint64_t size = fs::file_size(demoSetup());
  const test::ChildResult result = run();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(installFinished());
  // What the second run asked for: the setup's ranges requested after its download-info
  // request (the request dump is written as each request arrives).
  std::uint64_t secondRun = 0;
  int infoRequests = 0;
  // Dumps are in arrival order, so the second info-file request starts the second run: the setup
  // requests after it are counted and earlier ones skipped.
  for (const nlohmann::ordered_json& dump : server_->requestDumps()) {
    const std::string target = dump.value("target", "");
    if (target == "/infofiles/kvr/rmd/dl-info.upt") ++infoRequests;
    if (infoRequests < 2 || target != "/dl/KVR_Setup.exe") continue;
    std::string range;
    for (const auto& header : dump["headers"]) {
      if (header.size() == 2 && header[0].get<std::string>() == "Range") range = header[1];
    }
    unsigned long long first = 0, last = 0;
    // The first request of an attempt asks for the whole file and is cut short once the parts
    // are laid out; only the ranged requests carry the rest.
    if (std::sscanf(range.c_str(), "bytes=%llu-%llu", &first, &last) != 2) continue;
    secondRun += last - first + 1;
  }
  EXPECT_GT(secondRun, 0u);
  // Fewer bytes than the whole file shows that the second run resumed rather than starting over.
  EXPECT_LT(secondRun, size);
  // The second run logs the MD5 left by the first run's download.
  EXPECT_TRUE(contains(logMessages(m()), "FLastMD5: " + md5Of(demoSetup())));
}

}  // namespace
}  // namespace kvr

namespace kvr {
namespace {

// A machine.ini without a usable system drive: every program stops with one line that says so,
// and nothing appears outside the prefix, neither in the folder of a Z:-style drive nor in the
// one C: names.
TEST(MachineWithoutSystemDrive, EveryProgramRefusesIt) {
  struct Case {
    const char* name;
    // Each case is a [Drives] section; "<outside>" is swapped for a folder that lies beside the
    // prefix.
    std::string drives;  // "<outside>" stands for a folder beside the prefix
    const char* reason;
  };
  const Case cases[] = {
      {"no C", "C=\nZ=<outside>,fixed\n", "machine.ini names no C: drive"},
      {"C is the host root", "C=/,fixed\nZ=<outside>,fixed\n", "host's root"},
      {"C beside the prefix", "C=<outside>,fixed\n", "outside the machine's folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir root;
    // Built inside the loop because kvr-fetch's target path is under this case's root.
    const std::vector<std::pair<std::string, std::vector<std::string>>> programs = {
        {"kvr-installer", {"/silent"}},
        {"kvr-reg", {"query", "HKCU\\Software"}},
        {"kvr-fetch", {"http://127.0.0.1:1/setup.exe", (root / "setup.exe").string()}},
    };
    const fs::path prefix = root / "prefix";
    const fs::path outside = root / "outside";
    fs::create_directories(outside);
    std::string drives = c.drives;
    // Replaces every placeholder; 9 is the length of "<outside>".
    for (std::size_t at; (at = drives.find("<outside>")) != std::string::npos;) {
      drives.replace(at, 9, outside.string());
    }
    // machine.ini is the only thing in the prefix before the program runs.
    test::writeFileBytes(prefix / "machine.ini", "[Drives]\n" + drives);
    for (const auto& [program, args] : programs) {
      SCOPED_TRACE(program);
      const test::ChildResult result = test::runChild(
          test::binDir() / program, args, {"KVR_PREFIX=" + prefix.string(), "KVR_TRACE="});
      EXPECT_NE(result.exitCode, 0);
      EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
      // One newline means the program wrote exactly one line to standard error.
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_TRUE(fs::is_empty(outside));
      // Afterwards the prefix still holds only machine.ini.
      EXPECT_EQ(std::distance(fs::directory_iterator(prefix), fs::directory_iterator()), 1)
          << "only machine.ini";
    }
  }
}

// The update server's host refuses connections; the backup-host list (on the storage bucket's
// host, over HTTPS with a test CA) names a backup host that serves the download-info file.
TEST(InstallerBackupHost, TheDownloadInfoComesFromABackupHost) {
  test::TempDir root;
  fs::create_directories(root.path() / "infofiles/kvr/rmd");
  fs::create_directories(root.path() / "dl");
  fs::copy_file(demoSetup(), root.path() / "dl/KVR_Setup.exe");
  test::writeFileBytes(root.path() / "infofiles/kvr/rmd/dl-info.upt",
                       "[Option]\r\nMD5=" + md5Of(demoSetup()) +
                           "\r\nURL=http://download.kelvra.com/dl/KVR_Setup.exe\r\n");
  // The default list object and the product's own, which the run switches to once its
  // recommendation controller exists.
  for (const char* object : {"list", "list-kelvra"}) {
    // Both objects name the same backup host, so the run finds it whichever list object it asks
    // for.
    test::writeFileBytes(root.path() / object, R"({"update":{"default":["backup.kelvra.test"]}})");
  }
  test::UpdateServer server({.root = root.path()});
  // The TLS server answers as the bucket host; its CA file reaches the machine through
  // ExtraCaBundle.
  test::UpdateServer store(
      {.root = root.path(), .tls = true, .tlsHosts = {"kelvra-hostlists.s3.amazonaws.com"}});

  const std::string here = "127.0.0.1:" + std::to_string(server.port());
  std::string hosts = "[Hosts]\n";
  // Every other built-in name refuses at once (no lookups leave the machine).
  for (const std::string& name : builtin_hosts::BuiltinHostNames()) {
    if (name != "kelvra-hostlists.s3.amazonaws.com") hosts += name + "=127.0.0.1:1\n";
  }
  hosts += "kelvra-hostlists.s3.amazonaws.com=127.0.0.1:" + std::to_string(store.port()) + "\n";
  // The backup host and the download host both lead to the plain server, which serves the info
  // file and the setup.
  hosts += "backup.kelvra.test=" + here + "\ndownload.kelvra.com=" + here + "\n";
  TestMachine m(test::machineIni() + hosts + "[Network]\nExtraCaBundle=" + store.caFile().string() +
                "\n");

  const test::ChildResult result = test::runChild(
      installer(), {"/silent"},
      {"KVR_PREFIX=" + m.prefix().string(),
       "KVR_TEST_HOLD_MUTEX=", "KVR_TRACE=", "KVR_DEMO_SETUP_MODE=", "KVR_DEMO_SETUP_SECONDS=",
       "KVR_DEMO_SETUP_RECORD=", "KVR_DEMO_PRODUCT_RECORD="});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(ReadInstallFinishedMark(*m));
  EXPECT_TRUE(fs::exists(m.host(kProduct)));
  bool fromBackup = false;
  for (const test::LoggedRequest& r : server.requests()) {
    // starts_with lets the Host header carry a port after the name.
    fromBackup |= r.target == "/infofiles/kvr/rmd/dl-info.upt" && r.status == 200 &&
                  r.host.starts_with("backup.kelvra.test");
  }
  EXPECT_TRUE(fromBackup);
}

}  // namespace
}  // namespace kvr
