// The commands that change a wallet's entries or password: create, add, edit, rm and passwd.

#include <unistd.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "CliCommands.h"
#include "CliSettings.h"
#include "CliUtf8.h"
#include "CliWallet.h"
#include "runtime/CLV_MemoryBlock.h"

namespace {

struct FieldOption {
  const char* option;
  int32_t field;
};

// The options that set a field, in the order they are applied.
constexpr FieldOption kFieldOptions[] = {
    {"--category", kLVFieldCategory},
    {"--browser", kLVFieldBrowser},
    {"--url", kLVFieldURL},
    {"--username", kLVFieldUserName},
    {"--username-label", kLVFieldUserNameLabel},
    {"--password", kLVFieldPassword},
    {"--password-label", kLVFieldPasswordLabel},
    {"--notes", kLVFieldNotes},
};

// What a line break is in notes that Lockvale writes (the entry editor's, CR LF).
constexpr std::string_view kNotesLineBreak = "\r\n";

// Every text of a wallet is UTF-8, which the desktop program and phones read as such: bytes
// that are not (a terminal or a script in another encoding) are refused before any password
// is asked. The value itself is not repeated; it may be a password.
void CheckTextIsUtf8(const CliArguments& arguments) {
  const auto check = [&arguments](const char* option) {
    const char* value = arguments.Value(option);
    if (value != nullptr && !CliIsValidUtf8(value)) {
      throw CliError(kCliExitUsage, arguments.command + ": the value of " + option +
                                        " is not valid UTF-8; Lockvale stores every text as UTF-8 "
                                        "(is the terminal or the script in another encoding?)");
    }
  };
  check("--title");
  for (const FieldOption& option : kFieldOptions) check(option.option);
}

// Single-line fields take line breaks as spaces, as the entry editor does.
void MakeSingleLine(CLV_String& text) {
  for (uint32_t i = 0; i < text.Length(); ++i) {
    if (text.Bytes()[i] == '\r' || text.Bytes()[i] == '\n') text.Bytes()[i] = ' ';
  }
}

CLV_String FieldText(const char* value, int32_t field) {
  CLV_String text(value);
  if (field != kLVFieldNotes) MakeSingleLine(text);
  return text;
}

// The entry's new password: "-" asks for it (on the terminal twice, or the next line of standard
// input); other values are taken as given and then wiped from the command line.
std::optional<CLV_String> NewEntryPassword(const CliArguments& arguments, CliPasswords& passwords,
                                           const std::string& wallet) {
  char* value =
      arguments.values.contains("--password") ? arguments.values.find("--password")->second : nullptr;
  if (value == nullptr) return std::nullopt;
  if (std::strcmp(value, "-") != 0) {
    CLV_String password = FieldText(value, kLVFieldPassword);
    LVSecureZero(value, std::strlen(value));
    return password;
  }
  CLV_String password;
  if (!passwords.Ask("Password of the entry: ", password))
    throw CliError(kCliExitPassword, wallet + ": cancelled");
  if (!passwords.FromStdin()) {
    CLV_String again;
    if (!passwords.Ask("Type it again: ", again)) throw CliError(kCliExitPassword, wallet + ": cancelled");
    if (!again.IsEqualBytes(password))
      throw CliError(kCliExitPassword, wallet + ": the two passwords differ");
  }
  if (!CliIsValidUtf8(password.AsStringView())) {
    throw CliError(kCliExitUsage, arguments.command + ": the password read for --password - is not valid " +
                                      "UTF-8; Lockvale stores every text as UTF-8 (is the terminal or the " +
                                      "input in another encoding?)");
  }
  MakeSingleLine(password);
  return password;
}

// The command line of add and edit, checked before any password is asked.
void CheckEntryOptions(const CliArguments& arguments) {
  if (arguments.Has("--password") && arguments.Has("--generate")) {
    throw CliError(kCliExitUsage, arguments.command + ": give either --password or --generate, not both");
  }
  CheckTextIsUtf8(arguments);
}

// Opens the wallet for a change: locked, read with its password and sound.
void OpenForChange(CliWallet& wallet, CliPasswords& passwords) {
  wallet.Open(passwords);
  if (wallet.ReadErrors() > 0)
    throw CliError(kCliExitDamaged, wallet.Name() + ": the wallet is damaged; not changed");
}

bool AnyEntryChanged(const CLV_Document& document) {
  for (const CLV_PasswordData* entry : document.AllEntries()) {
    if (entry->IsDirty()) return true;
  }
  return false;
}

std::string Quoted(const CLV_String& text) {
  return "\"" + text.ToStdString() + "\"";
}

void Say(const std::string& text) {
  const std::string line = text + "\n";
  const ssize_t ignored = ::write(STDOUT_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace

int CliCreate(const CliArguments& arguments) {
  const std::filesystem::path path = arguments.positionals.at(0);
  std::error_code error;
  if (std::filesystem::exists(path, error) || std::filesystem::is_symlink(path, error)) {
    throw CliError(kCliExitFile, path.string() + ": the file exists already; nothing written");
  }
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CLV_Document document;
  document.SetPassword(
      passwords.AskNew("Master password for the new wallet " + path.string() + ": ", path.string()));
  CliWallet::CreateNew(path, document);
  Say("Created " + path.string());
  return kCliExitSuccess;
}

int CliAdd(const CliArguments& arguments) {
  CheckEntryOptions(arguments);
  const char* title = arguments.Value("--title");
  if (title == nullptr) throw CliError(kCliExitUsage, "add: --title is required");
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(arguments.positionals.at(0), CliWallet::Access::kChange, arguments.Has("--force"));
  OpenForChange(wallet, passwords);
  CLV_Document& document = wallet.Document();

  auto entry = std::make_unique<CLV_PasswordData>(&document);
  entry->SetField(kLVFieldTitle, FieldText(title, kLVFieldTitle));
  for (const FieldOption& option : kFieldOptions) {
    if (option.field == kLVFieldPassword) continue;
    if (const char* value = arguments.Value(option.option))
      entry->SetField(option.field, FieldText(value, option.field));
  }
  if (auto password = NewEntryPassword(arguments, passwords, wallet.Name()))
    entry->SetField(kLVFieldPassword, *password);
  if (arguments.Has("--generate")) {
    const CliGeneratorSettings settings = CliReadGeneratorSettings();
    entry->SetField(kLVFieldPassword, CliGenerate(settings.type, settings.userTemplate));
  }
  const bool shared = document.FindEntryByTitle(entry->Title()) != nullptr;
  const CLV_String added = entry->Title();
  document.AddEntry(std::move(entry));
  wallet.SortAsStored();
  wallet.Save();
  Say("Added " + Quoted(added) + " to " + wallet.Name());
  if (shared) CliWarn(wallet.Name() + ": note: other entries have this title too; --index picks one of them");
  return kCliExitSuccess;
}

int CliEdit(const CliArguments& arguments) {
  CheckEntryOptions(arguments);
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(arguments.positionals.at(0), CliWallet::Access::kChange, arguments.Has("--force"));
  OpenForChange(wallet, passwords);
  CLV_PasswordData& entry = *CliFindEntry(wallet, arguments.positionals.at(1), arguments);

  if (const char* title = arguments.Value("--title")) {
    // References to the old title in every entry follow the entry to its new title.
    entry.RenameTitle(FieldText(title, kLVFieldTitle), true);
  }
  for (const FieldOption& option : kFieldOptions) {
    if (option.field == kLVFieldPassword) continue;
    if (const char* value = arguments.Value(option.option))
      entry.SetField(option.field, FieldText(value, option.field));
  }
  if (auto password = NewEntryPassword(arguments, passwords, wallet.Name()))
    entry.SetField(kLVFieldPassword, *password);
  if (arguments.Has("--generate")) {
    const CliGeneratorSettings settings = CliReadGeneratorSettings();
    const CLV_String previous = entry.Password();
    entry.SetField(kLVFieldPassword, CliGenerate(settings.type, settings.userTemplate));
    // The user's setting keeps the replaced password in the notes, on a line of its own, as the
    // entry editor does.
    if (settings.saveOldOnGenerate && !previous.IsEmpty()) {
      CLV_String notes = entry.Notes();
      if (!notes.IsEmpty()) notes.AppendString(CLV_String(kNotesLineBreak));
      notes.AppendString(previous);
      entry.SetField(kLVFieldNotes, notes);
    }
  }
  if (!AnyEntryChanged(wallet.Document())) {
    Say("Nothing changed in " + wallet.Name());
    return kCliExitSuccess;
  }
  entry.TouchModified();
  wallet.SortAsStored();
  wallet.Save();
  Say("Changed " + Quoted(entry.Title()) + " in " + wallet.Name());
  return kCliExitSuccess;
}

int CliRemove(const CliArguments& arguments) {
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(arguments.positionals.at(0), CliWallet::Access::kChange, arguments.Has("--force"));
  OpenForChange(wallet, passwords);
  CLV_PasswordData* entry = CliFindEntry(wallet, arguments.positionals.at(1), arguments);
  const CLV_String title = entry->Title();
  wallet.Document().DeleteEntry(entry);
  wallet.Save();
  Say("Removed " + Quoted(title) + " from " + wallet.Name());
  return kCliExitSuccess;
}

int CliChangeMasterPassword(const CliArguments& arguments) {
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(arguments.positionals.at(0), CliWallet::Access::kChange, arguments.Has("--force"));
  OpenForChange(wallet, passwords);
  // Every entry is encrypted afresh under the new key when the wallet is written.
  wallet.Document().SetPassword(
      passwords.AskNew("New master password for " + wallet.Name() + ": ", wallet.Name()));
  wallet.Save();
  Say("Changed the master password of " + wallet.Name());
  return kCliExitSuccess;
}
