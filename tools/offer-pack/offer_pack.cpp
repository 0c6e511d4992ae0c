/*
 * Builds an offer archive from a JSON description. Packer::run reads the description once and
 * fills one INI configuration in order: the Order, Download and Stat sections, the packed style,
 * then one section per offer. Along the way it copies the local files that offers name into the
 * output folder. Finally it stores the configuration's bytes as a single deflated, encrypted entry
 * in the archive. Every problem is raised through fail as OfferPackError, and packOffers rewraps
 * nlohmann's exceptions, so callers catch one type. Files written before a failure are left in
 * place.
 */
#include "offer-pack/offer_pack.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "base/atomic_file.h"
#include "base/ini_document.h"
#include "offers/offer_archive_fetch.h"
#include "offers/packed_document.h"
#include "package/zlb_writer.h"

namespace kvr {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// The limit for every file read here: the description, the style file, rule files and pictures.
constexpr std::size_t kMaxDescriptionBytes = 16 * 1024 * 1024;

[[noreturn]] void fail(const std::string& message) {
  throw OfferPackError(message);
}

Json readJsonFile(const fs::path& path) {
  std::error_code error;
  std::optional<std::string> text = readFileLimited(path, kMaxDescriptionBytes, error);
  if (!text) fail(path.string() + ": " + error.message());
  // Parsing without exceptions gives a discarded value on bad input, which is then reported as
  // OfferPackError.
  Json json = Json::parse(*text, nullptr, false);
  if (json.is_discarded()) fail(path.string() + ": not valid JSON");
  return json;
}

// A line of the configuration must stay one line: names and values without line breaks.
std::string checkedText(const std::string& text, const std::string& where) {
  // A line break would split the entry across lines and so change the configuration's structure.
  if (text.find_first_of("\r\n") != std::string::npos) fail(where + ": holds a line break");
  return text;
}

// A key value as the configuration writes it.
std::string keyValue(const Json& value, const std::string& where) {
  // true gives "1", 42 gives "42", and ["a","b"] gives "a;b". Floats, objects and null are
  // refused. List items may not hold ';' because it separates them.
  if (value.is_string()) return checkedText(value.get<std::string>(), where);
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_array()) {
    std::string joined;
    for (const Json& item : value) {
      if (!item.is_string()) fail(where + ": a list holds only texts");
      std::string text = checkedText(item.get<std::string>(), where);
      if (text.find(';') != std::string::npos) fail(where + ": a list item holds ';'");
      joined += (joined.empty() ? "" : ";") + text;
    }
    return joined;
  }
  fail(where + ": a value is a text, a whole number, true/false or a list of texts");
}

// The style's pictures are hexadecimal PNG text; a picture named by a ".png" file beside the
// description is written so.
std::string hexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    // High nibble first, in lower case: the byte 0x3C becomes "3c".
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

bool namesPngFile(const std::string& text) {
  // A case-sensitive suffix test; the bare text ".png" (size 4) does not count.
  return text.size() > 4 && text.compare(text.size() - 4, 4, ".png") == 0;
}

// Holds the options by reference, so it must not outlive them. copied_ maps each output leaf name
// to its source, so two different files can never land on one name. written_ collects the paths
// written, in order.
class Packer {
 public:
  explicit Packer(const OfferPackOptions& options)
      : options_(options), base_(options.description.parent_path()) {}

