#pragma once
// The program's own Dropbox application: its key and secret (compiled in, as every copy of the
// program is the same application to the service), the callback scheme the browser opens after
// the user approved access, and the service's three hosts. The hosts are settings of the
// registry stand-in ("DropboxAPIHost", "DropboxContentHost", "DropboxWebHost") so that tests and
// self-hosted compatible services can point elsewhere; a value is a URL without a path
// ("https://api.dropbox.com", "http://127.0.0.1:8080"); a bare host name means https.

#include <filesystem>
#include <string>
#include <string_view>

inline constexpr char kLVDropboxAppKey[] = "w3k8pz2mq7hv5xd";
inline constexpr char kLVDropboxAppSecret[] = "r6t2nj9cf4ub8ya";
// The browser's redirect after approval opens "db-" + the application key.
inline constexpr char kLVDropboxCallbackScheme[] = "db-w3k8pz2mq7hv5xd";

inline constexpr char kLVDropboxApiHostKey[] = "DropboxAPIHost";
inline constexpr char kLVDropboxContentHostKey[] = "DropboxContentHost";
inline constexpr char kLVDropboxWebHostKey[] = "DropboxWebHost";

struct CLVDropboxHosts {
  static constexpr char kDefaultApi[] = "https://api.dropbox.com";
  static constexpr char kDefaultContent[] = "https://api-content.dropbox.com";
  static constexpr char kDefaultWeb[] = "https://www.dropbox.com";

  std::string api = kDefaultApi;          // tokens, metadata, file operations
  std::string content = kDefaultContent;  // file transfers
  std::string web = kDefaultWeb;          // the user's authorization page

  // A configured value as a base URL: an empty value gives the default, a value without a
  // scheme gets "https://", trailing "/" go.
  static std::string BaseUrl(std::string_view value, std::string_view defaultValue);
  // The hosts from the three values as configured (each may be empty).
  static CLVDropboxHosts FromSettings(std::string_view api, std::string_view content, std::string_view web);
};

// The registry stand-in's file as programs without Qt read it: "$XDG_CONFIG_HOME" (default
// "~/.config") + "/Quillfield Software/Lockvale.conf", an INI file whose section "Settings"
// holds the values.
std::filesystem::path LVRegistryFile();
// The Dropbox hosts configured in that file; a missing file or value gives the defaults.
CLVDropboxHosts LVReadDropboxHosts(const std::filesystem::path& registryFile = LVRegistryFile());
