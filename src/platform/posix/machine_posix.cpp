/*
 * Runs the emulated machine on a POSIX host. Opening a prefix loads or creates machine.ini,
 * requires drive C: to lie inside the prefix, and builds the layout, path mapping and environment
 * from that configuration. It then creates the layout's folders and opens the registry database,
 * seeding it on first use. After that, queries about paths, drives, folders, environment and host
 * names are answered from this fixed state. Programs are found through a given path, App Paths or
 * the search folders, and run natively or through the configured runner. URL openers it starts are
 * kept until they finish or waitForUrlOpeners waits for them.
 */
#include "platform/posix/machine_posix.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/ini_document.h"
#include "base/text.h"
#include "platform/debug_trace.h"
#include "platform/posix/named_mutex_posix.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/shell_link.h"
#include "platform/posix/sqlite_registry_store.h"
#include "platform/web_address.h"
#include "platform/windows_command_line.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

// Same ASCII lower-casing as the config reader's, so resolveHost matches the lower-cased host
// keys.
std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A missing file is created with the full commented default text. Reading is capped at
// kMaxIniFileBytes. A read or write failure throws instead of falling back to defaults, and absent
// keys keep their defaults.
MachineConfig loadOrCreateConfig(const fs::path& file) {
  std::error_code error;
  if (!fs::exists(file, error)) {
    MachineConfig config = defaultMachineConfig();
    if (!writeFileAtomically(file, machineConfigText(config), error)) {
      throw std::runtime_error("cannot write " + file.string() + ": " + error.message());
    }
    return config;
  }
  auto bytes = readFileLimited(file, kMaxIniFileBytes, error);
  if (!bytes) throw std::runtime_error("cannot read " + file.string() + ": " + error.message());
  IniDocument ini;
  ini.parseBytes(*bytes, 65001);  // UTF-8, with or without a byte-order mark
  return parseMachineConfig(ini);
}

// Whether path is folder or lies below it, by the names alone.
bool liesWithin(const fs::path& path, const fs::path& folder) {
  // Works on names only, so symbolic links are not followed. With folder /p: /p/a gives "a" and /p
  // gives "."; both count as inside. /q gives "../q". An empty result, as between a relative and
  // an absolute path, counts as outside.
  const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !relative.empty() && *relative.begin() != "..";
}

// The system drive holds the Windows folder, the profiles and the program folders, which the
// machine creates and programs install into. It is always C:, and it must lie inside the
// prefix: a machine never writes into the host's own folders (Z: is the host's root).
void checkSystemDrive(const fs::path& prefix, const MachineConfig& config) {
  const DriveEntry* systemDrive = nullptr;
  for (const DriveEntry& drive : config.drives) {
    // No break: with several C: entries the last would win, though parseMachineConfig keeps one
    // entry per letter.
    if (drive.letter == 'C') systemDrive = &drive;
  }
  if (!systemDrive) throw std::runtime_error("machine.ini names no C: drive");
  fs::path folder(systemDrive->folder);
  // Relative drive folders are anchored at the prefix, as createLayout creates them.
  if (folder.is_relative()) folder = prefix / folder;
  folder = folder.lexically_normal();
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(folder, error);
  // The root is refused by name. When weakly_canonical succeeds it is also refused after links are
  // resolved, which catches a link inside the prefix that points to the root.
  if (folder == folder.root_path() || (!error && resolved == resolved.root_path())) {
    throw std::runtime_error(
        "drive C: of machine.ini is the host's root; it must be a folder "
        "inside " +
        prefix.string());
  }
  const fs::path resolvedPrefix = fs::weakly_canonical(prefix, error);
  // The lexical folder must lie within the prefix. When canonicalisation reported no error, the
  // resolved folder must also lie within the resolved prefix, so a prefix reached through a link
  // still contains its own folders.
  if (!liesWithin(folder, prefix) || (!error && !liesWithin(resolved, resolvedPrefix))) {
    throw std::runtime_error("drive C: of machine.ini (" + systemDrive->folder +
                             ") lies outside the machine's folder " + prefix.string());
  }
}

