// sync: one quick run of the sync driver against a WebDAV server or a Dropbox account, stored in
// the desktop program's settings or given on the command line. A Dropbox account that Lockvale
// may not use yet stops the run with the page where the user allows it; the run goes on once the
// user says so.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CliSettings.h"
#include "CliSyncTransport.h"
#include "CliSyncUI.h"
#include "CliWallet.h"
#include "net/CDropBoxNetworkDelgate.h"
#include "platform/CLV_PosixSystem.h"
#include "platform/CProtectedData.h"
#include "runtime/CLV_System.h"
#include "sync/CLV_SyncCodes.h"
#include "sync/CLV_SyncThread.h"

namespace {

// The driver's codes as the tool's exit codes.
int ExitCodeForSyncError(int32_t code) {
  switch (code) {
    case kLVErrorWrongPassword:
    case kLVErrorMastersDiffer:
    case kLVSyncPasswordEmpty:
    case kLVSyncNoPassword:
    case kLVSyncNotAuthorized:
    case kLVSyncAuthorizationNeeded:
      return kCliExitPassword;
    case kLVErrorBadRecord:
    case kLVSyncSourceCopyDamaged:
      return kCliExitDamaged;
    case kLVErrorFileAccess:
    case kLVSyncContentsEmpty:
    case kLVSyncOpenDocumentNoPassword:
      return kCliExitFile;
    case kLVSyncNoFilePairs:
      return kCliExitUsage;
    case kLVSyncLockedByOther:
    case kLVSyncMasterFileExists:
    case kLVSyncLockTakenOver:
    case kLVSyncUploadNotKept:
      return kCliExitBusy;
    default:
      return kCliExitSource;
  }
}

// The preference file the desktop program keeps its settings and sources in; the folder is
// made (private to its owner) when this is the first program of the user to run.
void UseDesktopPreferences() {
  const std::filesystem::path file = CliPreferenceFile();
  if (const int32_t error = CLV_PosixSystem::CheckRegularFile(file); error == kLVFileErrorNotRegular) {
    throw CliError(kCliExitFile,
                   file.string() + ": settings not usable (" + CLV_PosixSystem::FileErrorText(error) + ")");
  }
  if (file.has_parent_path()) {
    std::error_code ignored;
    if (std::filesystem::create_directories(file.parent_path(), ignored))
      ::chmod(file.parent_path().c_str(), 0700);
  }
  CLV_System::SetPreferenceFile(file);
}

// The checks of the source options that need nothing but the command line, made before anything
// is asked.
void CheckSourceOptions(const CliArguments& arguments) {
  if (arguments.Has("--dropbox")) {
    if (arguments.Has("--url") || arguments.Has("--user") || arguments.Has("--source"))
      throw CliError(kCliExitUsage, "sync: give either --dropbox or --url or --source");
    return;
  }
  if (arguments.Has("--dropbox-folder"))
    throw CliError(kCliExitUsage, "sync: --dropbox-folder goes with --dropbox");
  const char* url = arguments.Value("--url");
  if (url == nullptr) {
    if (arguments.Has("--user")) throw CliError(kCliExitUsage, "sync: --user goes with --url");
    return;
  }
  if (arguments.Has("--source")) throw CliError(kCliExitUsage, "sync: give either --source or --url");
  const std::string_view address(url);
  if (!address.starts_with("http://") && !address.starts_with("https://")) {
    throw CliError(kCliExitUsage, "sync: --url takes an http:// or https:// address");
  }
}

// The source a command line names: a stored one by its number, or the WebDAV server at the
// address (the stored source of that address and user when there is one, else a new source that
// the run stores once it succeeded). Returns its index among the sources.
uint32_t ChooseSource(const CliArguments& arguments, CLV_SyncAllSourcesInfo& sources) {
  if (arguments.Has("--dropbox")) {
    // The account's folder for Lockvale: the stored source of that folder, else a new one.
    const char* folder = arguments.Value("--dropbox-folder");
    const CLV_String dropboxFolder(folder != nullptr ? folder : "");
    for (uint32_t i = 0; i < sources.sources.Count(); ++i) {
      const CLV_SyncOneSourceInfo& stored = *sources.sources[i];
      if (stored.serverInfo.serverKind == kLVServerDropbox &&
          stored.serverInfo.dropboxFolder.IsEqualBytes(dropboxFolder))
        return i;
    }
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kLVServerDropbox;
    source->serverInfo.dropboxFolder = dropboxFolder;
    source->UpdateDisplayName();
    sources.sources.AddObject(std::move(source));
    return sources.sources.Count() - 1;
  }
  const char* url = arguments.Value("--url");
  const char* user = arguments.Value("--user");
  if (url == nullptr) {
    const uint32_t count = sources.sources.Count();
    if (count == 0) {
      throw CliError(
          kCliExitUsage,
          "sync: Lockvale has no stored sources; give a WebDAV server with --url URL [--user NAME], or "
          "--dropbox");
    }
    const int64_t number = arguments.Number("--source", 1, count).value_or(1);
    const uint32_t index = static_cast<uint32_t>(number - 1);
    const int32_t kind = sources.sources[index]->serverInfo.serverKind;
    if (kind != kLVServerWebDAV && kind != kLVServerDropbox) {
      throw CliError(kCliExitUsage, "sync: source " + std::to_string(number) + " (" +
                                        sources.sources[index]->DisplayName(false).ToStdString() +
                                        ") is neither a WebDAV server nor a Dropbox account; lockvale-cli "
                                        "synchronizes with those only");
    }
    return index;
  }
  CLV_SyncOneSourceInfo probe;
  probe.serverInfo.serverKind = kLVServerWebDAV;
  probe.serverInfo.address = CLV_String(url);
  const CLV_String base = probe.BaseURL();
  const CLV_String userName(user != nullptr ? user : "");
  for (uint32_t i = 0; i < sources.sources.Count(); ++i) {
    const CLV_SyncOneSourceInfo& stored = *sources.sources[i];
    if (stored.serverInfo.serverKind == kLVServerWebDAV && stored.BaseURL().IsEqualBytes(base) &&
        stored.serverInfo.userName.IsEqualBytes(userName))
      return i;
  }
  auto source = std::make_unique<CLV_SyncOneSourceInfo>();
  source->serverInfo.serverKind = kLVServerWebDAV;
  source->serverInfo.address = CLV_String(url);
  source->serverInfo.userName = userName;
  source->UpdateDisplayName();
  sources.sources.AddObject(std::move(source));
  return sources.sources.Count() - 1;
}

// Where a wallet that exists only on the source is written: --folder, else beside the first
// wallet named, else the current folder.
std::filesystem::path NewWalletFolder(const CliArguments& arguments,
                                      const std::vector<std::filesystem::path>& wallets) {
  if (const char* folder = arguments.Value("--folder")) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
      throw CliError(kCliExitFile, std::string(folder) + ": not a folder");
    return std::filesystem::absolute(folder);
  }
  if (!wallets.empty()) return wallets.front().parent_path();
  return std::filesystem::current_path();
}

