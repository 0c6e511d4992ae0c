// Fuzzes the offer documents. The first byte picks the layer the rest reaches:
//   0: the packed INI value itself (Base64, zlib, UTF-16, JSON);
//   1: the inflated bytes (UTF-16 LE and JSON), packed here;
//   2: JSON text, packed here, so that the content and style readers see documents.
// Each input is read as a content document and as a style document, then looked up in a few
// languages, with the pictures in both phases.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/base64.h"
#include "base/text.h"
#include "offers/install_json_helper.h"
#include "offers/packed_document.h"

namespace {

std::string packBytes(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 1);
  out.resize(size);
  return kvr::EncodeBase64(out);
}

// Pictures that never arrive: background fetches are answered at once with nothing.
class NoPictures final : public kvr::OfferPictureSource {
 public:
  std::optional<kvr::OfferPicture> fetchNow(const std::string&, std::string& error) override {
    error = "offline";
    return std::nullopt;
  }
  void fetchLater(const std::string&,
                  std::function<void(std::optional<kvr::OfferPicture>)> done) override {
    done(std::nullopt);
  }
};

void lookUp(kvr::TInstallJSONHelper& helper, const std::string& name) {
  for (const char* language : {"English", "German", "Portuguese(PT-BR)"}) {
    if (kvr::TWelcomeLan* entry = helper.FindWelcomeLan(name, language)) {
      if (entry->name.empty()) std::abort();
    }
    helper.FindComboLan(name, language);
    helper.FindSingleLan(name, language);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string packed;
  switch (data[0] % 3) {
    case 0:
      packed = rest;
      break;
    case 1:
      packed = packBytes(rest);
      break;
    default:
      packed = packBytes(kvr::encodeUtf16Le(rest));
      break;
  }
  std::optional<nlohmann::json> document = kvr::decodePackedDocument(packed);
  NoPictures pictures;
  kvr::TInstallJSONHelper helper(&pictures);
  bool content = helper.ParseContent(packed);
  bool style = helper.ParseStyle(packed);
  // A value that does not decode never yields anything.
  if (!document && (content || style || !helper.LoadFailed())) std::abort();
  std::string name;
  if (document && document->is_object() && document->contains("key_word") &&
      (*document)["key_word"].is_string()) {
    name = (*document)["key_word"].get<std::string>();
  }
  lookUp(helper, name);
  helper.SwitchToBackground();
  lookUp(helper, name);
  return 0;
}
