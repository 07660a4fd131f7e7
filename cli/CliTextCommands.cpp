// The text export and import commands, and generate.

#include <unistd.h>

#include <string_view>
#include <vector>

#include "CliCommands.h"
#include "CliExportGuard.h"
#include "CliFiles.h"
#include "CliOutput.h"
#include "CliSettings.h"
#include "CliWallet.h"
#include "export/CLV_TextExport.h"
#include "export/CLV_TextImport.h"
#include "platform/CLV_PosixSystem.h"

namespace {

// Writes the text and a newline to standard output in one write call; a failed or partial write is
// ignored.
void Say(const std::string& text) {
  const std::string line = text + "\n";
  const ssize_t ignored = ::write(STDOUT_FILENO, line.data(), line.size());
  (void)ignored;
}

// "1,4,5,0,-,9": the field of each column; 0 or "-" ignores the column.
std::vector<int32_t> ParseMapping(std::string_view text) {
  std::vector<int32_t> mapping;
  const auto bad = [&text] {
    return CliError(kCliExitUsage,
                    "import-text: --map takes one field number (1-9, or 0 or - for none) per column, "
                    "separated by commas, not \"" +
                        std::string(text) + "\"");
  };
  size_t start = 0;
  // The loop runs while start is at most the size so that the last item is read, even an empty
  // one: an empty --map, "1,,2" and a trailing comma all fail, since an empty item is neither "-"
  // nor one digit. Example: "1,-,9" gives 1, 0, 9, and then start becomes size + 1 and the loop
  // ends.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(start, end - start);
    if (item == "-") {
      mapping.push_back(0);
    } else if (item.size() == 1 && item[0] >= '0' && item[0] <= '9') {
      // Only a single digit is taken, so "10" is refused; "0" gives the same 0 as "-".
      mapping.push_back(item[0] - '0');
    } else {
      throw bad();
    }
    start = end + 1;
  }
  return mapping;
}

// Builds the message from the row that LVImportErrorRow reports for the error. Two error codes get
// their own words, and any other code is shown as its number; columns is the number of --map
// items.
std::string ImportFailure(const std::string& file, const CLV_Exception& error, size_t columns) {
  const std::string row = std::to_string(LVImportErrorRow(error));
  if (error.Code() == kLVErrorImportNotesTooLong) {
    return file + ": row " + row + ": the notes are longer than " + std::to_string(kLVImportNotesLimit) +
           " bytes; nothing imported";
  }
  if (error.Code() == kLVErrorImportTooManyColumns) {
    return file + ": row " + row + " has more columns than the " + std::to_string(columns) +
           " of --map; nothing imported";
  }
  return file + ": error " + std::to_string(error.Code()) + " in row " + row + "; nothing imported";
}

}  // namespace

int CliExportText(const CliArguments& arguments) {
  const std::filesystem::path out = arguments.positionals.at(1);
  const bool overwrite = arguments.Has("--overwrite");
  std::error_code error;
  // Existence is tested first because equivalent reports an error for a path that is not there.
  // With the error_code overloads, such a failure counts as not the same file rather than
  // throwing.
  if (std::filesystem::exists(out, error) &&
      std::filesystem::equivalent(out, arguments.positionals.at(0), error)) {
    throw CliError(kCliExitUsage, "export-text: the export would replace the wallet itself");
  }
  // Before any password is asked: what is there may be replaced by this export.
  CliCheckPrivateFileTarget(out, overwrite);
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(arguments.positionals.at(0), CliWallet::Access::kRead, false);
  wallet.Open(passwords);
  // The export shows every secret: the master password is given once more, on the terminal or
  // as the next line of standard input, so that a single stray line cannot reveal a wallet.
  CliConfirmExport(wallet, passwords, {"export-text", "in clear text"});
  CLV_Document& document = wallet.Document();
  if (const char* category = arguments.Value("--category"))
    document.ShowCategory(CLV_String(category), false);
  CliWritePrivateFileFrom(
      out, [&document](const LVExportPiecesWriter& write) { LVExportTextFilePieces(document, write); },
      overwrite);
  // The count is of the shown entries, which --category narrowed above.
  const uint32_t count = document.ShownEntries().Count();
  Say("Exported " + std::to_string(count) + (count == 1 ? " entry" : " entries") + " of " + wallet.Name() +
      " to " + out.string());
  // A damaged wallet is still exported, but the command then ends with the damaged exit code.
  return wallet.ExitCode();
}

