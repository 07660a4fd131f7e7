// The commands that only read a wallet: info, ls, search and show.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CliWallet.h"
#include "runtime/CLV_Exception.h"

namespace {

constexpr std::array<const char*, 7> kSortNames = {"title",    "url",      "user",    "category",
                                                   "password", "modified", "accessed"};

constexpr uint32_t kPrefetchRows = 8;

// The number of each of the listed entries among the entries that share its title, counted in the
// wallet's order (0 for an entry the wallet does not hold). Each title is read once, where its
// entry keeps it, to hash it. The titles' hashes are then sorted with their places, so that
// entries of one title lie together, in the wallet's order; bytes are compared only between
// titles of equal hash.
std::vector<int> TitleIndices(const CLV_Document& document, const CLV_Array<CLV_PasswordData>& listed) {
  const CLV_Array<CLV_PasswordData>& all = document.AllEntries();
  const uint32_t count = all.Count();
  // The listed entries are most often all of them in the wallet's order; otherwise each is found
  // by its address, among the wallet's entries sorted by address.
  bool inWalletOrder = listed.Count() == count;
  for (uint32_t i = 0; inWalletOrder && i < count; ++i)
    inWalletOrder = listed.ObjectAtIndex(i) == all.ObjectAtIndex(i);
  std::vector<std::pair<const CLV_PasswordData*, uint32_t>> byAddress;
  const auto lowerAddress = [](const auto& a, const auto& b) {
    if (a.first != b.first) return std::less<const CLV_PasswordData*>()(a.first, b.first);
    return a.second < b.second;
  };
  if (!inWalletOrder) {
    byAddress.resize(count);
    for (uint32_t i = 0; i < count; ++i) byAddress[i] = {all.ObjectAtIndex(i), i};
    std::sort(byAddress.begin(), byAddress.end(), lowerAddress);
  }
  struct Place {
    size_t hash;
    uint32_t position;
  };
  std::vector<Place> places(count);
  const auto hashTitle = [&places](const CLV_PasswordData& entry, uint32_t position) {
    places[position] = {std::hash<std::string_view>()(entry.Title().AsStringView()), position};
  };
  if (byAddress.empty()) {
    // The wallet's order after a sort from a foreign stored order visits the entries' memory at
    // random: their titles are asked for some rows ahead.
    for (uint32_t i = 0; i < count; ++i) {
      if (i + 2 * kPrefetchRows < count)
        __builtin_prefetch(&all.ObjectAtIndex(i + 2 * kPrefetchRows)->Title());
      if (i + kPrefetchRows < count)
        __builtin_prefetch(all.ObjectAtIndex(i + kPrefetchRows)->Title().Bytes());
      hashTitle(*all.ObjectAtIndex(i), i);
    }
  } else {
    // In the order of the addresses, which came about as the file was read.
    for (uint32_t k = 0; k < count; ++k) {
      if (k + kPrefetchRows < count) __builtin_prefetch(byAddress[k + kPrefetchRows].first->Title().Bytes());
      hashTitle(*byAddress[k].first, byAddress[k].second);
    }
  }
  const auto title = [&all](const Place& place) {
    return all.ObjectAtIndex(place.position)->Title().AsStringView();
  };
  std::sort(places.begin(), places.end(), [&title](const Place& a, const Place& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (const int order = title(a).compare(title(b)); order != 0) return order < 0;
    return a.position < b.position;
  });
  std::vector<int> indexAt(count);
  for (uint32_t k = 0; k < count; ++k) {
    const bool sameTitle =
        k > 0 && places[k].hash == places[k - 1].hash && title(places[k]) == title(places[k - 1]);
    indexAt[places[k].position] = sameTitle ? indexAt[places[k - 1].position] + 1 : 1;
  }
  if (inWalletOrder) return indexAt;
  std::vector<int> indices(listed.Count(), 0);
  for (uint32_t i = 0; i < listed.Count(); ++i) {
    const CLV_PasswordData* entry = listed.ObjectAtIndex(i);
    const auto found = std::lower_bound(byAddress.begin(), byAddress.end(),
                                        std::make_pair(entry, uint32_t{0}), lowerAddress);
    if (found != byAddress.end() && found->first == entry) indices[i] = indexAt[found->second];
  }
  return indices;
}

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
      out.Printable(entry->Title().AsStringView())
          .Raw("\t")
          .Printable(entry->Category().AsStringView())
          .Raw("\n");
    }
    return;
  }
  const std::vector<int> indices = TitleIndices(document, entries);
  out.Raw("{\"entries\":[");
  const uint32_t count = entries.Count();
  for (uint32_t i = 0; i < count; ++i) {
    if (i + 2 * kPrefetchRows < count) {
      const CLV_PasswordData* further = entries.ObjectAtIndex(i + 2 * kPrefetchRows);
      __builtin_prefetch(&further->Title());
      __builtin_prefetch(&further->UUID());
    }
    if (i + kPrefetchRows < count) {
      const CLV_PasswordData* ahead = entries.ObjectAtIndex(i + kPrefetchRows);
      __builtin_prefetch(ahead->Title().Bytes());
      __builtin_prefetch(ahead->Category().Bytes());
      __builtin_prefetch(ahead->UUID().Bytes());
    }
    const CLV_PasswordData* entry = entries.ObjectAtIndex(i);
    out.Raw(i == 0 ? "{" : ",{");
    out.Raw("\"title\":").JsonString(entry->Title().AsStringView());
    out.Raw(",\"category\":").JsonString(entry->Category().AsStringView());
    out.Raw(",\"uuid\":").JsonString(entry->UUID().AsStringView());
    out.Raw(",\"index\":").JsonNumber(indices[i]).Raw("}");
  }
  out.Raw("]}\n");
}