// "scheme:" with a scheme of two or more characters (one is a drive letter).
bool hasUrlScheme(const std::string& text) {
  std::size_t colon = text.find(':');
  // One character before the colon is a drive letter, so "C:\x" is a path while "ab:x" is a
  // scheme. A scheme starts with a letter and continues with letters, digits, '+', '-' or '.'.
  if (colon == std::string::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string withoutQuotes(std::string text) {
  text = trimControl(text);
  // Removes one pair of surrounding double quotes. A lone quote, or quotes inside the text, stay.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

bool hasExtension(const std::string& windowsName) {
  std::size_t slash = windowsName.find_last_of("\\/");
  std::size_t dot = windowsName.find_last_of('.');
  // Only a dot after the last separator counts: C:\a.b\prog has none, so lookIn also tries
  // prog.exe.
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

bool isRegularFile(const fs::path& path) {
  std::error_code error;
  // Empty paths are rejected up front, and any error counts as not a regular file.
  return !path.empty() && fs::is_regular_file(path, error);
}

int shellCodeForErrno(int error) {
  // Maps a spawn errno to a shell result code; any unlisted value becomes no association.
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kShellFileNotFound;
    case EACCES:
    case EPERM:
      return kShellAccessDenied;
    case ENOEXEC:
      return kShellBadFormat;
    case ENOMEM:
    case EAGAIN:
      return kShellOutOfMemory;
    default:
      return kShellNoAssociation;
  }
}

}  // namespace

fs::path PosixMachine::defaultPrefix() {
  // KVR_PREFIX names the prefix itself. Otherwise the prefix goes under XDG_DATA_HOME when that is
  // absolute, else under HOME/.local/share, with a fixed subfolder appended. Without KVR_PREFIX or
  // HOME this throws.
  if (const char* prefix = std::getenv("KVR_PREFIX"); prefix && *prefix) return prefix;
  fs::path data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
    data = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    data = fs::path(home) / ".local" / "share";
  } else {
    throw std::runtime_error("neither KVR_PREFIX nor HOME is set");
  }
  return data / "kelvra-installer" / "machine";
}

std::unique_ptr<PosixMachine> PosixMachine::open(const fs::path& prefix) {
  std::error_code error;
  // fs::absolute resolves a relative prefix against the current directory. An empty prefix is
  // rejected separately.
  fs::path absolute = fs::absolute(prefix, error);
  if (error || prefix.empty()) throw std::runtime_error("bad machine prefix: " + prefix.string());
  absolute = absolute.lexically_normal();
  // Refusing the root keeps machine.ini, the registry and the drive folders out of the host's
  // root.
  if (absolute == absolute.root_path()) {
    throw std::runtime_error("the machine's folder cannot be the host's root");
  }
  if (!ensureFolder(absolute, error)) {
    throw std::runtime_error("cannot create " + absolute.string() + ": " + error.message());
  }
  // The configuration is checked before the object exists and before createLayout makes any
  // folder. A C: outside the prefix therefore fails with nothing written beyond the prefix folder
  // and machine.ini.
  MachineConfig config = loadOrCreateConfig(absolute / "machine.ini");
  checkSystemDrive(absolute, config);
  std::unique_ptr<PosixMachine> machine(new PosixMachine(absolute, std::move(config)));
  machine->createLayout();
  return machine;
}

std::unique_ptr<Machine> openMachine() {
  return PosixMachine::open(PosixMachine::defaultPrefix());
}

std::unique_ptr<Machine> openMachine(const std::filesystem::path& ownPrefix) {
  const char* named = std::getenv("KVR_PREFIX");
  // A non-empty KVR_PREFIX overrides the folder the caller suggests.
  return PosixMachine::open(named && *named ? PosixMachine::defaultPrefix() : ownPrefix);
}

PosixMachine::PosixMachine(fs::path prefix, MachineConfig config)
    : prefix_(std::move(prefix)),
      config_(std::move(config)),
      layout_(machineLayout(config_)),
      paths_(prefix_, config_.drives),
      environment_(defaultEnvironment(config_, layout_)) {
  // The initialisers read config_ and layout_, so those members must be declared before paths_ and
  // environment_. The configured variables are then applied over the defaults, matched without
  // regard to case: an empty value erases the variable and any other value replaces it.
  for (const auto& [name, value] : config_.environment) {
    if (value.empty()) {
      environment_.erase(name);
    } else {
      environment_[name] = value;
    }
  }
}

PosixMachine::~PosixMachine() = default;

void PosixMachine::createLayout() {
  std::error_code error;
  // Only folders inside the prefix are made: a drive elsewhere is the host's and must exist.
  for (const DriveEntry& drive : config_.drives) {
    const fs::path folder = prefix_ / drive.folder;
    // Absolute drive folders, like Z: at the host root, are never created. A relative one that
    // climbs out of the prefix is skipped as well.
    if (fs::path(drive.folder).is_relative() && liesWithin(folder, prefix_)) {
      ensureFolder(folder, error);
    }
  }
  // A missing system drive folder is fatal, since every layout folder below lies on it.
  if (!fs::is_directory(paths_.driveFolder(layout_.systemDrive[0]), error)) {
    throw std::runtime_error("the system drive's folder is missing: " +
                             paths_.driveFolder(layout_.systemDrive[0]).string());
  }
  // Layout folders that map outside the prefix are skipped, and ensureFolder errors are not
  // checked.
  for (const std::string& folder : layoutFolders(config_, layout_)) {
    const fs::path host = paths_.hostPath(folder);
    if (liesWithin(host, prefix_)) ensureFolder(host, error);
  }

  const fs::path database = prefix_ / "registry.db";
  // Existence is tested before the store is constructed, so seeding happens only for a database
  // absent when the machine opened.
  const bool firstUse = !fs::exists(database, error);
  registry_ = std::make_unique<SqliteRegistryStore>(
      database,
      SqliteRegistryStore::Options{.is64BitOs = config_.is64BitOs, .elevated = config_.elevated});
  if (firstUse) seedRegistry();
}

// The values a fresh Windows has that the program reads: the shell folder paths.
void PosixMachine::seedRegistry() {
  // Written as the system would, whatever the elevation of this process.
  SqliteRegistryStore store(prefix_ / "registry.db",
                            {.is64BitOs = config_.is64BitOs, .elevated = true});
  const std::string shellFolders =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  // Opens or creates the key with write access and stores each pair as REG_SZ. If the key cannot
  // be opened the group is skipped, and setValue results are ignored.
  auto write = [&](RegistryHive hive, RegistryView view,
                   std::initializer_list<std::pair<const char*, std::string>> values) {
    RegistryKey key;
    if (store.openKey(hive, shellFolders, view, kKeyWrite, true, key) != kErrorSuccess) return;
    for (const auto& [name, text] : values) {
      store.setValue(key, name, kRegSz, registryStringData(text));
    }
  };
  // Per-user folders go only into CurrentUser's 64-bit view.
  write(RegistryHive::CurrentUser, RegistryView::Bits64,
        {{"AppData", layout_.appData},
         {"Local AppData", layout_.localAppData},
         {"Desktop", layout_.desktop},
         {"Personal", layout_.documents}});
  // Machine-wide folders go into both views on a 64-bit system. On a 32-bit one, the loop stops
  // after the first view.
  for (RegistryView view : {RegistryView::Bits64, RegistryView::Bits32}) {
    write(RegistryHive::LocalMachine, view,
          {{"Common AppData", layout_.commonAppData},
           {"Common Desktop", layout_.commonDesktop},
           {"Common Documents", layout_.commonDocuments}});
    if (!config_.is64BitOs) break;
  }
}

WindowsVersion PosixMachine::reportedVersion() const {
  // Without a ReportedVersion the query reports the recorded version.
  return config_.reportedVersion.value_or(config_.version);
}

fs::path PosixMachine::hostPath(const std::string& windowsPath) const {
  return paths_.hostPath(windowsPath);
}

std::string PosixMachine::windowsPath(const fs::path& hostPath) const {
  return paths_.windowsPath(hostPath);
}

DriveType PosixMachine::driveType(char letter) const {
  // Letters are stored upper case, so the argument is upper-cased first. An unconfigured letter
  // answers NoRootDir.
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const DriveEntry& drive : config_.drives) {
    if (drive.letter == upper) return drive.type;
  }
  return DriveType::NoRootDir;
}

