/*
 * Guards each export that writes the wallet's contents in a form readable without this tool.
 * CliConfirmExport refuses a wallet with no real master password, then asks for the master
 * password once more and checks it against the open document, so it needs a wallet that is already
 * open and a CliPasswords that has already been asked once.
 */
#include "CliExportGuard.h"

#include "CliCommon.h"
#include "CliTerminal.h"
#include "CliWallet.h"
#include "wallet/CLV_Document.h"

void CliConfirmExport(CliWallet& wallet, CliPasswords& passwords, const CliExportWording& wording) {
  const CLV_Document& document = wallet.Document();
  // Both cases are refused: an empty password text, and a cipher that reports itself unprotected
  // even when a password is set.
  if (document.Password().IsEmpty() || document.Cipher().IsUnprotected()) {
    throw CliError(
        kCliExitPassword,
        wallet.Name() + ": the wallet has an empty master password; it is not exported " + wording.purpose);
  }
  CLV_String again;
  if (!passwords.Ask("Master password again, to export " + wallet.Name() + " " + wording.purpose + ": ",
                     again)) {
    // With --password-stdin, a false return means input ran out, so the message says the command
    // needs two lines.
    if (passwords.FromStdin()) {
      throw CliError(kCliExitPassword,
                     wallet.Name() + ": the master password is not given again on standard input (" +
                         wording.command + " reads it twice, one line each); nothing exported");
    }
    throw CliError(kCliExitPassword, wallet.Name() + ": cancelled");
  }
  // The second entry is checked against the open document itself.
  if (!document.IsPassword(again)) throw CliError(kCliExitPassword, wallet.Name() + ": wrong password");
}
