// export-html: the wallet as self-decrypting web pages, over the same generator and templates as
// the desktop program.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliExportGuard.h"
#include "CliFiles.h"
#include "CliTerminal.h"
#include "CliWallet.h"
#include "export/CLV_ExportFiles.h"
#include "export/CLV_GenerateHTML.h"
#include "platform/CLV_PosixSystem.h"
#include "wallet/CLV_Document.h"

#ifndef LV_VERSION_TEXT
#define LV_VERSION_TEXT "Unknown (Unknown)"
#endif

namespace {

void Say(const std::string& text) {
  const std::string line = text + "\n";
  const ssize_t ignored = ::write(STDOUT_FILENO, line.data(), line.size());
  (void)ignored;
}

// The templates are the desktop program's "LVSYS" resources 388-390, installed beside the tool
// (a build folder) or in share/lockvale beside its bin folder.
CLV_String ReadTemplate(const char* name) {
  const std::filesystem::path beside = CLV_PosixSystem::ExecutableFolder();
  std::filesystem::path path = beside / name;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    const std::filesystem::path shared = beside.parent_path() / "share" / "lockvale" / name;
    if (std::filesystem::exists(shared, error)) path = shared;
  }
  CLV_MemoryBlock bytes;
  const int32_t result = CLV_PosixSystem::ReadWholeFile(path, bytes);
  if (result != 0) {
    throw CliError(kCliExitFile, path.string() + ": the HTML export's template cannot be read: " +
                                     CLV_PosixSystem::FileErrorText(result));
  }
  return CLV_String(bytes.AsStringView());
}

int32_t KindOf(const CliArguments& arguments) {
  const bool dataAddress = arguments.Has("--data-address");
  const bool linkPage = arguments.Has("--link-page");
  const bool files = arguments.Has("--files");
  if (int{dataAddress} + int{linkPage} + int{files} > 1)
    throw CliError(kCliExitUsage, "export-html: choose one of --data-address, --link-page and --files");
  if (files) return kLVHTMLPagesAndList;
  if (dataAddress) return kLVHTMLDataAddress;
  if (linkPage) return kLVHTMLLinkWrapper;
  return kLVHTMLPlainPages;
}

// --files writes into a folder named after OUT without its extension (OUT itself when it has
// none); every page is NAME.html there, as the file list links them.
std::filesystem::path FolderFor(const std::filesystem::path& out) {
  std::filesystem::path folder = out;
  if (out.has_extension()) folder.replace_extension();
  return folder;
}

// The page options of the command line, read before anything else can fail.
struct PageOptions {
  std::optional<int64_t> perFile;
  std::optional<int64_t> perIndex;
  std::optional<int64_t> timeout;
  std::optional<int64_t> fontSize;
};

PageOptions PageOptionsOf(const CliArguments& arguments, int32_t kind) {
  PageOptions options;
  options.perFile = arguments.Number("--per-file", 1, INT32_MAX);
  options.perIndex = arguments.Number("--per-index", 1, INT32_MAX);
  options.timeout = arguments.Number("--timeout", 1, 86400);
  options.fontSize = arguments.Number("--font-size", 0, 3);
  if (options.perFile && kind != kLVHTMLPagesAndList)
    throw CliError(kCliExitUsage, "export-html: --per-file goes with --files");
  return options;
}

void ApplyPageOptions(const PageOptions& given, const CliArguments& arguments,
                      CLV_HTMLExportOptions& options) {
  if (given.perFile) options.entriesPerFile = static_cast<int32_t>(*given.perFile);
  if (given.perIndex) options.entriesPerIndex = static_cast<int32_t>(*given.perIndex);
  if (given.timeout) options.timeoutSeconds = static_cast<int32_t>(*given.timeout);
  if (given.fontSize) options.fontSizeIncrease = static_cast<int32_t>(*given.fontSize) * 4;
  options.serifFont = arguments.Has("--serif");
  options.versionText = CLV_String(LV_VERSION_TEXT);
}

