#pragma once
// Clear-text exports to a file the user names on the command line.
//
// Reading wallets and import files, and saving wallets, use the core's whole-file functions
// (CLV_PosixSystem): only regular files, never waiting on a pipe. An export adds the tool's own
// rules: it is private to its owner from the moment it exists, also when it replaces an older
// file; it never takes the place of anything but a regular file (not even of a link to nothing);
// and it replaces a file only when --overwrite says so. The target is checked before any password
// is asked and again when the export is written. A symbolic link with the target's name is never
// followed: in a shared folder it may be another user's, aimed at a file of the user's own.

#include <filesystem>
#include <functional>

#include "CliCommon.h"
#include "export/CLV_ExportPieces.h"

// The checks of the target, before anything is asked or written. Failures end the command with
// exit code 4 and a message naming the path.
void CliCheckPrivateFileTarget(const std::filesystem::path& path, bool overwrite);
// Writes bytes that hold secrets in clear text, which makeBytes hands to the file as it makes
// them, to the file the path names: an owner-only (0600) file written beside it and renamed into
// its place. Failures end the command as above; nothing is left behind.
void CliWritePrivateFileFrom(const std::filesystem::path& path,
                             const std::function<void(const LVExportPiecesWriter& write)>& makeBytes,
                             bool overwrite);
// The error of a file function as the command's failure for that path.
CliError CliFileError(const std::filesystem::path& path, int32_t error);
