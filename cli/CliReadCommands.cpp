// The commands that only read a wallet: info, ls, search and show.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "CliCommands.h"
#include "CliJsonListing.h"
#include "CliOutput.h"
#include "CliWallet.h"
#include "runtime/CLV_Exception.h"

namespace {

// Index plus one is the sort field id: CliSortFieldName(1) is "title", and "--sort accessed"
// becomes 7.
constexpr std::array<const char*, 7> kSortNames = {"title",    "url",      "user",    "category",
                                                   "password", "modified", "accessed"};

// PrintEntries prefetches the string objects of the entry 16 rows ahead and the text bytes of the
// entry 8 rows ahead.
constexpr uint32_t kPrefetchRows = 8;

// Text output of a list of entries: title, tab, category; one line each.
void PrintEntries(const CLV_Document& document, const CLV_Array<CLV_PasswordData>& entries, bool json) {
  CliOutput out;
  if (!json) {
    const uint32_t count = entries.Count();
    for (uint32_t i = 0; i < count; ++i) {
      // A list sorted from a foreign stored order visits the entries' memory at random: their
      // records and texts are asked for a few rows ahead, so that the waits overlap.
      if (i + 2 * kPrefetchRows < count) {
        const CLV_PasswordData* further = entries.ObjectAtIndex(i + 2 * kPrefetchRows);
        __builtin_prefetch(&further->Title());
        __builtin_prefetch(&further->Category());
      }
      if (i + kPrefetchRows < count) {
        const CLV_PasswordData* ahead = entries.ObjectAtIndex(i + kPrefetchRows);
        __builtin_prefetch(ahead->Title().Bytes());
        __builtin_prefetch(ahead->Category().Bytes());
      }
      const CLV_PasswordData* entry = entries.ObjectAtIndex(i);
      // Printable turns tabs and line breaks inside a title or category into spaces, so they
      // cannot split the tab-separated line.
      out.Printable(entry->Title().AsStringView())
          .Raw("\t")
          .Printable(entry->Category().AsStringView())
          .Raw("\n");
    }
    return;
  }
  // In both paths out's destructor writes whatever is still buffered.
  CliPrintJsonListing(out, document, entries);
}

std::string WalletOperand(const CliArguments& arguments) {
  return arguments.positionals.at(0);
}

// The user name or password as copying would give it; a reference loop shows the stored text.
CLV_String Resolved(const CLV_PasswordData& entry, bool userName, const std::string& wallet) {
  // Any CLV_Exception from resolving is handled as a loop: CliWarn names the wallet and title, and
  // the entry's own field is returned unresolved.
  try {
    return entry.ResolveField(userName);
  } catch (const CLV_Exception&) {
    CliWarn(wallet + ": the " + (userName ? "user name" : "password") + " of \"" +
            entry.Title().ToStdString() + "\" refers to itself through other entries; shown as stored");
    return userName ? entry.UserName() : entry.Password();
  }
}

}  // namespace

std::string CliSortFieldName(int32_t field) {
  if (field >= 1 && field <= static_cast<int32_t>(kSortNames.size()))
    return kSortNames[static_cast<size_t>(field - 1)];
  return "unknown";
}

// Counts the entries, in AllEntries order, that share the entry's title, up to and including the
// entry: the third of three "Bank" entries gives 3. An entry not found gives 0.
int CliTitleIndex(const CLV_Document& document, const CLV_PasswordData& entry) {
  int index = 0;
  for (const CLV_PasswordData* other : document.AllEntries()) {
    if (other->Title().IsEqualBytes(entry.Title())) ++index;
    if (other == &entry) return index;
  }
  return 0;
}

