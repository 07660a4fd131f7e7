// Finding the entry a command names by its title.

#include <vector>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CliWallet.h"

// Titles match byte for byte, so case and spelling must be exact. Matches are kept in the order of
// AllEntries, so --index N means the Nth match in the wallet's order. For example, with three
// entries titled "Mail", --index 2 gives matches[1].
CLV_PasswordData* CliFindEntry(CliWallet& wallet, const std::string& title, const CliArguments& arguments) {
  const CLV_String wanted(title);
  std::vector<CLV_PasswordData*> matches;
  for (CLV_PasswordData* entry : wallet.Document().AllEntries()) {
    if (entry->Title().IsEqualBytes(wanted)) matches.push_back(entry);
  }
  if (matches.empty())
    throw CliError(kCliExitUsage, wallet.Name() + ": no entry has the title \"" + title + "\"");
  // The range of --index is 1 to the number of matches, so it can only pick one of them.
  const auto index = arguments.Number("--index", 1, static_cast<int64_t>(matches.size()));
  if (index) return matches[static_cast<size_t>(*index - 1)];
  // A title held by a single entry needs no --index.
  if (matches.size() == 1) return matches.front();
  std::string message = wallet.Name() + ": " + std::to_string(matches.size()) + " entries have the title \"" +
                        title + "\"; pick one with --index:";
  for (size_t i = 0; i < matches.size(); ++i) {
    const CLV_PasswordData& entry = *matches[i];
    message += "\n  --index " + std::to_string(i + 1) + ": category \"" + entry.Category().ToStdString() +
               "\", web address \"" + entry.URL().ToStdString() + "\", modified " +
               (entry.Modified() == 0 ? std::string("never") : CliIsoTime(entry.Modified()));
  }
  throw CliError(kCliExitUsage, message);
}