// Where the export goes must take it: never the wallet itself, the pages' folder a real folder,
// the single page a file the tool may write.
void CheckExportTarget(const std::filesystem::path& out, const std::filesystem::path& walletPath,
                       int32_t kind, bool overwrite) {
  std::error_code error;
  if (std::filesystem::exists(out, error) && std::filesystem::equivalent(out, walletPath, error))
    throw CliError(kCliExitUsage, "export-html: the export would replace the wallet itself");
  const std::filesystem::path folder = FolderFor(out);
  if (kind == kLVHTMLPagesAndList) {
    // The pages go into that folder itself, never where a link of that name points.
    if (std::filesystem::is_symlink(folder, error))
      throw CliError(kCliExitFile,
                     folder.string() + ": a symbolic link; the pages go only into a real folder");
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error))
      throw CliError(kCliExitFile, folder.string() + ": exists and is not a folder");
  } else {
    CliCheckPrivateFileTarget(out, overwrite);
  }
}

// A page goes into its file while it is made: a wallet of any size is never held whole as a page
// (nor as a data address). A page that fails half-way (the disk, the generator) leaves no part of
// it behind.
void WritePageAsMade(const std::filesystem::path& out, const std::function<void(CLV_TextSink&)>& makePage,
                     bool overwrite) {
  // The target may have changed while the password was asked.
  CliCheckPrivateFileTarget(out, overwrite);
  const int32_t error =
      LVWriteExportTextFile(out, makePage, overwrite ? LVExistingFile::kReplace : LVExistingFile::kKeep);
  if (error != 0) throw CliFileError(out, error);
}

void WritePagesFolder(const std::filesystem::path& folder, const std::vector<CLV_PageToWrite>& pages,
                      bool overwrite) {
  std::vector<CLV_ExportTextFile> files;
  for (const CLV_PageToWrite& page : pages) files.push_back({page.name.ToStdString() + ".html", page.write});
  // No page is written while another would be refused for being there already.
  std::error_code error;
  if (std::filesystem::exists(folder, error)) {
    for (const CLV_ExportTextFile& file : files) CliCheckPrivateFileTarget(folder / file.name, overwrite);
  }
  // The file list comes last (the generator's order), and a page that cannot be written takes
  // the whole export back with it: a list never links pages that are missing.
  std::filesystem::path failed;
  if (const int32_t result = LVWriteExportTextFolder(
          folder, files, overwrite ? LVExistingFile::kReplace : LVExistingFile::kKeep, failed);
      result != 0) {
    throw CliError(kCliExitFile,
                   std::string(CliFileError(failed, result).what()) + "; nothing of the export was kept");
  }
}

}  // namespace

int CliExportHtml(const CliArguments& arguments) {
  const std::filesystem::path walletPath = arguments.positionals.at(0);
  const std::filesystem::path out = arguments.positionals.at(1);
  const bool overwrite = arguments.Has("--overwrite");
  const int32_t kind = KindOf(arguments);
  const PageOptions pageOptions = PageOptionsOf(arguments, kind);

  // Everything that can fail without the password fails first.
  const CLV_String pageTemplate = ReadTemplate("388-page.html");
  const CLV_String linkWrapper = ReadTemplate("389-link-wrapper.html");
  const CLV_String fileList = ReadTemplate("390-file-list.html");
  CheckExportTarget(out, walletPath, kind, overwrite);
  const std::filesystem::path folder = FolderFor(out);

  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(walletPath, CliWallet::Access::kRead, false);
  wallet.Open(passwords);
  CliConfirmExport(wallet, passwords, {"export-html", "as web pages"});
  CLV_Document& document = wallet.Document();

  CLV_GenerateHTML generator(document, pageTemplate, linkWrapper, fileList);
  generator.SetDefaults();
  ApplyPageOptions(pageOptions, arguments, generator.Options());
  const uint32_t count = document.AllEntries().Count();
  const std::string entries = std::to_string(count) + (count == 1 ? " entry" : " entries");
  if (kind == kLVHTMLPlainPages) {
    WritePageAsMade(
        out, [&generator](CLV_TextSink& sink) { generator.StreamPage(sink); }, overwrite);
    Say("Exported " + entries + " of " + wallet.Name() + " to " + out.string());
    return wallet.ExitCode();
  }
  // Without --files the pages are not limited: there is one.
  const std::vector<CLV_PageToWrite> pages = generator.PagesToWrite(kind);
  if (kind != kLVHTMLPagesAndList) {
    WritePageAsMade(out, pages.front().write, overwrite);
    Say("Exported " + entries + " of " + wallet.Name() + " to " + out.string());
    return wallet.ExitCode();
  }
  WritePagesFolder(folder, pages, overwrite);
  Say("Exported " + entries + " of " + wallet.Name() + " as " + std::to_string(pages.size()) + " pages to " +
      folder.string() + " (open " + (folder / "index.html").string() + ")");
  return wallet.ExitCode();
}
