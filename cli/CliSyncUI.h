#pragma once
// The user-interface side of a sync run on the command line. The driver runs on its own thread
// without pages (a quick run); this delegate answers its questions from what the command line
// gave: the local wallets, the folder for wallets that arrive from the source, the source's
// stored password. The command's thread waits until the driver stops at a page (the end of the
// run, or the page an error brought it back to) and then reads what happened: the run's log,
// the error and the wallets written.

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/CLV_Exception.h"
#include "sync/CLV_SyncClientNotificationOfFileUseChangeInfo.h"
#include "sync/CLV_SyncClientUIDelegate.h"

class CProtectedData;

class CliSyncUI : public CLV_SyncClientUIDelegate {
 public:
  // wallets: the local wallets that take part; newWalletFolder: where a wallet found only on the
  // source is written; protectedData: the user's protected storage (null: nothing is stored).
  CliSyncUI(std::vector<std::filesystem::path> wallets, std::filesystem::path newWalletFolder,
            CProtectedData* protectedData);

  // Waits until the driver stops at a page and gives that page's step. Each call waits for a
  // stop after the previous ReleaseDriver.
  int32_t AwaitStop();

  // The error that ended the run, if one did.
  const std::optional<CLV_Exception>& Error() const { return error_; }
  // Forgets the error once the user dealt with it (the run goes on).
  void ClearError() { error_.reset(); }
  // The wallets created from files of the source.
  const std::vector<std::string>& CreatedWallets() const { return created_; }
  // The master passwords the command proved, by the wallet's full path: the driver decrypts
  // what comes from the source with them before merging it. Set before the run starts.
  void SetWalletPasswords(std::map<std::string, CLV_String> passwords) { passwords_ = std::move(passwords); }

  void ReportError(const CLV_Exception& error) override;
  void SetProgress(int32_t) override {}
  void ShowStep(CLV_SyncUISteps) override {}
  void LoadStoredPassword(CLV_SyncOneSourceInfo& source) override;
  void StoreSourcePassword(const CLV_SyncOneSourceInfo& source) override;
  void WaitForUser() override;
  void ReleaseDriver() override;
  CLV_Array<CLV_String> GetLocalFiles() override;
  void LocalFileWritten(const CLV_String& path) override;
  CLV_String ChooseLocalPath(const CLV_String& remoteName) override;
  CLV_String FormatLogLine(int32_t type, const CLV_String& text) override;
  void FormatError(const CLV_Exception& error, CLV_String& title, CLV_String& message) override;
  void SetBackgroundMode(bool) override {}
  void FileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo& info) override;
  bool IsVisible() override { return false; }

  // The text of a sync error for the terminal: what happened and what to do, without the
  // program's codes (FormatError writes those into the debug log).
  static std::string ErrorText(const CLV_Exception& error);
  // What a server meant by refusing a request with an HTTP status.
  static std::string RefusalText(int32_t status);

 private:
  // A transfer of the HTTP client (its curl code) that failed on its way to the address in
  // detail (empty: the server).
  static std::string TransferFailureText(int transfer, const std::string& detail);
  std::vector<std::filesystem::path> wallets_;
  std::filesystem::path newWalletFolder_;
  CProtectedData* protectedData_;
  std::vector<std::string> created_;
  std::map<std::string, CLV_String> passwords_;
  std::optional<CLV_Exception> error_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
};
