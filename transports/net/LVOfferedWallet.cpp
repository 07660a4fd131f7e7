/*
 * Maps a device's request path to one of the offered wallet paths. LVIsSuspiciousPath rejects
 * malformed requests, and LVOfferedWalletFor matches a full path first and then a bare file name.
 * LVIsServableWallet checks each candidate on disk.
 */
#include "LVOfferedWallet.h"

#include <sys/stat.h>

bool LVIsSuspiciousPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return true;
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') return true;
  }
  size_t start = 1;
  // The test is <= so that a trailing slash yields one last empty segment: "/a/" and "/" are
  // suspicious, as is "/a//b".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

bool LVIsServableWallet(const std::string& path) {
  if (LVIsSuspiciousPath(path)) return false;
  struct stat info {};
  // lstat does not follow a link at the last step, so a link there is not S_ISREG and is refused.
  if (::lstat(path.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode);
}

std::optional<std::string> LVOfferedWalletFor(std::string_view requestPath,
                                              const std::vector<std::string>& offered) {
  if (LVIsSuspiciousPath(requestPath)) return std::nullopt;
  // A full path first: it is unambiguous.
  for (const std::string& path : offered) {
    if (path == requestPath && LVIsServableWallet(path)) return path;
  }
  // "/" + a file name: the first offered wallet of that name, in list order.
  if (requestPath.find('/', 1) != std::string_view::npos) return std::nullopt;
  const std::string_view name = requestPath.substr(1);
  for (const std::string& path : offered) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || std::string_view(path).substr(slash + 1) != name) continue;
    if (LVIsServableWallet(path)) return path;
  }
  return std::nullopt;
}
