// The shown-offers record "\Kelvra\kelvrapromotion.ini" in the common application-data folder:
// per offer section, under the key product code + "_Install", the Version of the offer when it
// was last shown. Other installers of the maker share the file, each under its own code.
#pragma once

#include <filesystem>
#include <string>

namespace kvr {

class Machine;

class ShownVersions {
 public:
  ShownVersions(Machine& machine, std::string productCode);

  // The recorded version of section; empty when none.
  std::string read(const std::string& section) const;
  // Records version for section at once. False when it could not be written, or when the
  // section name could not be read back as one (brackets, control characters).
  bool record(const std::string& version, const std::string& section);

  const std::filesystem::path& file() const { return file_; }

 private:
  Machine& machine_;
  std::string key_;
  std::filesystem::path file_;
};

}  // namespace kvr
