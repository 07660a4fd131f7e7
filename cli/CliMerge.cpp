// merge: the local file merge of two wallets that share their master password.

#include <unistd.h>

#include <string_view>

#include "CliCommands.h"
#include "CliWallet.h"
#include "CliWalletLayout.h"
#include "sync/CLV_LocalFileMerge.h"

namespace {

CLV_SyncMergeMode ParseMode(const char* text) {
  if (text == nullptr || std::string_view(text) == "merge") return CLV_SyncMergeMode::Merge;
  if (std::string_view(text) == "first-takes-second") return CLV_SyncMergeMode::FirstTakesSecond;
  if (std::string_view(text) == "second-takes-first") return CLV_SyncMergeMode::SecondTakesFirst;
  throw CliError(kCliExitUsage, "merge: --mode takes merge, first-takes-second or second-takes-first");
}

int ExitCodeFor(CLV_FileMergeStatus status) {
  switch (status) {
    case CLV_FileMergeStatus::Merged:
      return kCliExitSuccess;
    case CLV_FileMergeStatus::SameFile:
      return kCliExitUsage;
    case CLV_FileMergeStatus::MastersDiffer:
      return kCliExitPassword;
    case CLV_FileMergeStatus::NotAWallet:
    case CLV_FileMergeStatus::Damaged:
      return kCliExitDamaged;
    default:
      return kCliExitFile;
  }
}

}  // namespace

int CliMerge(const CliArguments& arguments) {
  const CLV_SyncMergeMode mode = ParseMode(arguments.Value("--mode"));
  const std::filesystem::path firstPath = arguments.positionals.at(0);
  const std::filesystem::path secondPath = arguments.positionals.at(1);
  std::error_code error;
  if (std::filesystem::equivalent(firstPath, secondPath, error)) {
    throw CliError(kCliExitUsage,
                   "merge: " + firstPath.string() + " and " + secondPath.string() + " are one file");
  }
  // The entries move between the files still encrypted, but the merge may replace a whole wallet:
  // the person merging proves the master password, and both wallets are read in full first, so
  // that a damaged one is refused before anything is written.
  CliPasswords passwords(arguments.Has("--password-stdin"));
  const bool force = arguments.Has("--force");
  CliWallet first(firstPath, CliWallet::Access::kChange, force);
  CliWallet second(secondPath, CliWallet::Access::kChange, force);
  first.Open(passwords);
  try {
    second.OpenWithPassword(first.Document().Password());
  } catch (const CliError& failure) {
    if (failure.ExitCode() != kCliExitPassword) throw;
    throw CliError(kCliExitPassword, second.Name() +
                                         ": wrong password (the two wallets must share their master " +
                                         "password; " + first.Name() + " opened)");
  }
  for (const CliWallet* wallet : {&first, &second}) {
    if (wallet->ReadErrors() > 0) {
      throw CliError(kCliExitDamaged, wallet->Name() + ": the wallet is damaged; nothing merged");
    }
  }
  // Both lock folders stay held while the files are merged and written.
  const CLV_FileMergeResult result =
      LVMergeWalletFiles(firstPath, secondPath, mode, first.Document().Password());
  if (!result.Succeeded()) throw CliError(ExitCodeFor(result.status), result.message);
  const std::string line = "Merged " + first.Name() + " (" + std::to_string(result.firstEntries) +
                           " entries) and " + second.Name() + " (" + std::to_string(result.secondEntries) +
                           " entries); " + std::to_string(result.deletions) + " deletions\n";
  const ssize_t ignored = ::write(STDOUT_FILENO, line.data(), line.size());
  (void)ignored;
  return kCliExitSuccess;
}