int CliInfo(const CliArguments& arguments) {
  // info opens with OpenEncrypted and no CliPasswords, while ls, search and show call Open with
  // one.
  CliWallet wallet(WalletOperand(arguments), CliWallet::Access::kRead, false);
  wallet.OpenEncrypted();
  CLV_Document& document = wallet.Document();
  // Rebuilt before Names is iterated, in both output forms.
  document.Categories().RebuildCategoryList();
  const int32_t field = document.SortField();
  CliOutput out;
  if (arguments.Has("--json")) {
    // JsonNumber writes plain decimal digits, so the text form below uses it for counts too.
    out.Raw("{\"entries\":").JsonNumber(document.AllEntries().Count());
    out.Raw(",\"document_uuid\":").JsonString(document.DocumentUUID().AsStringView());
    out.Raw(",\"partner_uuid\":").JsonString(document.PartnerUUID().AsStringView());
    out.Raw(",\"deletions\":").JsonNumber(document.Deletions().Count());
    out.Raw(",\"sort\":{\"field\":").JsonString(CliSortFieldName(field));
    out.Raw(",\"field_id\":").JsonNumber(field);
    out.Raw(",\"descending\":").Raw(document.SortDescending() ? "true" : "false").Raw("}");
    out.Raw(",\"categories\":[");
    bool first = true;
    for (const CLV_String* name : document.Categories().Names()) {
      if (!first) out.Raw(",");
      first = false;
      out.JsonString(name->AsStringView());
    }
    out.Raw("],\"read_errors\":").JsonNumber(wallet.ReadErrors()).Raw("}\n");
    return wallet.ExitCode();
  }
  out.Raw("Entries:        ").JsonNumber(document.AllEntries().Count()).Raw("\n");
  out.Raw("Document UUID:  ").Printable(document.DocumentUUID().AsStringView()).Raw("\n");
  out.Raw("Partner UUID:   ");
  if (document.PartnerUUID().IsEmpty()) {
    out.Raw("(never synchronized)");
  } else {
    out.Printable(document.PartnerUUID().AsStringView());
  }
  out.Raw("\nDeletions:      ").JsonNumber(document.Deletions().Count()).Raw("\n");
  out.Raw("Sort:           ").Raw(CliSortFieldName(field));
  // Such ids are named "unknown", so the number is added: field 9 prints "unknown (9)".
  if (field < 1 || field > 7) out.Raw(" (").JsonNumber(field).Raw(")");
  out.Raw(document.SortDescending() ? ", descending\n" : ", ascending\n");
  out.Raw("Categories:     ");
  bool first = true;
  for (const CLV_String* name : document.Categories().Names()) {
    if (!first) out.Raw(", ");
    first = false;
    out.Printable(name->AsStringView());
  }
  // first still true means no category names were seen.
  out.Raw(first ? "(none)\n" : "\n");
  return wallet.ExitCode();
}

int CliList(const CliArguments& arguments) {
  int32_t sortField = 0;
  // Names must match kSortNames exactly; no match leaves sortField at 0, which is a usage error.
  if (const char* sort = arguments.Value("--sort")) {
    for (size_t i = 0; i < kSortNames.size(); ++i) {
      if (std::string_view(sort) == kSortNames[i]) sortField = static_cast<int32_t>(i + 1);
    }
    if (sortField == 0) {
      throw CliError(kCliExitUsage,
                     "ls: --sort takes title, url, user, category, password, modified or accessed");
    }
  }
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(WalletOperand(arguments), CliWallet::Access::kRead, false);
  wallet.Open(passwords);
  CLV_Document& document = wallet.Document();
  // --desc alone keeps the stored field and sorts descending; --sort without --desc sorts
  // ascending whatever the stored direction.
  if (sortField != 0 || arguments.Has("--desc")) {
    // Only this listing's order; the wallet is not written.
    document.SetSortSetting(sortField != 0 ? sortField : document.SortField(), arguments.Has("--desc"));
    wallet.SortAsStored();
  }
  // The category filter is set after any re-sort and before ShownEntries is read.
  if (const char* category = arguments.Value("--category"))
    document.ShowCategory(CLV_String(category), false);
  PrintEntries(document, document.ShownEntries(), arguments.Has("--json"));
  return wallet.ExitCode();
}