std::string WalletOperand(const CliArguments& arguments) {
  return arguments.positionals.at(0);
}

// The user name or password as copying would give it; a reference loop shows the stored text.
CLV_String Resolved(const CLV_PasswordData& entry, bool userName, const std::string& wallet) {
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

int CliTitleIndex(const CLV_Document& document, const CLV_PasswordData& entry) {
  int index = 0;
  for (const CLV_PasswordData* other : document.AllEntries()) {
    if (other->Title().IsEqualBytes(entry.Title())) ++index;
    if (other == &entry) return index;
  }
  return 0;
}

int CliInfo(const CliArguments& arguments) {
  CliWallet wallet(WalletOperand(arguments), CliWallet::Access::kRead, false);
  wallet.OpenEncrypted();
  CLV_Document& document = wallet.Document();
  document.Categories().RebuildCategoryList();
  const int32_t field = document.SortField();
  CliOutput out;
  if (arguments.Has("--json")) {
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
  if (field < 1 || field > 7) out.Raw(" (").JsonNumber(field).Raw(")");
  out.Raw(document.SortDescending() ? ", descending\n" : ", ascending\n");
  out.Raw("Categories:     ");
  bool first = true;
  for (const CLV_String* name : document.Categories().Names()) {
    if (!first) out.Raw(", ");
    first = false;
    out.Printable(name->AsStringView());
  }
  out.Raw(first ? "(none)\n" : "\n");
  return wallet.ExitCode();
}

int CliList(const CliArguments& arguments) {
  int32_t sortField = 0;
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
  if (sortField != 0 || arguments.Has("--desc")) {
    // Only this listing's order; the wallet is not written.
    document.SetSortSetting(sortField != 0 ? sortField : document.SortField(), arguments.Has("--desc"));
    wallet.SortAsStored();
  }
  if (const char* category = arguments.Value("--category"))
    document.ShowCategory(CLV_String(category), false);
  PrintEntries(document, document.ShownEntries(), arguments.Has("--json"));
  return wallet.ExitCode();
}

int CliSearch(const CliArguments& arguments) {
  const std::string text = arguments.positionals.at(1);
  if (text.empty()) throw CliError(kCliExitUsage, "search: the text to search for is empty");
  CliPasswords passwords(arguments.Has("--password-stdin"));
  CliWallet wallet(WalletOperand(arguments), CliWallet::Access::kRead, false);
  wallet.Open(passwords);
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
  const CLV_String password = reveal ? Resolved(entry, false, wallet.Name()) : CLV_String();
  CliOutput out;
  if (arguments.Has("--json")) {
    const auto field = [&out](const char* name, const CLV_String& value) {
      out.Raw(",\"").Raw(name).Raw("\":").JsonString(value.AsStringView());
    };
    const auto date = [&out](const char* name, uint32_t time) {
      out.Raw(",\"").Raw(name).Raw("\":");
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
    out.Raw(",\"index\":").JsonNumber(CliTitleIndex(wallet.Document(), entry)).Raw("}\n");
    return wallet.ExitCode();
  }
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