// The wallet whose copy on the source --replace-remote names: one of the wallets of the command.
std::optional<std::string> ReplacedRemote(const CliArguments& arguments, const std::set<std::string>& names) {
  const char* name = arguments.Value("--replace-remote");
  if (name == nullptr) return std::nullopt;
  if (arguments.Has("--make-master"))
    throw CliError(kCliExitUsage, "sync: give either --replace-remote or --make-master");
  if (names.count(name) == 0) {
    throw CliError(kCliExitUsage, std::string("sync: --replace-remote ") + name +
                                      " names none of the wallets given (it takes a wallet's file name)");
  }
  return std::string(name);
}

// The HTTP client's time-outs: --timeout SECONDS is how long a server may stay silent (connecting
// takes at most 20 of them).
CProcUrlServices NetworkServices(const CliArguments& arguments) {
  CProcUrlServices services;
  if (const std::optional<int64_t> seconds = arguments.Number("--timeout", 1, 3600)) {
    services.stallTimeout = std::chrono::seconds(*seconds);
    services.connectTimeout = std::min(services.connectTimeout, services.stallTimeout);
  }
  return services;
}

// A source that the command line named for the first time is stored once a run with it succeeded:
// a run that failed takes it out of the list again (the driver may have stored it on its way).
class NewSourceUndo {
 public:
  NewSourceUndo(CLV_SyncAllSourcesInfo& sources, CLV_SyncOneSourceInfo* added)
      : sources_(sources), added_(added) {}
  ~NewSourceUndo() {
    if (added_ == nullptr) return;
    sources_.sources.RemoveObject(added_);
    sources_.Save();
  }
  NewSourceUndo(const NewSourceUndo&) = delete;
  NewSourceUndo& operator=(const NewSourceUndo&) = delete;
  void Keep() { added_ = nullptr; }

 private:
  CLV_SyncAllSourcesInfo& sources_;
  CLV_SyncOneSourceInfo* added_;
};

