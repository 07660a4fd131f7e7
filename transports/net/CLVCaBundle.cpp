/*
 * Builds a file of trusted certificate authorities for TLS transfers from system PEM sources.
 * SystemSources picks the sources, WriteBundle copies each CA certificate through OpenSSL BIOs
 * into a temporary file and renames it onto the target, and Path runs this once per object,
 * keeping the path only on success. CLVProcessCaBundle holds one object for the whole process.
 */
#include "CLVCaBundle.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <utility>

namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free_all)>;
using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;
using ConstraintsPtr = std::unique_ptr<BASIC_CONSTRAINTS, decltype(&BASIC_CONSTRAINTS_free)>;

// A certificate without the basic-constraints extension yields null here and counts as not an
// authority.
bool IsCertificateAuthority(X509* certificate) {
  ConstraintsPtr constraints(
      static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(certificate, NID_basic_constraints, nullptr, nullptr)),
      BASIC_CONSTRAINTS_free);
  return constraints && constraints->ca != 0;
}

// Appends the authorities of one PEM file; false when writing failed.
bool CopyAuthorities(const std::filesystem::path& source, BIO* out, int& written) {
  // A source that cannot be opened is skipped and is not an error.
  BioPtr in(BIO_new_file(source.c_str(), "r"), BIO_free_all);
  if (!in) return true;  // a missing source holds nothing to trust
  for (;;) {
    // Reading stops at the end of the file or at the first block that does not parse as a
    // certificate; anything after such a block is not read.
    X509Ptr certificate(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr), X509_free);
    if (!certificate) break;
    if (!IsCertificateAuthority(certificate.get())) continue;
    if (PEM_write_bio_X509(out, certificate.get()) != 1) return false;
    ++written;
  }
  // The end of a file is reported as an error on the thread's queue; leave none behind for the
  // TLS library's next caller to find.
  ERR_clear_error();
  return true;
}

}  // namespace

CLVCaBundle::CLVCaBundle(std::filesystem::path dataFolder, std::vector<std::filesystem::path> sources)
    : dataFolder_(std::move(dataFolder)), sources_(std::move(sources)) {}

const std::filesystem::path& CLVCaBundle::Path() {
  // Concurrent callers wait for the first, and a failed write is not retried, so path_ then stays
  // empty.
  std::call_once(written_, [this] {
    const std::filesystem::path target = dataFolder_ / kFileName;
    if (WriteBundle(sources_, target) >= 0) path_ = target;
  });
  return path_;
}

std::vector<std::filesystem::path> CLVCaBundle::SystemSources() {
  // The single distribution bundle is preferred; otherwise each regular .pem file in
  // /etc/ssl/certs is used, and a folder that cannot be read yields an empty list.
  const std::filesystem::path bundle = "/etc/ssl/certs/ca-certificates.crt";
  std::error_code error;
  if (std::filesystem::is_regular_file(bundle, error)) return {bundle};
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator("/etc/ssl/certs", error)) {
    if (entry.path().extension() == ".pem" && entry.is_regular_file(error)) files.push_back(entry.path());
  }
  return files;
}

int CLVCaBundle::WriteBundle(const std::vector<std::filesystem::path>& sources,
                             const std::filesystem::path& target) {
  std::error_code error;
  // Removing first means a failed write leaves no stale bundle behind.
  std::filesystem::remove(target, error);
  std::filesystem::path temporary = target;
  // The process id in the temporary name keeps processes sharing the data folder from writing the
  // same file.
  temporary += ".tmp" + std::to_string(::getpid());
  int written = 0;
  {
    BioPtr out(BIO_new_file(temporary.c_str(), "w"), BIO_free_all);
    if (!out) return -1;
    for (const auto& source : sources) {
      if (!CopyAuthorities(source, out.get(), written)) {
        out.reset();
        std::filesystem::remove(temporary, error);
        return -1;
      }
    }
    if (BIO_flush(out.get()) != 1) {
      out.reset();
      std::filesystem::remove(temporary, error);
      return -1;
    }
  }
  // The rename puts the finished file in place in one step.
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return -1;
  }
  // No sources, or no authorities, still give a file and 0, which Path counts as success.
  return written;
}

CLVCaBundle& CLVProcessCaBundle(const std::filesystem::path& dataFolder) {
  // A function-local static: the first call's dataFolder is used, later arguments are ignored, and
  // initialization is thread-safe.
  static CLVCaBundle bundle(dataFolder, CLVCaBundle::SystemSources());
  return bundle;
}
