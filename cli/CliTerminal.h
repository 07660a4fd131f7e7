#pragma once
// Where passwords come from: the terminal, asked without echo, or standard input, one line per
// question (--password-stdin). Also the clean-up on signals: a prompt interrupted with Ctrl-C
// gives the terminal its echo back, and lock folders this process took are removed.

#include <string>

#include "runtime/CLV_String.h"

class CliPasswords {
 public:
  explicit CliPasswords(bool fromStdin) : fromStdin_(fromStdin) {}
  CliPasswords(const CliPasswords&) = delete;
  CliPasswords& operator=(const CliPasswords&) = delete;

  bool FromStdin() const { return fromStdin_; }

  // One answer: typed on the terminal after the prompt, or the next line of standard input.
  // False when the user ends the input (Ctrl-D) or standard input has no further line. Without a
  // terminal (and without --password-stdin) this is a usage error.
  bool Ask(const std::string& prompt, CLV_String& answer);
  // A new password: asked twice on the terminal, which must agree, or read once from standard
  // input. An empty, mismatched, cancelled or malformed (not UTF-8) password ends the command
  // with exit code 2.
  CLV_String AskNew(const std::string& prompt, const std::string& file);
  // A line on the terminal (nothing with --password-stdin).
  void Tell(const std::string& text);

 private:
  bool fromStdin_;
};

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT.
void CliInstallSignalHandlers();
// Lock folders that the handlers remove when the program is interrupted (at most 64, the most
// wallets a command takes), each with the file inside that names its holder.
int CliRegisterLockFolder(const std::string& path, const std::string& holderFile);
void CliForgetLockFolder(int slot);
