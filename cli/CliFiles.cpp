/*
 * Checks and writes the files that exports create, and turns file error codes into the command's
 * failures. CliCheckPrivateFileTarget runs before any password is asked. CliWritePrivateFileFrom
 * runs it again after the prompts and then passes the writing to LVWriteExportFileFrom, telling it
 * whether an existing file may be replaced. CliFileError maps the codes that this writer returns
 * to the same messages the checks use.
 */
#include "CliFiles.h"

#include <cerrno>
#include <string>

#include "CliCommon.h"
#include "export/CLV_ExportFiles.h"
#include "platform/CLV_PosixSystem.h"

namespace {

CliError NotARegularFile(const std::string& name) {
  return CliError(kCliExitFile, name + ": not a regular file; an export replaces nothing but a regular file");
}

CliError ExistsAlready(const std::string& name) {
  return CliError(kCliExitFile, name + ": the file exists already; --overwrite replaces it");
}

}  // namespace

void CliCheckPrivateFileTarget(const std::filesystem::path& path, bool overwrite) {
  const std::string name = path.string();
  std::error_code ignored;
  // The link test comes first, so a link is refused even when it points nowhere or at a regular
  // file.
  if (std::filesystem::is_symlink(path, ignored)) throw NotARegularFile(name);
  const int32_t error = CLV_PosixSystem::CheckRegularFile(path);
  // Zero means a regular file already exists at the path.
  if (error == 0) {
    if (!overwrite) throw ExistsAlready(name);
    return;
  }
  // Nothing exists at the path yet, so the export may create the file.
  if (error == ENOENT) return;
  if (error == EISDIR || error == kLVFileErrorNotRegular) throw NotARegularFile(name);
  throw CliError(kCliExitFile, name + ": " + CLV_PosixSystem::FileErrorText(error));
}

void CliWritePrivateFileFrom(const std::filesystem::path& path,
                             const std::function<void(const LVExportPiecesWriter& write)>& makeBytes,
                             bool overwrite) {
  // The target may have changed while the password was asked.
  CliCheckPrivateFileTarget(path, overwrite);
  // The core checks once more right before the file takes the target's name.
  const int32_t error =
      LVWriteExportFileFrom(path, makeBytes, overwrite ? LVExistingFile::kReplace : LVExistingFile::kKeep);
  if (error != 0) throw CliFileError(path, error);
}

CliError CliFileError(const std::filesystem::path& path, int32_t error) {
  const std::string name = path.string();
  // EEXIST gives the same message as the early check, so a file that appears after the check is
  // reported in the same words.
  if (error == EEXIST) return ExistsAlready(name);
  if (error == EISDIR || error == kLVFileErrorNotRegular || error == kLVFileErrorLink)
    return NotARegularFile(name);
  return CliError(kCliExitFile, name + ": cannot write: " + CLV_PosixSystem::FileErrorText(error));
}