// Prints the run's log lines as they come: each call prints the lines logged since the last one.
class RunLogPrinter {
 public:
  // The run's lines go into a group of their own, or into the last one while that is empty.
  explicit RunLogPrinter(const CLV_SyncClientUIDelegate& ui) : ui_(ui), group_(ui.log.Count()) {
    if (group_ > 0 && ui.log[group_ - 1]->lines.Count() == 0) --group_;
  }
  // withErrors false: an error line among them is passed over (the run goes on after the user's
  // part, so it is no failure).
  void PrintNew(bool withErrors = true) {
    CliOutput out;
    for (; group_ < ui_.log.Count(); ++group_, line_ = 0) {
      const CLV_LogGroup& group = *ui_.log[group_];
      for (; line_ < group.lines.Count(); ++line_) {
        if (!withErrors && !group.lines[line_]->notError) continue;
        out.Printable(group.lines[line_]->text.AsStringView()).Raw("\n");
      }
      if (group_ + 1 == ui_.log.Count()) break;
    }
  }

 private:
  const CLV_SyncClientUIDelegate& ui_;
  uint32_t group_;
  uint32_t line_ = 0;
};

// The wallets' absolute paths; the source pairs wallets by their file names, which go into names.
std::vector<std::filesystem::path> WalletPaths(const CliArguments& arguments, std::set<std::string>& names) {
  std::vector<std::filesystem::path> paths;
  for (const char* operand : arguments.positionals) {
    const std::filesystem::path path = std::filesystem::absolute(operand);
    if (!names.insert(path.filename().string()).second) {
      throw CliError(kCliExitUsage, "sync: two wallets named " + path.filename().string() +
                                        "; the source pairs wallets by their file names");
    }
    paths.push_back(path);
  }
  return paths;
}

// The wallets, each proved with its master password and held under its lock folder for the
// whole run, as for every other change the tool makes; their passwords go into walletPasswords.
std::vector<std::unique_ptr<CliWallet>> OpenWallets(const std::vector<std::filesystem::path>& paths,
                                                    CliPasswords& passwords, bool force,
                                                    std::map<std::string, CLV_String>& walletPasswords) {
  std::vector<std::unique_ptr<CliWallet>> wallets;
  for (const std::filesystem::path& path : paths) {
    auto wallet = std::make_unique<CliWallet>(path, CliWallet::Access::kChange, force);
    wallet->Open(passwords);
    if (wallet->ReadErrors() > 0) {
      throw CliError(kCliExitDamaged, wallet->Name() + ": the wallet is damaged; nothing synchronized");
    }
    walletPasswords.emplace(path.string(), wallet->Document().Password());
    wallets.push_back(std::move(wallet));
  }
  return wallets;
}

// A source with a user name needs its password: the stored one when it is kept, else asked for.
void EnsureSourcePassword(CLV_SyncOneSourceInfo& source, CProtectedData& protectedData,
                          CliPasswords& passwords) {
  if (source.serverInfo.userName.IsEmpty()) return;
  if (source.serverInfo.savePassword) protectedData.LoadStoredPassword(source);
  if (!source.serverInfo.password.IsEmpty()) return;
  CLV_String password;
  const std::string prompt = "Password for " + source.serverInfo.userName.ToStdString() + " at " +
                             source.BaseURL().ToStdString() + ": ";
  if (!passwords.Ask(prompt, password)) throw CliError(kCliExitPassword, "sync: no password for the source");
  source.serverInfo.password = password;
}

// The run from its start to where it stops for good. A quick run goes to its results without
// pages. Making this computer the master shows the pages: the login (the password is there
// already) and the reset page, which holds the lock and the master file on the source until the
// user leaves it.
void DriveRun(CliSyncUI& ui, RunLogPrinter& log, CliPasswords& passwords, bool makeMaster) {
  ui.ReleaseDriver();
  for (;;) {
    const int32_t step = ui.AwaitStop();
    if (ui.Error() && ui.Error()->Code() == kLVSyncAuthorizationNeeded && step == StepDropboxLogin) {
      // The account asks the user first. Without the page's address the service could not be
      // asked: the error stands.
      const std::string page = CDropBoxNetworkDelgate::AuthorizationURL();
      if (page.empty()) break;
      log.PrintNew(false);
      CliOutput()
          .Raw(
              "Lockvale needs your permission to use your Dropbox. Open this address in a browser and allow "
              "access:\n  ")
          .Printable(page)
          .Raw("\n")
          .Flush();
      CLV_String ignored;
      if (!passwords.Ask("Press Enter once you have allowed access: ", ignored)) break;
      ui.ClearError();
      ui.ReleaseDriver();
      continue;
    }
    if (ui.Error()) break;
    // After the user's part the run shows its pages: the file list goes on as it is.
    if (step == StepMatchFiles) {
      ui.ReleaseDriver();
      continue;
    }
    if (!makeMaster) break;
    if (step == StepWebDAVLogin || step == StepDropboxLogin) {
      ui.ReleaseDriver();
      continue;
    }
    if (step != StepResetStart) break;
    log.PrintNew();
    CliOutput()
        .Raw(
            "The wallets of this computer are on the source now. Other computers that synchronize with it\n"
            "take them as they are, until the reset is finished here.\n")
        .Flush();
    CLV_String ignored;
    passwords.Ask("Press Enter to finish the reset: ", ignored);
    ui.ReleaseDriver();
  }
}