  OfferPackResult run() {
    Json description = readJsonFile(options_.description);
    if (!description.is_object()) fail("the description is not a JSON object");
    std::error_code error;
    if (!ensureFolder(options_.outDir, error)) {
      fail(options_.outDir.string() + ": " + error.message());
    }

    // Sections appear in the order they are added. The style goes into Order, which may therefore
    // be created only by the style.
    IniDocument config;
    section(config, description, "order", "Order");
    section(config, description, "download", "Download");
    section(config, description, "stat", "Stat");
    Json style;
    // style_file wins over an inline style, and its path is taken relative to the description's
    // folder.
    if (description.contains("style_file")) {
      style = readJsonFile(base_ / description["style_file"].get<std::string>());
    } else if (description.contains("style")) {
      style = description["style"];
    }
    if (!style.is_null()) {
      if (!style.is_object()) fail("style: not a JSON object");
      embedStylePictures(style);
      // The packed document is built from plain nlohmann::json, which keeps its keys sorted rather
      // than in the description's order.
      config.setValue("Order", "Shw_Style", encodePackedDocument(nlohmann::json(style)));
    }

    // A missing offers member counts as an empty list.
    const Json& offers = description.value("offers", Json::array());
    if (!offers.is_array()) fail("offers: not an array");
    std::set<std::string> sections;
    // sections gathers names across all offers so that a repeated name is caught.
    for (const Json& offer : offers) writeOffer(config, offer, sections);

    // The version list goes into its own file, appver-ac.upt, not into the archive.
    if (description.contains("version_list")) writeVersionList(description["version_list"]);

    OfferPackResult result;
    result.config = config.toText();
    // The same bytes serve the kept copy and the archive entry, so the two match.
    const std::string configBytes = config.toFileBytes();
    if (options_.keepConfig) write(options_.outDir / kOfferConfigEntry, configBytes, result);
    for (const fs::path& file : written_) result.written.push_back(file);

    result.archive = options_.outDir / options_.archiveName;
    ZlbWriterOptions zlb;
    // An empty --password means the default archive password.
    zlb.Password = options_.password.empty() ? kOfferArchivePassword : options_.password;
    ZlbWriter writer(result.archive, zlb);
    writer.AddData(configBytes, kOfferConfigEntry, ZlbMethod::DeflateEncrypted);
    // Commit completes the archive. Its path is added to written last.
    writer.Commit();
    result.written.push_back(result.archive);
    return result;
  }

 private:
  // Copies one top-level object member into the named INI section, key by key. where names the
  // member in error text, such as "order.key".
  void section(IniDocument& config, const Json& description, const char* member, const char* name) {
    if (!description.contains(member)) return;
    const Json& keys = description[member];
    if (!keys.is_object()) fail(std::string(member) + ": not an object");
    // Added even for an empty object, so the section header still appears.
    config.addSection(name);
    for (const auto& [key, value] : keys.items()) {
      std::string where = std::string(member) + "." + key;
      config.setValue(name, checkedText(key, where), keyValue(value, where));
    }
  }

  void writeOffer(IniDocument& config, const Json& offer, std::set<std::string>& sections) {
    if (!offer.is_object() || !offer.contains("section") || !offer["section"].is_string()) {
      fail("offers: every offer needs a \"section\" name");
    }
    const std::string name = checkedText(offer["section"].get<std::string>(), "section");
    // A bracket would break the section header.
    if (name.empty() || name.find_first_of("[]") != std::string::npos) {
      fail("offers: section name \"" + name + "\" is empty or holds a bracket");
    }
    // insert's second is false for a repeat, so a second offer with the same name fails.
    if (!sections.insert(name).second) fail("offers: section " + name + " appears twice");
    config.addSection(name);
    if (offer.contains("keys")) {
      if (!offer["keys"].is_object()) fail(name + ".keys: not an object");
      for (const auto& [key, value] : offer["keys"].items()) {
        config.setValue(name, checkedText(key, name + "." + key),
                        keyValue(value, name + "." + key));
      }
    }
    // rules names a file that is copied beside the archive, or an address passed through
    // unchanged. rules_url is used as given. Both set Chk_av, and rules wins when both are
    // present.
    if (offer.contains("rules")) {
      config.setValue(name, "Chk_av", served(offer["rules"].get<std::string>(), name + ".rules"));
    } else if (offer.contains("rules_url")) {
      config.setValue(name, "Chk_av", keyValue(offer["rules_url"], name + ".rules_url"));
    }
    if (offer.contains("texts")) {
      // The texts become a content document, packed the same way as the style.
      config.setValue(name, "Shw_content",
                      encodePackedDocument(nlohmann::json(content(name, offer["texts"]))));
    }
  }

