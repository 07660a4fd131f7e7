#include "CLVDropboxApp.h"

#include <cstdlib>
#include <fstream>
#include <map>

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// A string value as the settings file writes it: possibly in double quotes, with backslash
// escapes inside.
std::string IniValue(std::string_view raw) {
  raw = Trimmed(raw);
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::string(raw);
  raw = raw.substr(1, raw.size() - 2);
  std::string value;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
    value += raw[i];
  }
  return value;
}

}  // namespace

std::string CLVDropboxHosts::BaseUrl(std::string_view value, std::string_view defaultValue) {
  value = Trimmed(value);
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  if (value.empty()) return std::string(defaultValue);
  std::string url;
  if (value.find("://") == std::string_view::npos) url = "https://";
  url.append(value);
  return url;
}

CLVDropboxHosts CLVDropboxHosts::FromSettings(std::string_view api, std::string_view content,
                                              std::string_view web) {
  CLVDropboxHosts hosts;
  hosts.api = BaseUrl(api, kDefaultApi);
  hosts.content = BaseUrl(content, kDefaultContent);
  hosts.web = BaseUrl(web, kDefaultWeb);
  return hosts;
}

std::filesystem::path LVRegistryFile() {
  std::filesystem::path folder;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = std::filesystem::path(home) / ".config";
  } else {
    return {};
  }
  return folder / "Quillfield Software" / "Lockvale.conf";
}

CLVDropboxHosts LVReadDropboxHosts(const std::filesystem::path& registryFile) {
  std::map<std::string, std::string> values;
  std::ifstream in(registryFile);
  bool inSettings = false;
  for (std::string line; std::getline(in, line);) {
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == ';' || text.front() == '#') continue;
    if (text.front() == '[') {
      inSettings = text == "[Settings]";
      continue;
    }
    const size_t equals = text.find('=');
    if (!inSettings || equals == std::string_view::npos) continue;
    values[std::string(Trimmed(text.substr(0, equals)))] = IniValue(text.substr(equals + 1));
  }
  return CLVDropboxHosts::FromSettings(values[kLVDropboxApiHostKey], values[kLVDropboxContentHostKey],
                                       values[kLVDropboxWebHostKey]);
}
