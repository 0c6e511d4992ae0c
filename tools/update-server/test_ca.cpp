/*
 * Builds a throw-away two-level certificate chain with OpenSSL. makeTestCa checks the extra host
 * names, creates the folder and generates two P-256 keys. It then makes a self-signed CA
 * certificate and a server certificate signed by the CA key, and writes both keys and both
 * certificates as PEM files. newCertificate fills the fields the two certificates share,
 * addExtension adds one config-style extension at a time, and writePem gives every file a
 * write-then-rename path. Any failure returns an error message, and files written before the
 * failure stay in place.
 */
#include "test_ca.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace kvr::update_server {
namespace {

namespace fs = std::filesystem;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// notAfter lies kValidDays from now: 825 * 24 * 3600 = 71,280,000 seconds, well within long.
constexpr long kValidDays = 825;

// Only letters, digits, "-", "." and "*" are accepted, up to 253 characters. A name therefore
// cannot add "," or ":" to the subjectAltName list built from it.
bool isHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '*';
    if (!allowed) return false;
  }
  return true;
}

// Issuer and subject go into the context so that values such as "hash" and "keyid:always" are
// computed from the right certificates. The extension is freed afterwards because X509_add_ext
// stores its own copy.
bool addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// Sets a random 63-bit positive serial and version value 2 (X.509 v3). Validity starts one day
// back, and the public key and an O/CN subject are added. Issuer name and signature are left to
// the caller. On any failure the certificate is released and null is returned.
Certificate newCertificate(EVP_PKEY* key, const std::string& commonName) {
  Certificate certificate(X509_new(), &X509_free);
  if (!certificate) return certificate;
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
  bool ok = serial && BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
            BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) &&
            X509_set_version(certificate.get(), 2) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24L * 3600) &&
            X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidDays * 24 * 3600) &&
            X509_set_pubkey(certificate.get(), key) == 1;
  X509_NAME* name = X509_get_subject_name(certificate.get());
  ok = ok &&
       X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                  reinterpret_cast<const unsigned char*>("Kelvra test"), -1, -1,
                                  0) == 1 &&
       X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                  reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                  -1, 0) == 1;
  if (!ok) certificate.reset();
  return certificate;
}

// Writes through a temporary file in the same folder, then renames.
bool writePem(const fs::path& file, const std::function<bool(std::FILE*)>& write, bool secret) {
  // The temporary sits beside the target, so the rename stays within one file system.
  const fs::path temporary = file.string() + ".tmp";
  // "e" asks glibc to open the file close-on-exec.
  std::FILE* out = std::fopen(temporary.c_str(), "we");
  if (out == nullptr) return false;
  // Keys are restricted to the owner before any secret byte is written.
  if (secret) chmod(temporary.c_str(), 0600);
  const bool written = write(out);
  const bool closed = std::fclose(out) == 0;
  std::error_code error;
  // On any write, close or rename failure the temporary is removed and the target is not touched.
  if (written && closed) fs::rename(temporary, file, error);
  if (!written || !closed || error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

bool writeKey(const fs::path& file, EVP_PKEY* key) {
  return writePem(
      file,
      [key](std::FILE* out) {
        return PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
      },
      true);
}

bool writeCertificate(const fs::path& file, X509* certificate) {
  return writePem(
      file, [certificate](std::FILE* out) { return PEM_write_X509(out, certificate) == 1; }, false);
}

}  // namespace

std::string makeTestCa(const fs::path& folder, const std::vector<std::string>& extraHosts) {
  // Names always present in the server certificate; each extra host is appended as a DNS entry.
  // Example: host "updates.test" makes the list end with ",DNS:updates.test".
  std::string names = "DNS:localhost,IP:127.0.0.1,IP:127.0.0.2,IP:::1";
  for (const std::string& host : extraHosts) {
    if (!isHostName(host)) return "not a host name: " + host;
    names += ",DNS:" + host;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return "cannot create " + folder.string() + ": " + error.message();

  Key caKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  Key serverKey(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!caKey || !serverKey) return "key generation failed";

  Certificate ca = newCertificate(caKey.get(), "Kelvra Test CA");
  // Self-signed: the issuer name equals the certificate's own subject, and it is signed with its
  // own key.
  if (!ca || X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) != 1 ||
      !addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), caKey.get(), EVP_sha256()) == 0) {
    return "cannot make the CA certificate";
  }

  Certificate server = newCertificate(serverKey.get(), "localhost");
  // Issuer name and authority key identifier come from the CA certificate, and the signature uses
  // the CA key. A client trusting ca.pem therefore accepts server.pem.
  if (!server || X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) != 1 ||
      !addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
      !addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !addExtension(server.get(), ca.get(), NID_subject_alt_name, names) ||
      !addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      !addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always") ||
      X509_sign(server.get(), caKey.get(), EVP_sha256()) == 0) {
    return "cannot make the server certificate";
  }

  if (!writeKey(folder / "ca.key", caKey.get()) || !writeCertificate(folder / "ca.pem", ca.get()) ||
      !writeKey(folder / "server.key", serverKey.get()) ||
      !writeCertificate(folder / "server.pem", server.get())) {
    return "cannot write the certificates into " + folder.string();
  }
  return {};
}

}  // namespace kvr::update_server