  // The content document of one offer.
  Json content(const std::string& name, const Json& texts) {
    if (!texts.is_object()) fail(name + ".texts: not an object");
    // key_word carries the offer's section name.
    Json document = {{"key_word", name}};
    // Only these three locations are read; any other member of texts is ignored.
    static const std::pair<const char*, const char*> kLocations[] = {
        {"welcome", "location_welcome"},
        {"combination", "location_combination"},
        {"after_welcome", "location_after_welcome"},
    };
    for (const auto& [given, member] : kLocations) {
      if (!texts.contains(given)) continue;
      const Json& languages = texts[given];
      if (!languages.is_object()) fail(name + ".texts." + given + ": not an object");
      Json location = Json::object();
      for (const auto& [language, fields] : languages.items()) {
        std::string where = name + ".texts." + given + "." + language;
        if (!fields.is_object()) fail(where + ": not an object");
        Json items = Json::array();
        for (const auto& [code, value] : fields.items()) {
          if (code == "bullets") {
            // Bullets become bullet1 to bullet6 in order, so two bullets give the codes bullet1
            // and bullet2.
            if (!value.is_array() || value.size() > 6) fail(where + ".bullets: up to six texts");
            int number = 1;
            for (const Json& bullet : value) {
              if (!bullet.is_string()) fail(where + ".bullets: up to six texts");
              items.push_back({{"field_code", "bullet" + std::to_string(number++)},
                               {"text", bullet.get<std::string>()}});
            }
          } else if (code == "image" || code == "icon") {
            // image and icon name a file or an address and become url entries through served.
            items.push_back({{"field_code", code},
                             {"url", served(value.get<std::string>(), where + "." + code)}});
          } else if (value.is_string()) {
            items.push_back({{"field_code", code}, {"text", value.get<std::string>()}});
          } else {
            fail(where + "." + code + ": not a text");
          }
        }
        location[language] = items;
      }
      document[member] = location;
    }
    return document;
  }

  // The address of a file served beside the archive (copied there), or an address as given.
  std::string served(const std::string& file, const std::string& where) {
    // Anything holding "://" counts as an address and is neither read nor copied.
    if (file.find("://") != std::string::npos) return file;
    if (options_.baseUrl.empty()) fail(where + ": names a file, so --base-url is needed");
    fs::path source = base_ / file;
    std::error_code error;
    std::optional<std::string> bytes = readFileLimited(source, kMaxDescriptionBytes, error);
    if (!bytes) fail(where + ": " + source.string() + ": " + error.message());
    std::string leaf = source.filename().string();
    // A source named twice is copied once. A different source with the same leaf name fails rather
    // than overwrite the first. Paths are compared as written, so "a/x.png" and "./a/x.png" count
    // as different sources.
    auto [it, added] = copied_.emplace(leaf, source);
    if (!added && it->second != source) fail(where + ": another file is already named " + leaf);
    if (added) write(options_.outDir / leaf, *bytes);
    // Trailing slashes are dropped, so a base URL ending in "/" gives the same address as one
    // without it.
    std::string base = options_.baseUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + leaf;
  }

  // Each pic_setting entry whose text names a .png file, relative to the description's folder, is
  // replaced by that file's bytes in hex. Other values, and sets that are not objects, are left
  // unchanged.
  void embedStylePictures(Json& style) {
    if (!style.contains("pic_setting") || !style["pic_setting"].is_object()) return;
    for (auto& [name, set] : style["pic_setting"].items()) {
      if (!set.is_object()) continue;
      for (auto& [state, picture] : set.items()) {
        if (!picture.is_string() || !namesPngFile(picture.get<std::string>())) continue;
        const fs::path file = base_ / picture.get<std::string>();
        std::error_code error;
        std::optional<std::string> bytes = readFileLimited(file, kMaxDescriptionBytes, error);
        if (!bytes) fail(file.string() + ": " + error.message());
        picture = hexOf(*bytes);
      }
    }
  }

  // Each name becomes the key name_version in Product_P, so {"app": 3} gives app_version=3.
  void writeVersionList(const Json& versions) {
    if (!versions.is_object()) fail("version_list: not an object");
    IniDocument list;
    list.addSection("Product_P");
    for (const auto& [name, version] : versions.items()) {
      list.setValue("Product_P", checkedText(name, "version_list") + "_version",
                    keyValue(version, "version_list." + name));
    }
    write(options_.outDir / "appver-ac.upt", list.toFileBytes());
  }

  // Writes through writeFileAtomically and records the path for the result.
  void write(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    if (!writeFileAtomically(path, bytes, error)) fail(path.string() + ": " + error.message());
    written_.push_back(path);
  }
  void write(const fs::path& path, const std::string& bytes, OfferPackResult&) {
    write(path, bytes);
  }

  // A reference: the Packer lives only inside packOffers, within the lifetime of the options it is
  // given.
  const OfferPackOptions& options_;
  fs::path base_;
  std::map<std::string, fs::path> copied_;
  std::vector<fs::path> written_;
};

}  // namespace

// JSON access errors, such as get<std::string> on a number, come out as OfferPackError with the
// prefix "description: ".
OfferPackResult packOffers(const OfferPackOptions& options) {
  try {
    return Packer(options).run();
  } catch (const nlohmann::json::exception& error) {
    throw OfferPackError(std::string("description: ") + error.what());
  }
}

}  // namespace kvr
