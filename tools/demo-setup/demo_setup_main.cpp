// kvr-demo-setup (also built as KVR_Setup.exe): a native stand-in for the product's setup
// program. It reads the setup command line the installer composes, installs the demo product
// "Kelrec.exe" with the demo offer downloader "KelvraDownloader.exe" into the "/DIR=" folder of
// its machine (on Linux the emulated one of KVR_PREFIX, inherited from the installer; on Windows
// the real one), writes the uninstall key with "InstallLocation" and the "InstallFinished" mark,
// and creates the desktop icon and the taskbar pin when asked to. See README.md for the
// environment variables that make it fail, leave no mark, take its time or record its line.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "base/atomic_file.h"
#include "base/text.h"
#include "install/attribution.h"
#include "install/install_mark.h"
#include "install/product_constants.h"
#include "offer_downloader_payload.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "product_payload.h"
#include "program_arguments.h"
#include "setup_arguments.h"

namespace kvr::demo {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailMode = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInstallFailed = 3;
constexpr int kMaxSeconds = 3600;
constexpr const char* kProductVersion = "4.0.0.0";
constexpr const char* kIconName = "Kelvra Screen Recorder.lnk";

constexpr std::size_t kPeStubSize = 4096;
constexpr std::size_t kPeHeaderOffset = 64;
constexpr std::size_t kPeStubMarkerOffset = 512;
constexpr std::string_view kPeStubMarker = "kvr-demo-setup PE stub";

enum class Mode { kOk, kFail, kNoMark };

struct Settings {
  Mode mode = Mode::kOk;
  int seconds = 0;
  std::string record;  // host file
};

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// False with a message on stderr when a variable holds something this program does not know.
bool readSettings(Settings& settings) {
  const std::string mode = toLower(env("KVR_DEMO_SETUP_MODE"));
  if (mode.empty() || mode == "ok") {
    settings.mode = Mode::kOk;
  } else if (mode == "fail") {
    settings.mode = Mode::kFail;
  } else if (mode == "nomark") {
    settings.mode = Mode::kNoMark;
  } else {
    std::cerr << "KVR_DEMO_SETUP_MODE must be ok, fail or nomark, not \"" << mode << "\"\n";
    return false;
  }
  const std::string seconds = env("KVR_DEMO_SETUP_SECONDS");
  if (!seconds.empty()) {
    char* end = nullptr;
    const long value = std::strtol(seconds.c_str(), &end, 10);
    if (end == seconds.c_str() || *end != '\0' || value < 0 || value > kMaxSeconds) {
      std::cerr << "KVR_DEMO_SETUP_SECONDS must be a number of seconds from 0 to " << kMaxSeconds
                << "\n";
      return false;
    }
    settings.seconds = static_cast<int>(value);
  }
  settings.record = env("KVR_DEMO_SETUP_RECORD");
  return true;
}

std::string join(const std::vector<std::string>& items, const char* separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

// The line as received and as understood, in INI form.
void writeRecord(const std::string& file, const std::string& line, const SetupArguments& a) {
  std::vector<std::string> switches;
  auto flag = [&](bool set, const char* name) {
    if (set) switches.emplace_back(name);
  };
  flag(a.noStartupPrompt, "/SP-");
  flag(a.verySilent, "/VERYSILENT");
  flag(a.silent, "/SILENT");
  flag(a.suppressMsgBoxes, "/SUPPRESSMSGBOXES");
  flag(a.uninstall, "/UNINSTALL");
  flag(a.installer, "/INSTALLER");
  flag(a.noRestart, "/NORESTART");
  flag(a.createTaskbar, "/CREATETASKBAR");
  flag(a.doNotWriteInsur, "/DONOTWIRTEINSUR");
  std::string text = "[Setup]\n";
  text += "Line=" + line + "\n";
  text += "Switches=" + join(switches, " ") + "\n";
  if (a.dir) text += "Dir=" + *a.dir + "\n";
  if (a.tasks) text += "Tasks=" + join(*a.tasks, ",") + "\n";
  text += "Extra=" + join(a.extra, " ") + "\n";
  text += "Unknown=" + join(a.unknownSwitches, " ") + "\n";
  std::error_code error;
  if (!writeFileAtomically(file, text, error)) {
    std::cerr << "cannot write " << file << ": " << error.message() << "\n";
  }
}

bool writeProduct(Machine& machine, const std::string& dir) {
  const std::filesystem::path folder = machine.hostPath(dir);
  if (folder.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path product = folder / std::string(kProductExecutable);
  if (!writeFileAtomically(product, productPayload(), error)) {
    std::cerr << "cannot write " << product << ": " << error.message() << "\n";
    return false;
  }
  // The offer downloader the installer hands accepted offers to.
  const std::filesystem::path downloader = folder / std::string(kOfferDownloaderName);
  if (!writeFileAtomically(downloader, offerDownloaderPayload(), error)) {
    std::cerr << "cannot write " << downloader << ": " << error.message() << "\n";
    return false;
  }
  // Runnable by everyone, as an installed program is (a system without such bits keeps its own).
  constexpr auto kRunnable = std::filesystem::perms(0755);
  std::filesystem::permissions(product, kRunnable, error);
  if (error) return false;
  std::filesystem::permissions(downloader, kRunnable, error);
  return !error;
}

void writeUninstallKey(Machine& machine, const std::string& dir) {
  TRegistry registry(machine, kKeyAllAccess | kKeyWow64_32Key);
  registry.SetRootKey(RegistryHive::LocalMachine);
  if (!registry.OpenKey("\\" + std::string(kUninstallKey), true)) {
    throw ERegistryException("uninstall key not created");
  }
  registry.WriteString(std::string(kInstallLocationValue), dir);
  registry.WriteString("DisplayName", std::string(kProductName));
  registry.WriteString("DisplayVersion", kProductVersion);
  registry.WriteString("Publisher", "Kelvra");
  registry.WriteString("UninstallString", "\"" + dir + "unins000.exe\"");
}

// The "insur" value, when the installer did not take it over: the first extra word, only when
// the key has none yet.
void writeInsur(Machine& machine, const SetupArguments& a) {
  if (a.doNotWriteInsur || a.extra.empty()) return;
  TRegistry registry(machine, kKeyAllAccess | kKeyWow64_32Key);
  registry.SetRootKey(RegistryHive::LocalMachine);
  if (!registry.OpenKey("\\" + std::string(kProductMachineKey), true)) return;
  if (!registry.ValueExists("insur")) registry.WriteString("insur", a.extra.front());
}

bool writeLink(Machine& machine, const std::string& folder, const std::string& dir) {
  if (folder.empty()) return false;
  const std::filesystem::path host = machine.hostPath(folder);
  std::error_code error;
  std::filesystem::create_directories(host, error);
  ShellLink link;
  link.target = dir + std::string(kProductExecutable);
  link.workingDirectory = dir;
  link.description = std::string(kProductName);
  return machine.writeShellLink(folder + "\\" + kIconName, link);
}

void writeInstallFinished(Machine& machine) {
  TRegistry registry(machine, kKeyAllAccess);
  registry.SetRootKey(RegistryHive::CurrentUser);
  if (!registry.OpenKey("\\" + std::string(kProductUserKey), true)) {
    throw ERegistryException("product key not created");
  }
  registry.WriteInteger(std::string(kInstallFinishedValue), 1);
}

// A file the size of a small program that reads as a Windows executable image (not a DLL): the
// DOS header with "MZ", the NT headers at offset 64 with "PE\0\0" and the characteristics
// "executable image, 32-bit machine". An emulated machine whose PE runner is this program runs
// it as the demo setup, so the installer's checks for a setup without a known MD5 can pass.
int writePeStub(const std::filesystem::path& file) {
  std::string image(kPeStubSize, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[60] = static_cast<char>(kPeHeaderOffset);
  image.replace(kPeHeaderOffset, 4, std::string("PE\0\0", 4));
  image[kPeHeaderOffset + 4] = '\x4C';  // machine i386
  image[kPeHeaderOffset + 5] = '\x01';
  image[kPeHeaderOffset + 22] = '\x02';  // executable image
  image[kPeHeaderOffset + 23] = '\x01';  // 32-bit machine
  image.replace(kPeStubMarkerOffset, kPeStubMarker.size(), kPeStubMarker);
  std::error_code error;
  if (!writeFileAtomically(file, image, error)) {
    std::cerr << "cannot write " << file << ": " << error.message() << "\n";
    return kExitInstallFailed;
  }
  return kExitOk;
}

// Started as the machine's PE runner, the first argument is the stub's host path.
bool isPeStub(const std::filesystem::path& argument) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(argument, error)) return false;
  const auto bytes = readFileLimited(argument, kPeStubSize, error);
  return bytes && bytes->size() == kPeStubSize &&
         bytes->compare(kPeStubMarkerOffset, kPeStubMarker.size(), kPeStubMarker) == 0;
}

int run(const std::vector<std::string>& args) {
  if (args.size() == 2 && args[0] == "--write-pe-stub") return writePeStub(args[1]);
  Settings settings;
  if (!readSettings(settings)) return kExitUsage;
  const std::size_t first = !args.empty() && isPeStub(args[0]) ? 1 : 0;
  std::string line;
  for (std::size_t i = first; i < args.size(); ++i) line += (i > first ? " " : "") + args[i];
  const SetupArguments arguments = parseSetupArguments(line);
  if (!settings.record.empty()) writeRecord(settings.record, line, arguments);

  if (settings.seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(settings.seconds));
  if (settings.mode == Mode::kFail) {
    std::cerr << "demo setup: failing as KVR_DEMO_SETUP_MODE asks\n";
    return kExitFailMode;
  }
  if (!arguments.dir || arguments.dir->empty()) {
    std::cerr << "demo setup: no /DIR= folder given\n";
    return kExitUsage;
  }
  const std::string& dir = *arguments.dir;

  std::unique_ptr<Machine> machine = openMachine();
  if (!writeProduct(*machine, dir)) return kExitInstallFailed;
  writeUninstallKey(*machine, dir);
  writeInsur(*machine, arguments);
  if (arguments.hasTask("desktopicon")) {
    writeLink(*machine, GetSpecialFolder(*machine, CSIDL_DESKTOPDIRECTORY), dir);
  }
  if (arguments.createTaskbar) {
    writeLink(*machine,
              GetSpecialFolder(*machine, CSIDL_APPDATA) +
                  "\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar",
              dir);
  }
  if (settings.mode != Mode::kNoMark) writeInstallFinished(*machine);
  return kExitOk;
}

}  // namespace
}  // namespace kvr::demo

int main(int argc, char** argv) {
  try {
    return kvr::demo::run(kvr::demo::programArguments(argc, argv));
  } catch (const std::exception& error) {
    std::cerr << "demo setup: " << error.what() << "\n";
    return kvr::demo::kExitInstallFailed;
  }
}
