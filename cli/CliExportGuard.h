#pragma once
// What every export that lets its file be read without this tool asks first: a wallet whose
// master password is empty is refused (the export would open without a password, or show
// everything in clear text), and the master password is given once more, so that a single stray
// line of input cannot export a wallet.

#include <string>

class CliPasswords;
class CliWallet;

struct CliExportWording {
  std::string command;  // "export-text": named when standard input has no second line
  std::string purpose;  // "in clear text": ends the prompt and the refusal
};

// Raises CliError with exit code 2 on an empty master password, a missing or wrong second
// password, or a cancelled prompt.
void CliConfirmExport(CliWallet& wallet, CliPasswords& passwords, const CliExportWording& wording);
