#pragma once
// The certificate authorities that TLS transfers trust: the file "cafile" in the program's data
// folder, written anew once per process from the system's certificates. Only certificates whose
// basic-constraints extension marks a certificate authority are copied (in PEM form); a
// certificate without that extension, or one that is not a CA, is left out.

#include <filesystem>
#include <mutex>
#include <vector>

class CLVCaBundle {
 public:
  static constexpr const char* kFileName = "cafile";

  // sources: PEM files read in order, each holding one or more certificates.
  CLVCaBundle(std::filesystem::path dataFolder, std::vector<std::filesystem::path> sources);

  // The bundle's path; the file is written on the first call. Empty when it cannot be written,
  // in which case a transfer that verifies certificates trusts nothing and fails.
  const std::filesystem::path& Path();

  // Where this system keeps its trusted certificates: the distribution's bundle, or else every
  // PEM file of the certificate folder.
  static std::vector<std::filesystem::path> SystemSources();

  // Deletes target and writes the authorities of the sources into it; the number written, or -1
  // when the file could not be written. A reader never sees a half-written file.
  static int WriteBundle(const std::vector<std::filesystem::path>& sources,
                         const std::filesystem::path& target);

 private:
  std::filesystem::path dataFolder_;
  std::vector<std::filesystem::path> sources_;
  std::once_flag written_;
  std::filesystem::path path_;
};

// The bundle of this process, from the system's certificates, in the given data folder (the
// folder of the first call is used for the life of the process).
CLVCaBundle& CLVProcessCaBundle(const std::filesystem::path& dataFolder);
