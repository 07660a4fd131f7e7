#pragma once
// Which offered wallet a device's request names, if any. A device reaches nothing but the
// wallets offered to it: the request path must be, byte for byte, the full path of an offered
// wallet or "/" followed by the file name of one (the form in which another computer's driver
// names the files of a listing). Anything else names nothing: other files, "." or ".."
// segments, doubled slashes, control characters.
//
// The file itself must be a regular file reached without a symbolic link at its last step, so
// that a link put in the wallet's place does not lead a device to another file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The offered path the (decoded) request path names, or nothing. Only paths that exist as
// regular files (not links) count.
std::optional<std::string> LVOfferedWalletFor(std::string_view requestPath,
                                              const std::vector<std::string>& offered);

// Whether the path is an offered wallet a device may see: an absolute path to a regular file
// that is not a symbolic link.
bool LVIsServableWallet(const std::string& path);

// A request path that cannot name an offered wallet in any spelling: relative, with "." or ".."
// segments, empty segments, or bytes below 0x20.
bool LVIsSuspiciousPath(std::string_view path);
