// import-csv and export-csv: moving entries in from browsers and other password managers, and
// out to them.

#include <unistd.h>

#include <string_view>

#include "CliCommands.h"
#include "CliExportGuard.h"
#include "CliFiles.h"
#include "CliWallet.h"
#include "export/CLV_CsvExport.h"
#include "export/CLV_CsvImport.h"
#include "wallet/CLV_Document.h"

namespace {

// Each line, with its line end, goes to standard output in one unbuffered write; a failed write is
// ignored.
void Say(const std::string& text) {
  const std::string line = text + "\n";
  const ssize_t ignored = ::write(STDOUT_FILENO, line.data(), line.size());
  (void)ignored;
}

// 1 gives "1 entry", while 0 and 3 give "0 entries" and "3 entries".
std::string Entries(size_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// The mapping the options and the header line give; every failure names the file.
CLV_CsvMapping MappingFor(const CliArguments& arguments, const std::string& file, const CLV_CsvTable& table) {
  const char* formatText = arguments.Value("--format");
  // Without --format the name "auto" is looked up; a name that is not known gives an empty
  // optional.
  const std::optional<CLV_CsvFormat> format = LVCsvFormatNamed(formatText != nullptr ? formatText : "auto");
  if (!format) {
    throw CliError(
        kCliExitUsage,
        "import-csv: --format takes auto, chromium, firefox, keepassxc, bitwarden or generic, not \"" +
            std::string(formatText) + "\"");
  }
  const CLV_ImportRow& header = table.header.fields;
  // --map takes precedence over detection and over the presets, and it is parsed against this
  // file's header fields.
  if (const char* map = arguments.Value("--map")) {
    if (*format != CLV_CsvFormat::kAuto && *format != CLV_CsvFormat::kGeneric) {
      throw CliError(kCliExitUsage, "import-csv: --map goes with --format generic (or none)");
    }
    std::string error;
    std::optional<CLV_CsvMapping> mapping = LVParseCsvMap(map, header, error);
    if (!mapping) throw CliError(kCliExitUsage, "import-csv: --map: " + error);
    return *mapping;
  }
  if (*format == CLV_CsvFormat::kGeneric) {
    throw CliError(kCliExitUsage, "import-csv: --format generic needs --map");
  }
  // With auto, the format is detected from the header. Detection yielding generic means no known
  // layout matched, so the file is blamed with kCliExitFile rather than the command line.
  const CLV_CsvFormat chosen = *format == CLV_CsvFormat::kAuto ? LVDetectCsvFormat(header) : *format;
  if (chosen == CLV_CsvFormat::kGeneric) {
    throw CliError(kCliExitFile,
                   file + ": line " + std::to_string(table.header.line) +
                       ": the header line is not that of a Chromium, Firefox, KeePassXC or Bitwarden "
                       "export; give the columns with --map; nothing imported");
  }
  // A named preset still fails when the header lacks columns it needs.
  std::optional<CLV_CsvMapping> mapping = LVPresetMapping(chosen, header);
  if (!mapping) {
    throw CliError(kCliExitFile, file + ": the header line lacks columns of the " +
                                     std::string(LVCsvFormatName(chosen)) + " export; nothing imported");
  }
  return *mapping;
}

void SayRows(const std::vector<CLV_CsvRowReport>& rows, const char* what) {
  for (const CLV_CsvRowReport& row : rows)
    Say("line " + std::to_string(row.line) + ": " + what + ": " + row.reason);
}

}  // namespace

int CliImportCsv(const CliArguments& arguments) {
  // The whole file is read and checked before any password is asked or anything changes.
  const std::string in = arguments.positionals.at(1);
  CLV_CsvTable table;
  // A file that cannot be read or parsed stops the command here, before the mapping is checked, a
  // password is asked or the wallet is opened.
  if (const CLV_CsvError error = LVReadCsvFile(in, table); error.problem != CLV_CsvProblem::kNone) {
    throw CliError(kCliExitFile, in + ": " + LVCsvErrorText(error) + "; nothing imported");
  }
  const CLV_CsvMapping mapping = MappingFor(arguments, in, table);
  const bool dryRun = arguments.Has("--dry-run");

  CliPasswords passwords(arguments.Has("--password-stdin"));
  // A dry run opens the wallet for reading only; --force is handed to CliWallet as given.
  CliWallet wallet(arguments.positionals.at(0),
                   dryRun ? CliWallet::Access::kRead : CliWallet::Access::kChange, arguments.Has("--force"));
  wallet.Open(passwords);
  // A damaged wallet is refused for a real import, but a dry run still reports its plan.
  if (wallet.ReadErrors() > 0 && !dryRun)
    throw CliError(kCliExitDamaged, wallet.Name() + ": the wallet is damaged; not changed");
  // Planning reads the wallet's document without changing it; the items, skipped rows and refused
  // rows all come from this one plan.
  const CLV_CsvImportPlan plan = LVPlanCsvImport(table, mapping, wallet.Document());
  // A dry run reports the planned count, while a real import reports the count LVApplyCsvImport
  // returns.
  size_t added = plan.items.size();
  if (!dryRun && added > 0) {
    added = LVApplyCsvImport(wallet.Document(), plan);
    // The entries are put back into stored order before the wallet is saved.
    wallet.SortAsStored();
    wallet.Save();
  }
  Say(std::string(dryRun ? "Would add " : "Added ") + Entries(added) + " from " + in + " (" +
      LVCsvFormatName(mapping.format) + ") into " + wallet.Name() + "; skipped " +
      std::to_string(plan.skipped.size()) + ", refused " + std::to_string(plan.refused.size()));
  SayRows(plan.skipped, "skipped");
  SayRows(plan.refused, "refused");
  // Refused rows are a failure of the import, although the other rows were added.
  if (!plan.refused.empty()) return kCliExitFile;
  return dryRun ? kCliExitSuccess : wallet.ExitCode();
}

int CliExportCsv(const CliArguments& arguments) {
  const std::filesystem::path out = arguments.positionals.at(1);
  const bool overwrite = arguments.Has("--overwrite");
  CLV_CsvExportOptions options;
  if (const char* format = arguments.Value("--format")) {
    // Only "bitwarden" changes the layout; "keepassxc" keeps the default in options, and any other
    // name is refused.
    if (std::string_view(format) == "bitwarden") {
      options.layout = CLV_CsvExportLayout::kBitwarden;
    } else if (std::string_view(format) != "keepassxc") {
      throw CliError(kCliExitUsage, "export-csv: --format takes keepassxc or bitwarden, not \"" +
                                        std::string(format) + "\"");
    }
  }
  options.keepReferences = arguments.Has("--keep-references");
  std::error_code error;
  // equivalent is asked only when the target exists. The error_code overloads report a failure as
  // false instead of throwing.
  if (std::filesystem::exists(out, error) &&
      std::filesystem::equivalent(out, arguments.positionals.at(0), error)) {
    throw CliError(kCliExitUsage, "export-csv: the export would replace the wallet itself");
  }
  // The target is checked before any password is asked or the wallet is opened.
  CliCheckPrivateFileTarget(out, overwrite);
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(arguments.positionals.at(0), CliWallet::Access::kRead, false);
  wallet.Open(passwords);
  // The export is confirmed only after the wallet has been opened with the password.
  CliConfirmExport(wallet, passwords, {"export-csv", "in clear text"});
  CLV_Document& document = wallet.Document();
  // --category narrows ShownEntries, and the count reported below is taken from ShownEntries.
  if (const char* category = arguments.Value("--category"))
    document.ShowCategory(CLV_String(category), false);
  // The CSV is produced in pieces through the writer that CliWritePrivateFileFrom hands to the
  // callback, honouring --overwrite.
  CliWritePrivateFileFrom(
      out,
      [&document, &options](const LVExportPiecesWriter& write) {
        LVExportCsvPieces(document, options, write);
      },
      overwrite);
  Say("Exported " + Entries(document.ShownEntries().Count()) + " of " + wallet.Name() + " to " +
      out.string());
  return wallet.ExitCode();
}
