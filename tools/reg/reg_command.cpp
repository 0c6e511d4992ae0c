/*
 * Implements the kvr-reg commands: parseCommand turns the arguments into a Command, and runCommand
 * passes it to query, add or remove. Each of those opens the key through the RegistryStore and
 * prints in the manner of the Windows reg tool. Store errors go through failure, which uses the
 * caller's storeFailure wording only for database-corrupt or I/O-failed statuses and the fixed
 * statusText otherwise. Add and delete ask on the input stream before overwriting or deleting
 * unless /f was given, and a declined question ends with exit code 1.
 */
#include "reg_command.h"

#include <functional>
#include <istream>
#include <ostream>
#include <set>

#include "base/text.h"
#include "reg_data.h"

namespace kvr::reg {

namespace {

constexpr char kDone[] = "The operation completed successfully.";
constexpr char kCancelled[] = "The operation was cancelled by the user.";

// "HKLM\SOFTWARE\X\" -> hive, "SOFTWARE\X" and the long display form.
bool parseKey(std::string_view text, Command& command) {
  while (!text.empty() && text.back() == '\\') text.remove_suffix(1);
  // With no backslash, substr(0, npos) takes the whole text as the hive name and the path stays
  // empty, which names the hive's root.
  const std::size_t slash = text.find('\\');
  const std::optional<RegistryHive> hive = parseRegistryHive(text.substr(0, slash));
  if (!hive) return false;
  command.hive = *hive;
  command.path = slash == std::string_view::npos ? "" : std::string(text.substr(slash + 1));
  // The display form uses the hive's own name from registryHiveName, not the spelling that was
  // typed, so "hklm" and "HKEY_LOCAL_MACHINE" both show the same way.
  command.displayKey = std::string(registryHiveName(*hive));
  if (!command.path.empty()) command.displayKey += "\\" + command.path;
  return true;
}

std::string statusText(RegStatus status) {
  switch (status) {
    case kErrorFileNotFound:
      return "The system was unable to find the specified registry key or value.";
    case kErrorAccessDenied:
      return "Access is denied.";
    case kErrorInvalidParameter:
      return "The parameter is incorrect.";
    case kErrorRegistryCorrupt:
      return "The registry database is corrupt.";
    // Statuses without a sentence of their own, including kErrorRegistryIoFailed when no
    // storeFailure is given, print their numeric code.
    default:
      return "The registry could not be used (error " + std::to_string(status) + ").";
  }
}

// Where errors go, and how the store names failures of its own database (when it can).
struct ErrorOutput {
  std::ostream& stream;
  // This is a reference, so an ErrorOutput must not outlive the function it names; runCommand
  // builds one that lives only for the command's run.
  const std::function<std::string(RegStatus)>& storeFailure;
};

int failure(const ErrorOutput& err, RegStatus status) {
  // Only these two statuses describe the database itself, so only they are worded by the store's
  // own message, and only when one was supplied.
  const bool ofTheStore = status == kErrorRegistryCorrupt || status == kErrorRegistryIoFailed;
  err.stream << "ERROR: "
             << (ofTheStore && err.storeFailure ? err.storeFailure(status) : statusText(status))
             << "\n";
  return 1;
}

// Asks question; true for "y" or "yes". An unanswered question (end of input) is a no.
bool confirm(std::istream& in, std::ostream& out, const std::string& question) {
  out << question << " (Yes/No)? " << std::flush;
  std::string answer;
  // At end of input getline leaves answer empty, which does not match and so counts as a no.
  std::getline(in, answer);
  const std::string_view trimmed = trimControlView(answer);
  // The comparison is case-insensitive and made on the trimmed answer, so "YES" is accepted.
  if (equalsIgnoreCase(trimmed, "y") || equalsIgnoreCase(trimmed, "yes")) return true;
  out << kCancelled << "\n";
  return false;
}

std::string valueRow(const RegistryValue& value) {
  // An empty name is the key's default value.
  return "    " + (value.name.empty() ? std::string("(Default)") : value.name) + "    " +
         typeName(value.type) + "    " + formatData(value);
}

int query(const Command& c, RegistryStore& store, std::ostream& out, const ErrorOutput& err) {
  RegistryKey key;
  // If the key cannot be opened, for example because it is absent, the store's status is printed
  // and query exits 1.
  if (const RegStatus s = store.openKey(c.hive, c.path, c.view, kKeyRead, false, key)) {
    return failure(err, s);
  }
  // With /v or /ve only that one value is shown; otherwise the key's values come first, then its
  // subkeys.
  if (c.valueName) {
    RegistryValue value;
    if (const RegStatus s = store.queryValue(key, *c.valueName, value)) return failure(err, s);
    out << "\n" << c.displayKey << "\n" << valueRow(value) << "\n\n";
    return 0;
  }
  std::vector<RegistryValue> values;
  std::vector<std::string> subKeys;
  if (const RegStatus s = store.enumValues(key, values)) return failure(err, s);
  // Both enumerations finish before anything is printed, so a failure in either leaves no partial
  // listing.
  if (const RegStatus s = store.enumKeys(key, subKeys)) return failure(err, s);
  out << "\n" << c.displayKey << "\n";
  for (const RegistryValue& value : values) out << valueRow(value) << "\n";
  // The blank line separates values from subkeys and is printed only when there are subkeys.
  if (!subKeys.empty()) out << "\n";
  for (const std::string& name : subKeys) out << c.displayKey << "\\" << name << "\n";
  return 0;
}

int add(const Command& c, RegistryStore& store, std::istream& in, std::ostream& out,
        const ErrorOutput& err) {
  // The data is checked before anything is created.
  std::optional<std::vector<std::uint8_t>> data;
  // Numeric types without /d default to "0" because an empty text would not parse as a number;
  // strings and binary get empty data. For example, `add HKCU\X /v N /t REG_DWORD` stores the 4
  // bytes of 0.
  if (c.data) {
    data = parseData(c.type, *c.data);
  } else if (c.type == kRegDword || c.type == kRegQword) {
    data = parseData(c.type, "0");
  } else {
    data = parseData(c.type, "");
  }
  // The error is reported before openKey runs, so bad data never leaves a key behind.
  if (!data) {
    err.stream << "ERROR: Invalid data for " << typeName(c.type) << ": \"" << c.data.value_or("")
               << "\".\n";
    return 1;
  }
  RegistryKey key;
  // The true argument lets openKey make the key. These rights cover looking up an existing value,
  // setting it and creating the key.
  const std::uint32_t rights = kKeyQueryValue | kKeySetValue | kKeyCreateSubKey;
  if (const RegStatus s = store.openKey(c.hive, c.path, c.view, rights, true, key)) {
    return failure(err, s);
  }
  // Without a value name (no /v, /ve, /t or /d), add only opens or makes the key, then reports
  // success.
  if (c.valueName) {
    RegistryValue existing;
    // The question is asked only when queryValue finds the value. Any other result counts as
    // absent, and the value is set without asking.
    if (!c.force && store.queryValue(key, *c.valueName, existing) == kErrorSuccess &&
        !confirm(in, out,
                 "Value " + (c.valueName->empty() ? "(Default)" : *c.valueName) +
                     " exists, overwrite")) {
      // A declined overwrite exits 1, but the key that openKey opened or made above stays.
      return 1;
    }
    if (const RegStatus s = store.setValue(key, *c.valueName, c.type, *data)) {
      return failure(err, s);
    }
  }
  out << kDone << "\n";
  return 0;
}

int remove(const Command& c, RegistryStore& store, std::istream& in, std::ostream& out,
           const ErrorOutput& err) {
  RegistryKey key;
  // Deleting a value needs only query and set rights on its key; deleting the key needs read and
  // delete rights.
  const std::uint32_t rights = c.valueName ? kKeyQueryValue | kKeySetValue : kKeyRead | kDelete;
  if (const RegStatus s = store.openKey(c.hive, c.path, c.view, rights, false, key)) {
    return failure(err, s);
  }
  if (c.valueName) {
    RegistryValue existing;
    // The value must exist before any question, so a missing value is reported as not found
    // instead of being asked about.
    if (const RegStatus s = store.queryValue(key, *c.valueName, existing)) {
      return failure(err, s);
    }
    const std::string shown = c.valueName->empty() ? "(Default)" : *c.valueName;
    if (!c.force && !confirm(in, out, "Delete the registry value " + shown)) return 1;
    if (const RegStatus s = store.deleteValue(key, *c.valueName)) return failure(err, s);
  } else {
    if (!c.force && !confirm(in, out, "Permanently delete the registry key " + c.displayKey)) {
      return 1;
    }
    // The key is deleted by hive, path and view, not through the handle opened above.
    if (const RegStatus s = store.deleteKey(c.hive, c.path, c.view)) return failure(err, s);
  }
  out << kDone << "\n";
  return 0;
}

}  // namespace

std::optional<Command> parseCommand(const std::vector<std::string>& args, std::string& error) {
  // Each syntax check becomes a single return: the message is written to error and nullopt is
  // returned.
  const auto syntax = [&](const std::string& why) -> std::optional<Command> {
    error = "ERROR: Invalid syntax. " + why + "\nType \"kvr-reg /?\" for usage.";
    return std::nullopt;
  };
  Command c;
  if (args.empty()) return syntax("No operation given.");
  // The default Command has operation Help, so "/?" as the first argument asks for the usage text.
  if (args[0] == "/?" || args[0] == "-?") return c;
  if (equalsIgnoreCase(args[0], "query")) {
    c.operation = Operation::Query;
  } else if (equalsIgnoreCase(args[0], "add")) {
    c.operation = Operation::Add;
  } else if (equalsIgnoreCase(args[0], "delete")) {
    c.operation = Operation::Delete;
  } else {
    return syntax("Unknown operation \"" + args[0] + "\".");
  }
  if (args.size() < 2) return syntax("No key given.");
  // A fresh Command is returned, not c, so the result is Help and not the operation already
  // parsed.
  if (args[1] == "/?" || args[1] == "-?") return Command{};
  if (!parseKey(args[1], c)) {
    error = "ERROR: Invalid key name \"" + args[1] +
            "\": it must begin with HKLM, HKCU, HKCR, HKU or their long forms.";
    return std::nullopt;
  }

  std::set<std::string> seen;
  bool typeOrDataGiven = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Every later argument must be an option, "/" or "-" followed by at least one character;
    // option values are consumed inside the loop by ++i.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) {
      return syntax("Unexpected argument \"" + arg + "\".");
    }
    std::string option = toLower(arg.substr(1));
    if (option == "?") return Command{};
    if (option == "reg:32" || option == "reg:64") {
      c.view = option == "reg:32" ? RegistryView::Bits32 : RegistryView::Bits64;
      // Both views are recorded as "reg", so "/reg:32 /reg:64" fails the duplicate check below
      // with "given twice".
      option = "reg";
    }
    // /ve is counted as "v", so giving /v and /ve together is rejected as a duplicate.
    if (!seen.insert(option == "ve" ? "v" : option).second) {
      return syntax("Option " + arg + " given twice.");
    }
    const bool takesValue = option == "v" || option == "t" || option == "d";
    // This runs before any args[++i], so the value read is always within args.
    if (takesValue && i + 1 >= args.size()) return syntax("Option " + arg + " needs a value.");
    const bool isAdd = c.operation == Operation::Add;
    if (option == "v") {
      c.valueName = args[++i];
    } else if (option == "ve") {
      c.valueName = "";
    } else if (option == "t" && isAdd) {
      const std::optional<std::uint32_t> type = parseType(args[++i]);
      if (!type) return syntax("Unsupported type \"" + args[i] + "\".");
      c.type = *type;
      typeOrDataGiven = true;
    } else if (option == "d" && isAdd) {
      c.data = args[++i];
      typeOrDataGiven = true;
    } else if (option == "f" && c.operation != Operation::Query) {
      c.force = true;
    } else if (option != "reg") {
      return syntax("Option " + arg + " is not known to " + toUpper(args[0]) + ".");
    }
  }
  // A type or data without a value name sets the key's default value.
  if (typeOrDataGiven && !c.valueName) c.valueName = "";
  return c;
}