// A run that ended in an error, or whose wallets did not all get through, failed.
void ThrowIfRunFailed(CliSyncUI& ui, CLV_SyncDriver& driver) {
  if (const std::optional<CLV_Exception>& error = ui.Error()) {
    throw CliError(ExitCodeForSyncError(error->Code()), "sync: " + CliSyncUI::ErrorText(*error));
  }
  // A run whose wallets did not all get through ends on its results like any other; it failed
  // all the same. The driver waits on its results page while they are read.
  if (const std::vector<CLV_Exception>& failed = driver.RunFailures(); !failed.empty()) {
    std::string text = "sync: not every wallet was synchronized";
    for (const CLV_Exception& failure : failed) {
      text += "\n  " + CliSyncUI::ErrorText(failure);
      if (failure.Code() == kLVSyncSourceCopyDamaged || failure.Code() == kLVErrorMastersDiffer) {
        text +=
            "\n    to replace that copy with this computer's wallet: lockvale-cli sync ... "
            "--replace-remote " +
            failure.Detail().ToStdString();
      }
    }
    throw CliError(ExitCodeForSyncError(failed.front().Code()), text);
  }
}

}  // namespace

int CliSync(const CliArguments& arguments) {
  CheckSourceOptions(arguments);
  CliPasswords passwords(arguments.Has("--password-stdin"));
  const bool force = arguments.Has("--force");

  std::set<std::string> names;
  const std::vector<std::filesystem::path> paths = WalletPaths(arguments, names);
  const std::optional<std::string> replaceRemote = ReplacedRemote(arguments, names);
  const std::filesystem::path newWalletFolder = NewWalletFolder(arguments, paths);
  std::map<std::string, CLV_String> walletPasswords;
  const std::vector<std::unique_ptr<CliWallet>> wallets =
      OpenWallets(paths, passwords, force, walletPasswords);

  UseDesktopPreferences();
  CProtectedData protectedData(CLV_System::PreferenceFile().parent_path());
  const CliTransportFactory transports(CliInstallationIdentity(), NetworkServices(arguments));

  auto madeUI = std::make_unique<CliSyncUI>(paths, newWalletFolder, &protectedData);
  CliSyncUI& ui = *madeUI;
  ui.SetWalletPasswords(std::move(walletPasswords));
  CLV_SyncThread thread(std::move(madeUI));
  CLV_SyncDriver& driver = thread.Driver();
  // The driver has loaded the stored sources and waits on its start page.
  ui.AwaitStop();

  const uint32_t listedBefore = driver.Sources().sources.Count();
  const uint32_t index = ChooseSource(arguments, driver.Sources());
  CLV_SyncOneSourceInfo& source = *driver.Sources().sources[index];
  NewSourceUndo newSource(driver.Sources(),
                          driver.Sources().sources.Count() > listedBefore ? &source : nullptr);
  if (arguments.Has("--save-password")) source.serverInfo.savePassword = true;
  EnsureSourcePassword(source, protectedData, passwords);

  RunLogPrinter log(ui);
  const bool makeMaster = arguments.Has("--make-master");
  driver.lockFile.override = arguments.Has("--break-lock");
  driver.makeMaster = makeMaster;
  if (replaceRemote) driver.replaceRemoteNames.AddObject(std::make_unique<CLV_String>(*replaceRemote));
  driver.runMode = kLVRunQuick;
  driver.currentSourceIndex = static_cast<int32_t>(index);
  driver.currentStep = StepRecentSyncs;
  DriveRun(ui, log, passwords, makeMaster);

  log.PrintNew();
  ThrowIfRunFailed(ui, driver);
  if (arguments.Has("--save-password") && !source.serverInfo.password.IsEmpty())
    protectedData.StoreSourcePassword(source);
  newSource.Keep();
  return kCliExitSuccess;
}