std::vector<char> PosixMachine::drives() const {
  std::vector<char> letters;
  for (const DriveEntry& drive : config_.drives) letters.push_back(drive.letter);
  return letters;
}

std::optional<std::uint64_t> PosixMachine::freeBytes(const std::string& windowsPath) const {
  auto parts = parseWindowsPath(windowsPath);
  // Text parseWindowsPath rejects, or a path without a drive letter, gets no answer.
  if (!parts || !parts->drive) return std::nullopt;
  const DriveEntry* entry = nullptr;
  for (const DriveEntry& drive : config_.drives) {
    if (drive.letter == parts->drive) entry = &drive;
  }
  if (!entry) return std::nullopt;
  // A configured freeBytes is reported as it stands, whether or not the folder exists.
  if (entry->freeBytes) return entry->freeBytes;

  // The deepest folder of the path that exists, not above the drive's folder.
  const fs::path root = paths_.driveFolder(parts->drive);
  fs::path probe = paths_.hostPath(windowsPath);
  std::error_code error;
  // Climbs to the deepest existing folder, so a path not yet created still reports its drive's
  // space. It gives up at the drive's folder or the file system root. Available blocks times
  // fragment size is the space an unprivileged user may take.
  while (!fs::exists(probe, error)) {
    if (probe == root || !probe.has_parent_path() || probe.parent_path() == probe) {
      return std::nullopt;
    }
    probe = probe.parent_path();
  }
  struct statvfs info {};
  if (statvfs(probe.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::string PosixMachine::systemFolder() const {
  // A 32-bit process on a 64-bit system gets SysWOW64.
  return config_.is64BitOs && config_.processIs32Bit ? layout_.sysWow64 : layout_.system32;
}

std::string PosixMachine::tempFolder() const {
  std::string folder;
  // The first non-empty of TMP, TEMP and USERPROFILE is used, then the Windows folder. The result
  // always ends with a backslash, so C:\Windows becomes C:\Windows\.
  for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
    folder = environment(name);
    if (!folder.empty()) break;
  }
  if (folder.empty()) folder = layout_.windows;
  if (!folder.ends_with('\\')) folder += '\\';
  return folder;
}

std::string PosixMachine::shellFolder(int csidl) const {
  // The failing list holds bare CSIDLs, so flag bits are masked before the lookup.
  if (config_.failingShellFolders.contains(csidl & 0xFF)) return {};
  std::string folder = shellFolderPath(config_, layout_, csidl);
  if (folder.empty()) return {};
  // Without the create flag the shell answers only for a folder that exists.
  std::error_code error;
  if (!fs::is_directory(paths_.hostPath(folder), error)) return {};
  return folder;
}

std::string PosixMachine::environment(const std::string& name) const {
  // An unset variable and an empty one both give an empty string.
  auto it = environment_.find(name);
  return it == environment_.end() ? std::string() : it->second;
}

std::string PosixMachine::programFile() const {
  std::error_code error;
  // The /proc/self/exe link names the running executable. On failure the result is empty, and
  // findProgram then adds no own folder.
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string() : windowsPath(self);
}

std::optional<std::string> PosixMachine::resolveHost(const std::string& host, int port) const {
  const std::string name = lowerAscii(host);
  // A "host:port" entry takes precedence over a bare "host" entry.
  auto it = config_.hosts.find(name + ":" + std::to_string(port));
  if (it == config_.hosts.end()) it = config_.hosts.find(name);
  if (it == config_.hosts.end()) return std::nullopt;
  const std::string& to = it->second;
  // An address without a port keeps the port asked for ("[::1]" is an address without one).
  const bool hasPort =
      to.starts_with('[') ? to.find("]:") != std::string::npos : to.find(':') != std::string::npos;
  // Example: a bare entry for [::1] asked with port 443 gives [::1]:443, while [::1]:8080 is
  // returned unchanged.
  return hasPort ? to : to + ":" + std::to_string(port);
}

fs::path PosixMachine::extraCaBundle() const {
  if (config_.extraCaBundle.empty()) return {};
  fs::path bundle(config_.extraCaBundle);
  // A relative bundle path is taken from the prefix, not the current directory.
  return bundle.is_relative() ? prefix_ / bundle : bundle;
}

RegistryStore& PosixMachine::registry() {
  // registry_ is set by createLayout, which open always runs before returning the machine.
  return *registry_;
}

fs::path PosixMachine::findProgram(const std::string& name, bool useAppPaths) {
  const std::string trimmed = withoutQuotes(name);
  if (trimmed.empty()) return {};
  // Tries the name as given and, when it has no extension, with .exe appended. Returns the host
  // path of the first regular file found.
  auto lookIn = [this](const std::string& windowsName) -> fs::path {
    fs::path host = hostPath(windowsName);
    if (isRegularFile(host)) return host;
    if (!hasExtension(windowsName)) {
      host = hostPath(windowsName + ".exe");
      if (isRegularFile(host)) return host;
    }
    return {};
  };
  // A name with a separator or colon is a path and is looked up only where it points.
  if (trimmed.find_first_of("\\/:") != std::string::npos) return lookIn(trimmed);

  if (useAppPaths) {
    // App Paths is read in the registry view matching the process bitness, from the key's default
    // value. A registered path that does not exist falls through to the folder search.
    const RegistryView view = config_.processIs32Bit ? RegistryView::Bits32 : RegistryView::Bits64;
    RegistryKey key;
    RegistryValue value;
    if (registry_->openKey(RegistryHive::LocalMachine,
                           "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + trimmed,
                           view, kKeyQueryValue, false, key) == kErrorSuccess &&
        registry_->queryValue(key, "", value) == kErrorSuccess) {
      const std::string registered = withoutQuotes(registryStringText(value.data));
      if (!registered.empty()) {
        if (fs::path host = lookIn(registered); !host.empty()) return host;
      }
    }
  }

  // Search order is the program's own folder, the current folder, the process's system folder, the
  // Windows folder, then each Path entry.
  std::vector<std::string> folders;
  const std::string self = programFile();
  if (auto slash = self.find_last_of('\\'); slash != std::string::npos) {
    folders.push_back(self.substr(0, slash));
  }
  folders.push_back(".");
  folders.push_back(systemFolder());
  folders.push_back(layout_.windows);
  std::string path = environment("Path");
  // start may reach one past the end, so the entry after the last semicolon is read. Empty entries
  // are skipped, so "a;;b" yields a and b, and quotes around an entry are removed.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) folders.push_back(withoutQuotes(path.substr(start, end - start)));
    start = end + 1;
  }
  for (const std::string& folder : folders) {
    if (fs::path host = lookIn(folder + "\\" + trimmed); !host.empty()) return host;
  }
  return {};
}

std::unique_ptr<Process> PosixMachine::launch(const fs::path& program,
                                              std::vector<std::string> arguments,
                                              const std::string& workingDirectory, int& error) {
  SpawnRequest request;
  // KVR_PREFIX is passed so that a started program of this kind opens the same machine.
  request.environment = {"KVR_PREFIX=" + prefix_.string()};
  // A working directory is mapped to its host folder and must already exist, else ENOENT.
  if (!workingDirectory.empty()) {
    request.workingDirectory = hostPath(workingDirectory);
    std::error_code ec;
    if (!fs::is_directory(request.workingDirectory, ec)) {
      error = ENOENT;
      return nullptr;
    }
  }
  // Missing files give ENOENT and other kinds ENOEXEC. Native and PE images build the request
  // differently.
  switch (executableKind(program)) {
    case ExecutableKind::Missing:
      error = ENOENT;
      return nullptr;
    case ExecutableKind::Other:
      error = ENOEXEC;
      return nullptr;
    case ExecutableKind::Native: {
      // Windows runs any image it recognises; a permission bit is no part of that. A program
      // just downloaded lacks the execute bit, so it gets it here.
      std::error_code ec;
      fs::permissions(program,
                      fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                      fs::perm_options::add, ec);
      // The program gets its arguments in Windows form and maps them itself.
      request.program = program;
      request.arguments = std::move(arguments);
      break;
    }
    case ExecutableKind::Pe: {
      // The runner's first word is searched on the host PATH. The argument list is the runner's
      // words, then the program's host path, then the caller's arguments after the first. Example:
      // runner "run --quiet" with [app.exe, /S] gives run --quiet <host path> /S.
      std::vector<std::string> runner = splitWindowsCommandLine(config_.peRunner);
      // With no runner configured, a PE file cannot start: ENOEXEC.
      if (runner.empty()) {
        error = ENOEXEC;
        return nullptr;
      }
      request.program = runner.front();
      request.searchPath = true;
      request.arguments = runner;
      request.arguments.push_back(program.string());
      request.arguments.insert(request.arguments.end(), arguments.begin() + 1, arguments.end());
      break;
    }
  }
  return spawnProcess(request, error);
}

std::unique_ptr<Process> PosixMachine::createProcess(const std::string& commandLine,
                                                     const std::string& workingDirectory) {
  std::vector<std::string> arguments = splitWindowsCommandLine(commandLine);
  if (arguments.empty()) return nullptr;
  // App Paths is not consulted here, unlike in shellExecute.
  fs::path program = findProgram(arguments.front(), false);
  const std::string line = trimControl(commandLine);
  if (program.empty() && !line.starts_with('"')) {
    // An unquoted name with blanks: like Windows, try "C:\Program", then
    // "C:\Program Files\x.exe", ... up to the whole line.
    for (std::size_t blank = line.find_first_of(" \t"); !line.empty();
         blank = line.find_first_of(" \t", blank + 1)) {
      // A candidate without a blank is the first word, already tried, so it is skipped. Example:
      // for C:\Program Files\App\a.exe /S the candidate C:\Program Files\App\a.exe is found. The
      // rest " /S" is split behind a placeholder word, which is then replaced, giving [candidate,
      // /S].
      const std::string candidate = line.substr(0, blank);
      if (candidate.find_first_of(" \t") != std::string::npos) {
        program = findProgram(candidate, false);
        if (!program.empty()) {
          const std::string rest = blank == std::string::npos ? "" : line.substr(blank);
          arguments = splitWindowsCommandLine("x" + rest);
          arguments.front() = candidate;
          break;
        }
      }
      // Once the whole line has been tried, the search ends.
      if (blank == std::string::npos) break;
    }
  }
  if (program.empty()) {
    // Failures are only traced; the caller sees a null process.
    debugTrace("CreateProcess: no program for " + commandLine);
    return nullptr;
  }
  int error = 0;
  std::unique_ptr<Process> process = launch(program, std::move(arguments), workingDirectory, error);
  if (!process) {
    debugTrace("CreateProcess: " + program.string() + ": " + std::strerror(error));
  }
  return process;
}

int PosixMachine::shellExecute(const std::string& file, const std::string& parameters,
                               const std::string& directory, std::unique_ptr<Process>* process) {
  // Clearing first means the out-pointer holds a process only when kShellExecuteOk is returned.
  if (process) process->reset();
  if (trimControl(file).empty()) return kShellFileNotFound;
  // Text with a scheme of two or more characters goes to the URL opener, not the program search.
  if (hasUrlScheme(file)) return openUrlInBrowser(file);

  fs::path program = findProgram(file, true);
  if (program.empty()) {
    // When nothing is found, the failure is refined to a missing parent folder, a folder, which
    // has no program, or a missing file.
    fs::path host = hostPath(withoutQuotes(file));
    std::error_code error;
    if (host.has_parent_path() && !fs::is_directory(host.parent_path(), error)) {
      return kShellPathNotFound;
    }
    if (fs::is_directory(host, error)) return kShellNoAssociation;  // a folder opens Explorer
    return kShellFileNotFound;
  }
  // A found file of kind Other has no association.
  if (executableKind(program) == ExecutableKind::Other) return kShellNoAssociation;

  // The parameters as the started program splits them (its first argument aside).
  std::vector<std::string> arguments = splitWindowsCommandLine("x " + parameters);
  // The file, unquoted, replaces the placeholder as the first argument.
  arguments.front() = withoutQuotes(file);
  int error = 0;
  std::unique_ptr<Process> started = launch(program, std::move(arguments), directory, error);
  if (!started) {
    debugTrace("ShellExecute: " + program.string() + ": " + std::strerror(error));
    // The launch's errno becomes a shell code, so a missing runner reports bad format.
    return shellCodeForErrno(error);
  }
  if (process) *process = std::move(started);
  return kShellExecuteOk;
}

int PosixMachine::openUrlInBrowser(const std::string& url) {
  // Finished openers are dropped on each call, so the list holds only running ones.
  std::erase_if(urlOpeners_, [](const std::unique_ptr<Process>& p) { return p->finished(); });
  // Only text isWebAddress accepts is opened; anything else gets access denied.
  if (!isWebAddress(url)) return kShellAccessDenied;
  std::vector<std::string> opener = splitWindowsCommandLine(config_.urlOpener);
  if (opener.empty()) return kShellNoAssociation;
  SpawnRequest request;
  request.program = opener.front();
  request.searchPath = true;
  request.arguments = opener;
  request.arguments.push_back(url);
  request.environment = {"KVR_PREFIX=" + prefix_.string()};
  int error = 0;
  std::unique_ptr<Process> started = spawnProcess(request, error);
  // ENOENT here means the opener command itself was not found, reported as no association.
  if (!started) return error == ENOENT ? kShellNoAssociation : shellCodeForErrno(error);
  urlOpeners_.push_back(std::move(started));
  return kShellExecuteOk;
}

void PosixMachine::waitForUrlOpeners() {
  // Polls each opener every millisecond until it finishes, with no timeout.
  for (auto& opener : urlOpeners_) {
    while (!opener->finished()) usleep(1000);
  }
  urlOpeners_.clear();
}

std::unique_ptr<NamedMutex> PosixMachine::acquireNamedMutex(const std::string& name) {
  // Mutexes live under the prefix's mutex folder, so a name is shared only among processes using
  // the same prefix.
  return acquirePosixNamedMutex(prefix_ / "mutex", name);
}

bool PosixMachine::writeShellLink(const std::string& lnkPath, const ShellLink& link) {
  const fs::path host = hostPath(lnkPath);
  std::error_code error;
  // The parent folder must already exist; nothing is created. Encoding happens before the atomic
  // write, so a failed encoding leaves no file.
  if (host.empty() || !fs::is_directory(host.parent_path(), error)) return false;
  auto bytes = encodeShellLink(link);
  if (!bytes) return false;
  return writeFileAtomically(host, *bytes, error);
}

void PosixMachine::terminateSelf() {
  // _exit ends the process at once with status 0. It skips destructors and atexit handlers, does
  // not flush stdio buffers, and does not wait for URL openers.
  _exit(0);
}

}  // namespace kvr