int runCommand(const Command& command, RegistryStore& store, std::istream& in, std::ostream& out,
               std::ostream& errors, const std::function<std::string(RegStatus)>& storeFailure) {
  const ErrorOutput err{errors, storeFailure};
  switch (command.operation) {
    case Operation::Query:
      return query(command, store, out, err);
    case Operation::Add:
      return add(command, store, in, out, err);
    case Operation::Delete:
      return remove(command, store, in, out, err);
    // Help leaves the switch and prints the usage with exit 0. main handles Help before opening
    // the machine, so this branch serves direct callers.
    case Operation::Help:
      break;
  }
  out << usageText();
  return 0;
}

std::string usageText() {
  // A raw string keeps the backslashes in the key examples exactly as printed.
  return R"(Reads and changes the registry of the emulated machine (KVR_PREFIX).

  kvr-reg query KEY [/v NAME | /ve] [/reg:32 | /reg:64]
  kvr-reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f] [/reg:32 | /reg:64]
  kvr-reg delete KEY [/v NAME | /ve] [/f] [/reg:32 | /reg:64]

  KEY     HKLM\path, HKCU\path, HKCR\path or HKU\path (or HKEY_LOCAL_MACHINE\path, ...)
  /v      a value; /ve the key's default value
  /t      REG_SZ (default), REG_EXPAND_SZ, REG_DWORD, REG_QWORD or REG_BINARY
  /d      the data: text, a number (decimal or 0x hexadecimal), or hexadecimal bytes (01AB)
  /f      no question before overwriting or deleting
  /reg:32 the 32-bit view (HKLM\SOFTWARE is then HKLM\SOFTWARE\Wow6432Node); /reg:64 is the
          default

Exit code 0 when the command succeeded (or found what it looked for), 1 otherwise.
)";
}

}  // namespace kvr::reg