int CliImportText(const CliArguments& arguments) {
  const char* format = arguments.Value("--format");
  const char* map = arguments.Value("--map");
  if (format == nullptr || map == nullptr)
    throw CliError(kCliExitUsage, "import-text: --format and --map are required");
  int32_t formatId = 0;
  // Any other --format leaves formatId at 0, and that 0 selects the usage error below.
  if (std::string_view(format) == "tsv") formatId = kLVImportTabSeparated;
  if (std::string_view(format) == "csv") formatId = kLVImportCommaSeparated;
  if (formatId == 0) throw CliError(kCliExitUsage, "import-text: --format takes tsv or csv");
  const std::vector<int32_t> mapping = ParseMapping(map);

  // The file is read and tried on a scratch wallet first, so that a bad file fails before any
  // password is asked.
  const std::string in = arguments.positionals.at(1);
  CLV_String text;
  const int32_t readError = LVReadImportFile(in, text);
  if (readError == kLVImportFileTooLarge) {
    throw CliError(kCliExitFile, in + ": the file is larger than " + std::to_string(kLVImportFileLimit) +
                                     " bytes; nothing imported");
  }
  if (readError != 0) {
    throw CliError(kCliExitFile,
                   in + ": " + CLV_PosixSystem::FileErrorText(readError) + "; nothing imported");
  }
  CLV_ImportRows rows;
  LVReadImportRows(text, formatId, rows);
  // A file without rows is not an error: the command ends with success before the wallet is
  // opened, so no password is asked.
  if (rows.empty()) {
    Say(in + ": no rows to import");
    return kCliExitSuccess;
  }
  try {
    // The rows go into a throwaway document only to see whether the core throws; it is discarded
    // at the end of the try block.
    CLV_Document scratch;
    ImportRows(scratch, rows, mapping);
  } catch (const CLV_Exception& error) {
    throw CliError(kCliExitFile, ImportFailure(in, error, mapping.size()));
  }

  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(arguments.positionals.at(0), CliWallet::Access::kChange, arguments.Has("--force"));
  wallet.Open(passwords);
  // Refused before anything is imported; Save would refuse a damaged wallet anyway, but this way
  // the message comes first.
  if (wallet.ReadErrors() > 0)
    throw CliError(kCliExitDamaged, wallet.Name() + ": the wallet is damaged; not changed");
  uint32_t added = 0;
  try {
    // The same rows again, now into the wallet; added is the count ImportRows returns.
    added = ImportRows(wallet.Document(), rows, mapping);
  } catch (const CLV_Exception& error) {
    throw CliError(kCliExitFile, ImportFailure(in, error, mapping.size()));
  }
  // Puts the wallet back in its stored order after the import, before the save.
  wallet.SortAsStored();
  wallet.Save();
  Say("Imported " + std::to_string(added) + (added == 1 ? " entry" : " entries") + " from " + in + " into " +
      wallet.Name());
  return kCliExitSuccess;
}

int CliGeneratePasswords(const CliArguments& arguments) {
  // type is empty without --type; count is 1 without --count.
  const auto type = arguments.Number("--type", 1, 3);
  const auto count = arguments.Number("--count", 1, 1000).value_or(1);
  const char* templateText = arguments.Value("--template");
  if (templateText != nullptr && type && *type != 1) {
    throw CliError(kCliExitUsage,
                   "generate: --template goes with --type 1 (types 2 and 3 have fixed templates)");
  }
  CliGeneratorSettings settings;
  // The settings file is read only when it decides something: without --type, or with type 1 and
  // no --template.
  if (!type || (*type == 1 && templateText == nullptr)) settings = CliReadGeneratorSettings();
  // --type wins when given, otherwise --template means type 1, otherwise the settings decide. For
  // example, no options at all use settings.type.
  const int32_t chosen = type ? static_cast<int32_t>(*type) : (templateText != nullptr ? 1 : settings.type);
  // An out-of-range type is only warned about, and the loop below still generates that many
  // passwords.
  if (chosen < 1 || chosen > 3) {
    CliWarn(CliPreferenceFile().string() + ": the generator type " + std::to_string(chosen) +
            " of the settings is not 1, 2 or 3; it makes empty passwords");
  }
  // Without --template, the template comes from settings, which keeps its default-constructed
  // value when the file was not read.
  const CLV_String userTemplate = templateText != nullptr ? CLV_String(templateText) : settings.userTemplate;
  CliOutput out;
  // Each password goes on its own line of standard output.
  for (int64_t i = 0; i < count; ++i) {
    const CLV_String password = CliGenerate(chosen, userTemplate);
    out.Raw(password.AsStringView()).Raw("\n");
  }
  return kCliExitSuccess;
}