int CliSearch(const CliArguments& arguments) {
  const std::string text = arguments.positionals.at(1);
  // An empty text is refused before any password is asked for or the wallet opened.
  if (text.empty()) throw CliError(kCliExitUsage, "search: the text to search for is empty");
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(WalletOperand(arguments), CliWallet::Access::kRead, false);
  wallet.Open(passwords);
  wallet.Document().SetSearchesOnce();
  wallet.Document().SearchText(CLV_String(text), false);
  PrintEntries(wallet.Document(), wallet.Document().ShownEntries(), arguments.Has("--json"));
  return wallet.ExitCode();
}

int CliShow(const CliArguments& arguments) {
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(WalletOperand(arguments), CliWallet::Access::kRead, false);
  wallet.Open(passwords);
  const CLV_PasswordData& entry = *CliFindEntry(wallet, arguments.positionals.at(1), arguments);
  const bool reveal = arguments.Has("--reveal");
  const CLV_String userName = Resolved(entry, true, wallet.Name());
  // The password is resolved only with --reveal; otherwise it stays an empty CLV_String and is
  // never printed.
  const CLV_String password = reveal ? Resolved(entry, false, wallet.Name()) : CLV_String();
  CliOutput out;
  if (arguments.Has("--json")) {
    const auto field = [&out](const char* name, const CLV_String& value) {
      out.Raw(",\"").Raw(name).Raw("\":").JsonString(value.AsStringView());
    };
    const auto date = [&out](const char* name, uint32_t time) {
      out.Raw(",\"").Raw(name).Raw("\":");
      // A time of 0 counts as never set: null here, "never" in the text form.
      if (time == 0) {
        out.Raw("null");
      } else {
        out.JsonString(CliIsoTime(time));
      }
    };
    out.Raw("{\"title\":").JsonString(entry.Title().AsStringView());
    field("category", entry.Category());
    field("url", entry.URL());
    field("username", userName);
    if (reveal) {
      field("password", password);
    } else {
      out.Raw(",\"password\":null");
    }
    field("notes", entry.Notes());
    field("browser", entry.Browser());
    field("username_label", entry.UserNameLabel());
    field("password_label", entry.PasswordLabel());
    date("modified", entry.Modified());
    date("accessed", entry.Accessed());
    field("uuid", entry.UUID());
    // index tells apart entries with the same title, counted as CliTitleIndex does.
    out.Raw(",\"index\":").JsonNumber(CliTitleIndex(wallet.Document(), entry)).Raw("}\n");
    return wallet.ExitCode();
  }
  // Labels are padded to 17 columns; the longest, "User-name label:", has 16 characters, so every
  // value starts in the same column, and note lines are indented by the same amount to stay under
  // it.
  constexpr size_t kIndent = 17;
  const auto line = [&out](const char* label, const CLV_String& value, bool multiLine = false) {
    out.Raw(label);
    for (size_t k = std::string_view(label).size(); k < kIndent; ++k) out.Raw(" ");
    out.Printable(value.AsStringView(), multiLine, kIndent).Raw("\n");
  };
  line("Title:", entry.Title());
  line("Category:", entry.Category());
  line("Web address:", entry.URL());
  line("User name:", userName);
  if (reveal) {
    line("Password:", password);
  } else {
    // Without --reveal the line still tells an empty password from a set one.
    line("Password:", CLV_String(entry.Password().IsEmpty() ? "(empty)" : "(hidden; --reveal shows it)"));
  }
  line("Notes:", entry.Notes(), true);
  line("Browser:", entry.Browser());
  line("User-name label:", entry.UserNameLabel());
  line("Password label:", entry.PasswordLabel());
  line("Modified:", CLV_String(entry.Modified() == 0 ? "never" : CliIsoTime(entry.Modified())));
  line("Accessed:", CLV_String(entry.Accessed() == 0 ? "never" : CliIsoTime(entry.Accessed())));
  line("UUID:", entry.UUID());
  return wallet.ExitCode();
}
