/*
 * Turns the machine.ini settings into a MachineConfig and back. parseMachineConfig starts from
 * defaultMachineConfig, and each key the INI document holds replaces one default. It uses Reader
 * for typed values, and parseDrive with setDrive to keep one drive entry per letter in letter
 * order. A missing or malformed value leaves the default in place. machineConfigText writes every
 * field under the section and key names the parser reads, so its output can be read back. The
 * version and drive-type helpers convert in both directions for both paths.
 */
#include "platform/posix/machine_config.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <type_traits>

#include "base/ini_document.h"
#include "base/text.h"

namespace kvr {

namespace {

// These are the section names parseMachineConfig reads. machineConfigText writes the same names as
// literal headings, so a rename must be made in both places.
constexpr std::string_view kWindows = "Windows";
constexpr std::string_view kLocale = "Locale";
constexpr std::string_view kDrives = "Drives";
constexpr std::string_view kHosts = "Hosts";
constexpr std::string_view kNetwork = "Network";
constexpr std::string_view kPrograms = "Programs";
constexpr std::string_view kEnvironment = "Environment";
constexpr std::string_view kShell = "Shell";

// The cast through unsigned char keeps bytes above 0x7F, which are negative in a signed char,
// valid arguments to std::toupper.
char upperAscii(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Takes the string by value and lower-cases the copy, so the caller's text is untouched.
std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A user name that can stand in a Windows path.
bool usableUserName(const std::string& name) {
  // The name becomes a folder under the profile root. Empty names, names over 64 bytes, and the
  // two relative folder names are therefore refused.
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  // Bytes below 0x20 and the nine characters Windows forbids in file names are rejected. Bytes of
  // 0x80 and above pass, so a UTF-8 name is accepted.
  for (unsigned char c : name) {
    if (c < 0x20 ||
        std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

std::string hostUserName() {
  // USER is tried before the password database, and each candidate must pass usableUserName. When
  // neither does, the fixed "User" is used.
  if (const char* user = std::getenv("USER"); user && usableUserName(user)) return user;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) {
    if (usableUserName(entry->pw_name)) return entry->pw_name;
  }
  return "User";
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
  std::uint64_t value = 0;
  // from_chars takes bare decimal digits only. The end check rejects trailing text, so "12x" and
  // "0x10" fail, and values beyond 64 bits fail with a range error.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

std::vector<std::string> splitOn(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    // When no separator remains, find returns npos, and end - start covers the rest of the text.
    // The last part is added before the loop stops. Example: "a,,b" gives "a", "", "b", and an
    // empty text gives one empty part.
    std::size_t end = text.find(separator, start);
    parts.emplace_back(trimControl(text.substr(start, end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// "folder,type[,freeBytes]"; the folder may itself hold commas.
std::optional<DriveEntry> parseDrive(char letter, std::string_view text) {
  // Type and free bytes are taken from the end, so commas inside the folder survive. Example:
  // "drive_c,fixed,1000" sets Fixed and 1000 and leaves "drive_c". "a,b,fixed" fails the number
  // test and falls to the two-part case.
  std::vector<std::string> parts = splitOn(text, ',');
  DriveEntry drive;
  drive.letter = letter;
  if (parts.size() >= 3) {
    auto type = parseDriveType(parts[parts.size() - 2]);
    auto bytes = parseUnsigned(parts.back());
    if (type && bytes) {
      drive.type = *type;
      drive.freeBytes = bytes;
      parts.resize(parts.size() - 2);
    }
  }
  // Reached when the three-part form did not match. A last word that is no drive type rejects the
  // whole entry, so "a,b" gives nullopt. A single part keeps the default Fixed.
  if (!drive.freeBytes && parts.size() >= 2) {
    auto type = parseDriveType(parts.back());
    if (!type) return std::nullopt;
    drive.type = *type;
    parts.pop_back();
  }
  // Rejoins the remaining parts with commas, restoring the folder apart from what trimControl
  // removed from each part.
  for (std::size_t i = 0; i < parts.size(); ++i) drive.folder += (i ? "," : "") + parts[i];
  if (drive.folder.empty()) return std::nullopt;
  return drive;
}

// A matching letter is replaced. Otherwise the entry goes before the first larger letter, or at
// the end. Example: adding D to C, Z gives C, D, Z. This relies on the list already being sorted.
void setDrive(std::vector<DriveEntry>& drives, DriveEntry drive) {
  for (auto it = drives.begin(); it != drives.end(); ++it) {
    if (it->letter == drive.letter) {
      *it = std::move(drive);
      return;
    }
    if (it->letter > drive.letter) {
      drives.insert(it, std::move(drive));
      return;
    }
  }
  drives.push_back(std::move(drive));
}

// Typed lookups over one INI document. Each read leaves out untouched when the key is absent.
// Reader holds a reference, so the document must outlive it.
class Reader {
 public:
  explicit Reader(const IniDocument& ini) : ini_(ini) {}

  std::optional<std::string> text(std::string_view section, std::string_view key) const {
    return ini_.value(section, key);
  }
  void read(std::string_view section, std::string_view key, std::string& out) const {
    if (auto v = text(section, key)) out = *v;
  }
  void read(std::string_view section, std::string_view key, bool& out) const {
    // The current value is the fallback passed to parseIniInteger, and any nonzero result counts
    // as true.
    if (auto v = text(section, key)) out = parseIniInteger(*v, out ? 1 : 0) != 0;
  }
  // A number that fits Int; malformed or out-of-range text keeps the default.
  template <typename Int>
  void readNumber(std::string_view section, std::string_view key, Int& out) const {
    auto v = text(section, key);
    if (!v) return;
    // int's minimum is a sentinel fallback: a result equal to it is treated as malformed, so a
    // literal of exactly that value is ignored too.
    constexpr int kMalformed = std::numeric_limits<int>::min();
    const long long parsed = parseIniInteger(*v, kMalformed);
    if (parsed == kMalformed) return;
    // The uint32 locale fields take the value without a range check, so a negative result wraps
    // modulo 2^32. Other widths drop out-of-range values; for example, 70000 for a uint16_t keeps
    // the default.
    if constexpr (std::is_same_v<Int, std::uint32_t>) {
      out = static_cast<std::uint32_t>(parsed);  // hexadecimal text wraps as a 32-bit pattern
    } else {
      if (parsed < std::numeric_limits<Int>::min() || parsed > std::numeric_limits<Int>::max()) {
        return;
      }
      out = static_cast<Int>(parsed);
    }
  }

 private:
  const IniDocument& ini_;
};

}  // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  // Compares lower-cased copies, so "Path" and "PATH" are one key, and a later assignment to
  // either replaces the value.
  return lowerAscii(a) < lowerAscii(b);
}

std::optional<WindowsVersion> parseWindowsVersion(std::string_view text) {
  // Needs exactly three dot-separated decimal parts, each at most INT_MAX so the cast to int keeps
  // it. "10.0.19045" gives {10, 0, 19045}; "10.0" and an empty text give nullopt.
  std::vector<std::string> parts = splitOn(text, '.');
  if (parts.size() != 3) return std::nullopt;
  std::uint64_t numbers[3];
  for (int i = 0; i < 3; ++i) {
    auto n = parseUnsigned(parts[i]);
    if (!n || *n > 0x7FFFFFFF) return std::nullopt;
    numbers[i] = *n;
  }
  return WindowsVersion{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]),
                        static_cast<int>(numbers[2])};
}

std::string formatWindowsVersion(const WindowsVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build);
}

namespace {
// One table serves both parsing and writing, so a new DriveType needs one row here.
constexpr std::pair<DriveType, std::string_view> kDriveTypeNames[] = {
    {DriveType::Unknown, "unknown"},     {DriveType::NoRootDir, "none"},
    {DriveType::Removable, "removable"}, {DriveType::Fixed, "fixed"},
    {DriveType::Remote, "remote"},       {DriveType::CdRom, "cdrom"},
    {DriveType::RamDisk, "ramdisk"},
};
}  // namespace

std::optional<DriveType> parseDriveType(std::string_view text) {
  for (const auto& [type, name] : kDriveTypeNames) {
    // Case is ignored, so "Fixed" parses. An unknown word gives nullopt, which makes parseDrive
    // reject the entry.
    if (equalsIgnoreCase(text, name)) return type;
  }
  return std::nullopt;
}

std::string_view driveTypeName(DriveType type) {
  for (const auto& [t, name] : kDriveTypeNames) {
    if (t == type) return name;
  }
  // A type absent from the table is written as "unknown", which parses back as DriveType::Unknown.
  return "unknown";
}

MachineConfig defaultMachineConfig() {
  MachineConfig config;
  config.userName = hostUserName();
  // C: is the relative folder "drive_c" inside the prefix and Z: the host root. The pair is
  // already in the letter order that setDrive expects.
  config.drives = {{'C', "drive_c", DriveType::Fixed, std::nullopt},
                   {'Z', "/", DriveType::Fixed, std::nullopt}};
  return config;
}

MachineConfig parseMachineConfig(const IniDocument& ini) {
  // Starting from the defaults is what lets a partial file work: each key below replaces only the
  // field it names.
  MachineConfig config = defaultMachineConfig();
  Reader r(ini);

  if (auto v = r.text(kWindows, "Version")) {
    if (auto parsed = parseWindowsVersion(*v)) config.version = *parsed;
  }
  // Unlike Version, this is assigned the parse result directly, so malformed or empty text clears
  // it to nullopt.
  if (auto v = r.text(kWindows, "ReportedVersion"))
    config.reportedVersion = parseWindowsVersion(*v);
  r.read(kWindows, "Workstation", config.workstation);
  r.read(kWindows, "Is64Bit", config.is64BitOs);
  r.read(kWindows, "ProcessIs32Bit", config.processIs32Bit);
  r.read(kWindows, "Elevated", config.elevated);
  if (auto v = r.text(kWindows, "UserName"); v && usableUserName(*v)) config.userName = *v;

  r.readNumber(kLocale, "UserUILanguage", config.userUiLanguage);
  r.readNumber(kLocale, "SystemUILanguage", config.systemUiLanguage);
  r.readNumber(kLocale, "UserLocale", config.userLocale);
  r.readNumber(kLocale, "SystemLocale", config.systemLocale);
  r.read(kLocale, "LocaleName", config.userLocaleName);
  r.readNumber(kLocale, "AnsiCodePage", config.ansiCodePage);

  for (const std::string& key : ini.keyNames(kDrives)) {
    // Only single-letter keys count, and a lower-case letter is upper-cased. An empty value
    // removes that drive, even a default one. A value parseDrive rejects leaves the list
    // unchanged.
    if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) continue;
    const char letter = upperAscii(key[0]);
    const std::string value = ini.value(kDrives, key).value_or("");
    if (value.empty()) {
      std::erase_if(config.drives, [&](const DriveEntry& d) { return d.letter == letter; });
    } else if (auto drive = parseDrive(letter, value)) {
      setDrive(config.drives, std::move(*drive));
    }
  }

  for (const std::string& key : ini.keyNames(kHosts)) {
    const std::string value = ini.value(kHosts, key).value_or("");
    // Keys are lower-cased, and resolveHost lower-cases its lookup, so matching ignores case.
    // Empty values are skipped.
    if (!key.empty() && !value.empty()) config.hosts[lowerAscii(key)] = value;
  }

  r.read(kNetwork, "ProxyEnabled", config.proxy.enabled);
  r.read(kNetwork, "ProxyServer", config.proxy.server);
  r.read(kNetwork, "ProxyBypass", config.proxy.bypass);
  r.read(kNetwork, "ExtraCaBundle", config.extraCaBundle);

  r.read(kPrograms, "PeRunner", config.peRunner);
  r.read(kPrograms, "UrlOpener", config.urlOpener);

  for (const std::string& key : ini.keyNames(kEnvironment)) {
    // Unlike hosts, empty values are kept, since an empty entry asks for the variable to be unset.
    if (!key.empty()) config.environment[key] = ini.value(kEnvironment, key).value_or("");
  }

  if (auto v = r.text(kShell, "FailingFolders")) {
    std::string list = *v;
    // Blanks and semicolons become commas. Example: "26; 35" becomes "26,,35", the empty middle
    // part fails parseUnsigned, and 26 and 35 remain. Numbers above 0xFFFF are dropped.
    for (char& c : list) {
      if (c == ' ' || c == ';') c = ',';
    }
    for (const std::string& item : splitOn(list, ',')) {
      if (auto n = parseUnsigned(item); n && *n <= 0xFFFF) {
        config.failingShellFolders.insert(static_cast<int>(*n));
      }
    }
  }
  return config;
}

std::string machineConfigText(const MachineConfig& c) {
  auto hex = [](unsigned value) {
    char buffer[16];
    // Writes at least four upper-case hex digits; for example, 9 is written as 0x0009.
    std::snprintf(buffer, sizeof buffer, "0x%04X", value);
    return std::string(buffer);
  };
  std::ostringstream out;
  // Bools go through the stream without boolalpha, so they are written as 1 and 0. An absent
  // reportedVersion is written empty, which the parser turns back into nullopt.
  out << "; The emulated Windows machine of the Kelvra installer. Change a value to play another\n"
         "; system; a missing key keeps its default.\n"
         "\n[Windows]\n"
         "; The version the system records for the process, and the one the version query\n"
         "; reports under a compatibility shim (empty: the same).\n"
      << "Version=" << formatWindowsVersion(c.version) << "\n"
      << "ReportedVersion=" << (c.reportedVersion ? formatWindowsVersion(*c.reportedVersion) : "")
      << "\n"
      << "Workstation=" << c.workstation << "\n"
      << "Is64Bit=" << c.is64BitOs << "\n"
      << "; 1: this program runs as a 32-bit process (under WOW64 on a 64-bit system).\n"
      << "ProcessIs32Bit=" << c.processIs32Bit << "\n"
      << "Elevated=" << c.elevated << "\n"
      << "UserName=" << c.userName << "\n"
      << "\n[Locale]\n"
      << "UserUILanguage=" << hex(c.userUiLanguage) << "\n"
      << "SystemUILanguage=" << hex(c.systemUiLanguage) << "\n"
      << "UserLocale=" << hex(c.userLocale) << "\n"
      << "SystemLocale=" << hex(c.systemLocale) << "\n"
      << "LocaleName=" << c.userLocaleName << "\n"
      << "AnsiCodePage=" << c.ansiCodePage << "\n"
      << "\n[Drives]\n"
      << "; Letter=host folder (relative to this prefix, or absolute),type[,free bytes]\n"
      << "; Types: fixed, removable, remote, cdrom, ramdisk. An empty value removes the drive.\n"
      << "; C: is the system drive: it is required and must lie inside this prefix.\n";
  for (const DriveEntry& d : c.drives) {
    // freeBytes is written only when configured, so other drives use the two-part form parseDrive
    // accepts.
    out << d.letter << "=" << d.folder << "," << driveTypeName(d.type);
    if (d.freeBytes) out << "," << *d.freeBytes;
    out << "\n";
  }
  out << "\n[Hosts]\n"
         "; host[:port]=address:port, applied to every request like the hosts file.\n";
  for (const auto& [from, to] : c.hosts) out << from << "=" << to << "\n";
  out << "\n[Network]\n"
      << "ProxyEnabled=" << c.proxy.enabled << "\n"
      << "ProxyServer=" << c.proxy.server << "\n"
      << "ProxyBypass=" << c.proxy.bypass << "\n"
      << "; A PEM bundle of CAs trusted besides the system's.\n"
      << "ExtraCaBundle=" << c.extraCaBundle << "\n"
      << "\n[Programs]\n"
      << "; The host command that runs Windows programs (for example wine); empty: none.\n"
      << "PeRunner=" << c.peRunner << "\n"
      << "; The host command that opens http and https addresses.\n"
      << "UrlOpener=" << c.urlOpener << "\n"
      << "\n[Environment]\n"
      << "; Variables that differ from the machine's own (APPDATA, LOCALAPPDATA, ProgramData,\n"
      << "; ProgramFiles, ProgramFiles(x86), USERPROFILE, TEMP, ...); empty unsets one.\n";
  // Empty values are written too, so an unset request survives a round trip.
  for (const auto& [name, value] : c.environment) out << name << "=" << value << "\n";
  out << "\n[Shell]\n"
      << "; CSIDL numbers the shell fails to answer, e.g. 26,35.\n"
      << "FailingFolders=";
  bool first = true;
  // Numbers are joined with commas in the set's ascending order. An empty set writes an empty
  // value, which parses back to no failing folders.
  for (int csidl : c.failingShellFolders) {
    out << (first ? "" : ",") << csidl;
    first = false;
  }
  out << "\n";
  return out.str();
}

}  // namespace kvr
