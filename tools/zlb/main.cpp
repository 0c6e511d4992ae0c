// kvr-zlb: lists, extracts and creates ZLB archives.
//   kvr-zlb list ARCHIVE
//   kvr-zlb extract ARCHIVE NAME OUT [--password P]
//   kvr-zlb create ARCHIVE [--compress-dir] [--password P] [--method 0|1|2|3] FILE...
// Extraction always checks the entry CRC, so a wrong password is reported, not written out.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "package/zlb_archive.h"
#include "package/zlb_extract.h"
#include "package/zlb_output_file.h"
#include "package/zlb_writer.h"

namespace {

// Command-line front end that dispatches on argv[1] to list, extract or create, each taking its
// options from argv[2] onward. Bad arguments throw UsageError, which main reports together with
// the usage text, exiting with 2. Archive errors (EZLBError) exit with 1. They are passed through
// explain when the subcommand has recorded in the shared ArchiveFailure which archive it was
// reading. create never fills that record, so its archive errors print the library's raw message.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char* kUsage =
    "usage:\n"
    "  kvr-zlb list ARCHIVE\n"
    "  kvr-zlb extract ARCHIVE NAME OUT [--password P]\n"
    "  kvr-zlb create ARCHIVE [--compress-dir] [--password P] [--method 0|1|2|3] FILE...\n"
    "methods: 0 deflate, 1 stored, 2 deflate+AES, 3 stored+AES (default 0, or 2 with a "
    "password)\n";

struct UsageError {
  std::string message;
};

// A failure of the archive ARCHIVE (entry NAME, when one was asked for), in words that say what
// is wrong with the file.
struct ArchiveFailure {
  std::string archive;
  std::string entry;
};

// Turns each known failure kind into a message about the file itself. Other, and any kind not
// listed, falls through to the library's own text after the archive prefix.
std::string explain(const kvr::EZLBError& error, const ArchiveFailure& where) {
  const std::string prefix = where.archive + ": ";
  switch (error.Failure()) {
    case kvr::ZlbFailure::NotAnArchive:
      return prefix + "not a ZLB archive, or cut short (no archive trailer at its end)";
    case kvr::ZlbFailure::OlderVersion:
      return prefix + "a ZLB archive of the older format version 1, which is not read here";
    case kvr::ZlbFailure::Damaged:
      return prefix + "the archive is damaged (" + error.what() + ")";
    case kvr::ZlbFailure::WrongPassword:
      // list leaves entry empty, so the message reads "an entry" there.
      return prefix + "wrong password for " + (where.entry.empty() ? "an entry" : where.entry) +
             " (the archive itself is intact)";
    case kvr::ZlbFailure::Other:
      break;
  }
  return prefix + error.what();
}

struct Arguments {
  std::vector<std::string> positional;
  std::optional<std::string> password;
  std::optional<int> method;
  bool compressDirectory = false;
};

// Scanning starts at index 2 because argv[1] is the command. Without allowCreateOptions, --method
// and --compress-dir are reported as unknown options.
Arguments parse(int argc, char** argv, bool allowCreateOptions) {
  Arguments args;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the next argument by advancing i, so the loop skips it. A trailing "--password"
    // with no value becomes "--password needs a value".
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError{arg + " needs a value"};
      return argv[++i];
    };
    if (arg == "--password") {
      args.password = value();
    } else if (arg == "--method" && allowCreateOptions) {
      std::string m = value();
      // Only a single digit from 0 to 3 passes. For example, "12" fails on size and "4" fails on
      // range.
      if (m.size() != 1 || m[0] < '0' || m[0] > '3') throw UsageError{"--method takes 0 to 3"};
      args.method = m[0] - '0';
    } else if (arg == "--compress-dir" && allowCreateOptions) {
      args.compressDirectory = true;
    } else if (arg == "--") {
      // Everything after "--" is positional, even text starting with '-'.
      for (++i; i < argc; ++i) args.positional.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError{"unknown option " + arg};
    } else {
      args.positional.push_back(arg);
    }
  }
  return args;
}

int list(const Arguments& args, ArchiveFailure& where) {
  if (args.positional.size() != 1 || args.password) throw UsageError{"list takes one ARCHIVE"};
  where.archive = args.positional[0];
  kvr::TZLBArc2 reader;
  reader.Open(args.positional[0]);
  std::printf("%-6s %12s %8s  %s\n", "method", "size", "crc", "name");
  for (size_t i = 0; i < reader.Count(); ++i) {
    const kvr::TZLBEntry& e = reader.GetEntry(i);
    // The cast keeps PlainSize matched to %lld whatever its type. The CRC is printed as eight
    // zero-padded hex digits.
    std::printf("%-6u %12lld %08x  %s\n", unsigned(e.Method), static_cast<long long>(e.PlainSize),
                e.CRC, e.FullName().c_str());
  }
  return 0;
}

int extract(const Arguments& args, ArchiveFailure& where) {
  if (args.positional.size() != 3) throw UsageError{"extract takes ARCHIVE NAME OUT"};
  where = {args.positional[0], args.positional[1]};
  kvr::TZLBArc2 reader;
  reader.VerifyFileCRC = true;
  reader.Password = args.password.value_or("");
  reader.OnDecryptStream = &kvr::TZipDeCompression::DecryptStream;
  reader.Open(args.positional[0]);
  kvr::ZlbOutputFile out(args.positional[2]);
  reader.ExtractByName(out.stream(), args.positional[1]);
  // This is reached only when ExtractByName returned without throwing.
  out.commit();
  return 0;
}

int create(const Arguments& args) {
  if (args.positional.size() < 2) throw UsageError{"create takes ARCHIVE and at least one FILE"};
  // Without --method, a password selects 2 (deflate+AES) and no password selects 0. For example,
  // "--method 1 --password x" is rejected just below.
  int method = args.method.value_or(args.password ? 2 : 0);
  bool encrypted = method == 2 || method == 3;
  if (encrypted && !args.password) throw UsageError{"--method 2 and 3 need --password"};
  if (!encrypted && args.password) throw UsageError{"--password is used only with --method 2 or 3"};

  kvr::ZlbWriterOptions options;
  options.CompressDirectory = args.compressDirectory;
  options.Password = args.password.value_or("");
  kvr::ZlbWriter writer(args.positional[0], options);
  for (size_t i = 1; i < args.positional.size(); ++i) {
    std::filesystem::path file = args.positional[i];
    // Each entry is named by the file's last path component. Two inputs with the same filename in
    // different directories therefore get the same entry name.
    writer.AddFile(file, file.filename().string(), static_cast<kvr::ZlbMethod>(method));
  }
  writer.Commit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string command = argv[1];
  // This is declared outside the try so the EZLBError handler can read what the subcommand
  // recorded.
  ArchiveFailure where;
  try {
    if (command == "list") return list(parse(argc, argv, false), where);
    if (command == "extract") return extract(parse(argc, argv, false), where);
    if (command == "create") return create(parse(argc, argv, true));
    if (command == "--help" || command == "-h" || command == "help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    throw UsageError{"unknown command " + command};
  } catch (const UsageError& e) {
    std::fprintf(stderr, "kvr-zlb: %s\n%s", e.message.c_str(), kUsage);
    return kExitUsage;
  } catch (const kvr::EZLBError& e) {
    // With no archive recorded (for example, from create), explain is skipped and the raw message
    // is shown.
    const std::string text = where.archive.empty() ? e.what() : explain(e, where);
    std::fprintf(stderr, "kvr-zlb: %s\n", text.c_str());
    return kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvr-zlb: %s\n", e.what());
    return kExitFailure;
  }
}
