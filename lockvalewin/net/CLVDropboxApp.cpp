/*
 * Turns a configured host value into a base URL, falling back to the default when nothing remains.
 */
#include "CLVDropboxApp.h"

std::string CLVDropboxHosts::BaseUrl(std::string_view value, std::string_view defaultValue) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '/'))
    value.remove_suffix(1);
  if (value.empty()) return std::string(defaultValue);
  std::string url;
  if (value.find("://") == std::string_view::npos) url = "https://";
  url.append(value);
  return url;
}
