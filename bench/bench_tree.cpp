// Speed of what a user of the wallet window sees in the entry list (CLVTreeView), offscreen,
// for 10,000 and 100,000 entries (and 1,000,000 when asked), side by side in one run. The wallet
// is a file whose records are stored in a shuffled order (neither by title nor in the order they
// were made), opened from its bytes as the window opens it:
//   0. the window's open (read, ShowAll, the category list, the entry list rebuilt with its sort
//      and painted) beside the pure decryption of the same file (ratio target <= 3), and the
//      first search after it, which reads the folded texts the read copied;
//   1. a search keystroke: the search (CLV_Document::SearchText) and the list update that shows
//      its result (the rebuild the window makes: order check, model reset, first paint), for
//      a) a new text that matches 10% of the entries,
//      b) typing on: the text extends the last one (the search looks through the last result),
//      c) one letter that matches every entry (the largest list update),
//      each beside the plain scan (MatchesText over every entry, the way the search worked
//      before its texts were folded) with the same list update; target at 100,000: <= 25 ms;
//   2. the search alone (a new text; after an entry was edited, when the texts copied before
//      hold for the others; and visiting every entry, the way a search goes after changes it
//      cannot name entry by entry) and the list update alone, and the category list that the
//      window makes again after a rebuild when an entry changed;
//   3. a change of sort direction with every entry shown: the whole rebuild (target at 100,000:
//      <= 100 ms), split into the sort (CLV_Document::SortEntries) and the list update (the model
//      reset and the paint);
//   4. growth from 10,000 to 100,000 and from 100,000 to 1,000,000 entries (linear: about 10);
//   5. the other whole-list commands with their paint: Expand All, Collapse All, Select All with
//      the count of selected entries the status bar shows (target at 1,000,000: < 100 ms each);
//      Expand All and Collapse All beside the view's layout of their rows alone (what is left of
//      them once the model has made its rows: four rows per entry after Expand All; the view
//      places rows by their number, so this no longer grows with the rows).
// Processor time of this process, best of several runs. Build in a Release build folder.
// Usage: bench_tree [largest] [--search-sort]   (default 100000; 1000000 adds the million;
// --search-sort measures the open, the folded searches with their list updates and the change of
// sort direction only, and prints their rows and growth)

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchDecryption.h"
#include "ui/CLVTreeView.h"
#include "wallet/CLV_Categories.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryListStamp.h"
#include "wallet/CLV_EntrySearchText.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Only the rows of the searches and of the change of sort direction (--search-sort).
bool searchSortOnly = false;

double BestOf(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const double start = lvbench::ProcessCpuSeconds();
    work();
    best = std::min(best, lvbench::ProcessCpuSeconds() - start);
  }
  return best;
}

// The wallet file: entries made in one order, stored in a shuffled one.
CLV_MemoryBlock MakeWalletFile(int count) {
  static const char* kWords[] = {"mail", "bank",   "shop",  "forum", "cloud", "news", "games", "travel",
                                 "work", "school", "music", "photo", "video", "chat", "code",  "home"};
  static const char* kCategories[] = {"Personal", "Finance", "Shopping", "Work",
                                      "",         "Travel",  "Games",    "Social"};
  std::mt19937 random(20240607);
  auto wallet = std::make_unique<CLV_Document>();
  wallet->SetPassword(CLV_String(lvbench::kPassword));
  for (int i = 0; i < count; ++i) {
    auto entry = std::make_unique<CLV_PasswordData>(wallet.get());
    const std::string word = kWords[random() % 16];
    entry->SetField(kLVFieldTitle, CLV_String(word + " " + std::to_string(random() % 1000000)));
    entry->SetField(kLVFieldCategory, CLV_String(kCategories[random() % 8]));
    entry->SetField(kLVFieldUserName, CLV_String("user" + std::to_string(i) + "@example.org"));
    entry->SetField(kLVFieldPassword, CLV_String("pw-" + std::to_string(random())));
    entry->SetField(kLVFieldURL, CLV_String("https://" + word + ".example.org/"));
    // One entry in ten carries the searched text in its notes.
    if (i % 10 == 0) entry->SetField(kLVFieldNotes, CLV_String("keyword zebra"));
    wallet->AddEntry(std::move(entry));
  }
  std::vector<uint32_t> positions(static_cast<size_t>(count));
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<uint32_t>(i);
  std::shuffle(positions.begin(), positions.end(), random);
  wallet->AllEntries().PermuteByPositions(positions);
  CLV_MemoryBlock file;
  wallet->WriteToBlock(file);
  return file;
}

std::unique_ptr<CLV_Document> ReadWallet(const CLV_MemoryBlock& file) {
  auto wallet = std::make_unique<CLV_Document>();
  // As the window opens a wallet.
  wallet->SetCopiesSearchTextsOnRead();
  wallet->SetPassword(CLV_String(lvbench::kPassword));
  if (wallet->ReadFromBlock(file) != 0) {
    std::fprintf(stderr, "open failed\n");
    std::exit(1);
  }
  return wallet;
}

// The search as it was before the entries' texts were folded: every entry, field by field.
void PlainSearch(CLV_Document& wallet, const CLV_String& text) {
  std::vector<CLV_PasswordData*> found;
  for (CLV_PasswordData* entry : wallet.AllEntries()) {
    if (CLV_Document::MatchesText(*entry, text)) found.push_back(entry);
  }
  wallet.ShownEntries().RemoveAllObjects();
  for (CLV_PasswordData* entry : found) wallet.ShownEntries().AddObject(entry);
}

struct Keystroke {
  double folded = 0;  // search over the folded texts + list update
  double plain = 0;   // plain scan + the same list update
  int rows = 0;
};

struct Figures {
  double decrypt = 0;
  double open = 0;
  double firstSearch = 0;
  double search = 0;
  double searchTypingOn = 0;
  double searchVisitingEntries = 0;
  double searchAfterEdit = 0;
  double plainSearch = 0;
  double listUpdate = 0;
  double categoryList = 0;
  double categoryCheckAfterDate = 0;
  Keystroke newText;
  Keystroke typingOn;
  Keystroke everyEntry;
  double resort = 0;
  double sort = 0;
  double resortListUpdate = 0;
  double expandAll = 0;
  double collapseAll = 0;
  double expandAllLayout = 0;
  double collapseAllLayout = 0;
  double selectAll = 0;
};

Figures Measure(int count) {
  const int runs = count >= 1000000 ? 2 : 5;
  const CLV_MemoryBlock file = MakeWalletFile(count);
  Figures figures;
  figures.decrypt = lvbench::OpenSslDecryptTime(lvbench::EncryptedParts(file), runs, true);
  std::unique_ptr<CLV_Document> wallet;
  CLVTreeView view;
  view.resize(800, 600);
  view.show();
  QApplication::processEvents();
  // What the window does with a wallet it opens.
  figures.open = BestOf(
      runs,
      [&] {
        view.SetDocument(nullptr);
        wallet.reset();
      },
      [&] {
        wallet = ReadWallet(file);
        wallet->ShowAll();
        wallet->Categories().RebuildCategoryList();
        view.SetDocument(wallet.get());
        view.RebuildList();
        view.viewport()->repaint();
      });
  const CLV_String zebr("ZEBR");
  const CLV_String zebra("ZEBRA");
  const CLV_String other("q");   // a text that the measured ones do not extend
  const CLV_String letter("e");  // in every entry's web address

  // The first search after the open reads the folded texts the open's read copied.
  figures.firstSearch = BestOf(
      1, [] {}, [&] { wallet->SearchText(zebra, false); });
  figures.search = BestOf(
      runs, [&] { wallet->SearchText(other, false); }, [&] { wallet->SearchText(zebra, false); });
  figures.searchTypingOn = BestOf(
      runs, [&] { wallet->SearchText(zebr, false); }, [&] { wallet->SearchText(zebra, false); });
  // After an entry was edited (and a password copied, which sets an entry's access date): the
  // texts copied before hold for every other entry.
  uint32_t edits = 0;
  figures.searchAfterEdit = BestOf(
      runs,
      [&] {
        wallet->SearchText(other, false);
        CLV_PasswordData* edited = wallet->AllEntries()[(++edits * 7919u) % wallet->AllEntries().Count()];
        edited->SetField(kLVFieldNotes, CLV_String(edits % 2 == 0 ? "zebra notes" : "notes"));
        wallet->AllEntries()[edits % wallet->AllEntries().Count()]->SetAccessed(edits);
      },
      [&] { wallet->SearchText(zebra, false); });
  // The former way beside it: every entry visited for its folded texts, as a search does after
  // a change it cannot name entry by entry (more than a few thousand changes, or entries made or
  // destroyed).
  figures.searchVisitingEntries = BestOf(
      runs,
      [&] {
        wallet->SearchText(other, false);
        CLV_EntrySearchText::CountChange();
      },
      [&] { wallet->SearchText(zebra, false); });
  if (!searchSortOnly)
    figures.plainSearch = BestOf(
        runs, [] {}, [&] { PlainSearch(*wallet, zebra); });

  auto update = [&view] {
    view.RebuildList();
    view.viewport()->repaint();
  };
  update();
  figures.listUpdate = BestOf(
      runs, [&] { wallet->SearchText(zebra, false); }, update);
  if (!searchSortOnly) {
    figures.categoryList = BestOf(
        runs, [] {}, [&] { wallet->Categories().RebuildCategoryList(); });
    // The window's check before it makes the list again, after a password was copied (which sets
    // the entry's access date): the names cannot have changed.
    CLV_EntryListStamp categoriesStamp;
    uint32_t copies = 0;
    figures.categoryCheckAfterDate = BestOf(
        runs,
        [&] {
          categoriesStamp.Take(wallet->AllEntries());
          ++copies;
          wallet->AllEntries()[(copies * 7919u) % wallet->AllEntries().Count()]->SetAccessed(copies);
        },
        [&] {
          if (!categoriesStamp.Matches(wallet->AllEntries()) &&
              !categoriesStamp.CatchUpWithTextsUnchanged(wallet->AllEntries()))
            wallet->Categories().RebuildCategoryList();
        });
  }

  auto keystroke = [&](const CLV_String& before, const CLV_String& text) {
    Keystroke result;
    auto prepare = [&] {
      wallet->SearchText(before, false);
      update();
    };
    result.folded = BestOf(runs, prepare, [&] {
      wallet->SearchText(text, false);
      update();
    });
    result.rows = view.EntryModel()->EntryCount();
    if (searchSortOnly) return result;
    result.plain = BestOf(runs, prepare, [&] {
      PlainSearch(*wallet, text);
      update();
    });
    if (view.EntryModel()->EntryCount() != result.rows)
      std::printf("   (the plain scan found another list)\n");
    return result;
  };
  figures.newText = keystroke(other, zebra);
  figures.typingOn = keystroke(zebr, zebra);
  figures.everyEntry = keystroke(other, letter);

  // Every entry shown, as after Show All, then the sort direction changes.
  wallet->ShowAll();
  update();
  figures.resort = BestOf(
      runs, [&] { wallet->SetSortSetting(kLVSortTitle, !wallet->SortDescending()); }, update);
  figures.sort = BestOf(
      runs, [&] { wallet->SetSortSetting(kLVSortTitle, !wallet->SortDescending()); },
      [&] { wallet->SortEntries(); });
  // What the rebuild does besides sorting: the order check that fails at once, the model reset
  // and the first paint of the rows.
  figures.resortListUpdate = BestOf(
      runs,
      [&] {
        wallet->SetSortSetting(kLVSortTitle, !wallet->SortDescending());
        wallet->SortEntries();
      },
      [&] {
        view.EntryModel()->Rebuild();
        view.viewport()->repaint();
      });
  if (searchSortOnly) {
    view.SetDocument(nullptr);
    return figures;
  }

  figures.expandAll = BestOf(
      3, [&] { view.CollapseAll(); },
      [&] {
        view.ExpandAll();
        view.viewport()->repaint();
      });
  figures.collapseAll = BestOf(
      3, [&] { view.ExpandAll(); },
      [&] {
        view.CollapseAll();
        view.viewport()->repaint();
      });
  // The view's layout of the rows alone, as the command leaves them.
  figures.expandAllLayout = BestOf(
      3,
      [&] {
        view.CollapseAll();
        view.ExpandAll();
        view.viewport()->repaint();
      },
      [&] { view.doItemsLayout(); });
  figures.collapseAllLayout = BestOf(
      3,
      [&] {
        view.ExpandAll();
        view.CollapseAll();
        view.viewport()->repaint();
      },
      [&] { view.doItemsLayout(); });
  view.CollapseAll();
  int selected = 0;
  figures.selectAll = BestOf(
      3, [&] { view.ClearSelection(); },
      [&] {
        view.SelectAll();
        selected = view.SelectedCount();
        view.viewport()->repaint();
      });
  if (selected != count) std::printf("   (Select All selected %d entries)\n", selected);
  view.SetDocument(nullptr);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int largest = 100000;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--search-sort") {
      searchSortOnly = true;
    } else {
      largest = std::atoi(argv[i]);
    }
  }
  std::vector<int> counts;
  for (int n = 10000; n <= largest; n *= 10) counts.push_back(n);
  std::vector<Figures> all;
  for (int count : counts) all.push_back(Measure(count));

  auto ms = [](double seconds) { return seconds * 1000.0; };
  auto header = [&] {
    std::printf("%-62s", "");
    for (int count : counts) std::printf(" %10d", count);
    std::printf("\n");
  };
  auto line = [&](const char* label, const char* format, const std::function<double(const Figures&)>& value) {
    std::printf("%-62s", label);
    for (const Figures& f : all) std::printf(format, value(f));
    std::printf("\n");
  };
  auto row = [&](const char* label, const std::function<double(const Figures&)>& value) {
    line(label, " %10.2f", [&](const Figures& f) { return ms(value(f)); });
  };
  auto ratio = [&](const char* label, const std::function<double(const Figures&)>& value) {
    line(label, " %10.1f", value);
  };
  auto growth = [&](const char* label, const std::function<double(const Figures&)>& value) {
    std::printf("%-62s", label);
    for (size_t i = 1; i < all.size(); ++i) std::printf(" %10.1f", value(all[i]) / value(all[i - 1]));
    std::printf("\n");
  };
  if (searchSortOnly) {
    std::printf(
        "Entry list, searches and sort direction only, processor time, best of 5 (1,000,000: of 2), "
        "milliseconds\n");
    header();
    row("first search after the open (reads the texts the read copied)",
        [](const Figures& f) { return f.firstSearch; });
    row("keystroke a) new text, 10% match", [](const Figures& f) { return f.newText.folded; });
    row("keystroke b) typing on", [](const Figures& f) { return f.typingOn.folded; });
    row("keystroke c) one letter found in every entry", [](const Figures& f) { return f.everyEntry.folded; });
    row("search, new text (SearchText)", [](const Figures& f) { return f.search; });
    row("search, new text, after an entry was edited", [](const Figures& f) { return f.searchAfterEdit; });
    row("search, new text, visiting every entry", [](const Figures& f) { return f.searchVisitingEntries; });
    row("search, typing on", [](const Figures& f) { return f.searchTypingOn; });
    row("list update for a 10% result", [](const Figures& f) { return f.listUpdate; });
    row("sort direction: whole", [](const Figures& f) { return f.resort; });
    row("sort direction: the sort (SortEntries)", [](const Figures& f) { return f.sort; });
    row("sort direction: the list update", [](const Figures& f) { return f.resortListUpdate; });
    if (all.size() < 2) return 0;
    std::printf("growth from each size to the next (linear: about 10)\n");
    growth("first search after the open", [](const Figures& f) { return f.firstSearch; });
    growth("keystroke, new text", [](const Figures& f) { return f.newText.folded; });
    growth("keystroke, typing on", [](const Figures& f) { return f.typingOn.folded; });
    growth("keystroke, one letter in every entry", [](const Figures& f) { return f.everyEntry.folded; });
    growth("search, new text", [](const Figures& f) { return f.search; });
    growth("search, new text, after an entry was edited", [](const Figures& f) { return f.searchAfterEdit; });
    growth("search, new text, visiting every entry",
           [](const Figures& f) { return f.searchVisitingEntries; });
    growth("search, typing on", [](const Figures& f) { return f.searchTypingOn; });
    growth("list update for a 10% result", [](const Figures& f) { return f.listUpdate; });
    growth("sort direction: whole", [](const Figures& f) { return f.resort; });
    growth("sort direction: the sort", [](const Figures& f) { return f.sort; });
    growth("sort direction: the list update", [](const Figures& f) { return f.resortListUpdate; });
    return 0;
  }
  std::printf(
      "Entry list, offscreen, shuffled stored order, processor time, best of 5 (1,000,000: of 2), "
      "milliseconds\n");
  header();
  std::printf("0. opening the wallet in the window\n");
  row("pure decryption of the file (OpenSSL's Blowfish)", [](const Figures& f) { return f.decrypt; });
  row("the window's open: read, ShowAll, categories, list, paint", [](const Figures& f) { return f.open; });
  line("   ratio to the decryption (target <= 3)", " %10.2f",
       [](const Figures& f) { return f.open / f.decrypt; });
  row("first search after the open (reads the texts the read copied)",
      [](const Figures& f) { return f.firstSearch; });
  line("   first search / decryption", " %10.2f", [](const Figures& f) { return f.firstSearch / f.decrypt; });
  std::printf("1. a search keystroke: search + list update (target <= 25 at 100,000)\n");
  row("a) new text, 10% match", [](const Figures& f) { return f.newText.folded; });
  row("   plain scan + list update", [](const Figures& f) { return f.newText.plain; });
  ratio("   ratio plain / folded", [](const Figures& f) { return f.newText.plain / f.newText.folded; });
  row("b) typing on (the text extends the last one)", [](const Figures& f) { return f.typingOn.folded; });
  row("   plain scan + list update", [](const Figures& f) { return f.typingOn.plain; });
  ratio("   ratio plain / folded", [](const Figures& f) { return f.typingOn.plain / f.typingOn.folded; });
  row("c) one letter found in every entry", [](const Figures& f) { return f.everyEntry.folded; });
  row("   plain scan + list update", [](const Figures& f) { return f.everyEntry.plain; });
  ratio("   ratio plain / folded", [](const Figures& f) { return f.everyEntry.plain / f.everyEntry.folded; });
  std::printf("2. the parts\n");
  row("search, new text (SearchText)", [](const Figures& f) { return f.search; });
  row("   after an entry was edited", [](const Figures& f) { return f.searchAfterEdit; });
  row("   visiting every entry (changes not named; before: any change)",
      [](const Figures& f) { return f.searchVisitingEntries; });
  ratio("   ratio former / now", [](const Figures& f) { return f.searchVisitingEntries / f.search; });
  row("search, typing on", [](const Figures& f) { return f.searchTypingOn; });
  row("search, plain scan", [](const Figures& f) { return f.plainSearch; });
  row("list update for a 10% result", [](const Figures& f) { return f.listUpdate; });
  row("category list, when the window has to make it again", [](const Figures& f) { return f.categoryList; });
  row("   the window's check after an access date was set",
      [](const Figures& f) { return f.categoryCheckAfterDate; });
  std::printf("3. a change of sort direction, every entry shown (target <= 100 at 100,000)\n");
  row("whole: sort + list update", [](const Figures& f) { return f.resort; });
  row("   the sort (SortEntries)", [](const Figures& f) { return f.sort; });
  row("   the list update: model reset + paint", [](const Figures& f) { return f.resortListUpdate; });
  std::printf("4. whole-list commands (target < 100 at 1,000,000)\n");
  row("Expand All", [](const Figures& f) { return f.expandAll; });
  row("   the view's layout of its rows alone (doItemsLayout)",
      [](const Figures& f) { return f.expandAllLayout; });
  ratio("   share of the layout, %", [](const Figures& f) { return 100 * f.expandAllLayout / f.expandAll; });
  row("Collapse All", [](const Figures& f) { return f.collapseAll; });
  row("   the view's layout of its rows alone (doItemsLayout)",
      [](const Figures& f) { return f.collapseAllLayout; });
  ratio("   share of the layout, %",
        [](const Figures& f) { return 100 * f.collapseAllLayout / f.collapseAll; });
  row("Select All and count", [](const Figures& f) { return f.selectAll; });
  std::printf("   rows shown: 10%% result");
  for (const Figures& f : all) std::printf(" %d", f.newText.rows);
  std::printf(", one letter");
  for (const Figures& f : all) std::printf(" %d", f.everyEntry.rows);
  std::printf("\n");
  if (all.size() < 2) return 0;
  std::printf("5. growth from each size to the next (linear: about 10; target <= 11)\n");
  growth("pure decryption", [](const Figures& f) { return f.decrypt; });
  growth("the window's open", [](const Figures& f) { return f.open; });
  growth("first search after the open", [](const Figures& f) { return f.firstSearch; });
  growth("keystroke, new text", [](const Figures& f) { return f.newText.folded; });
  growth("keystroke, one letter in every entry", [](const Figures& f) { return f.everyEntry.folded; });
  growth("search, new text", [](const Figures& f) { return f.search; });
  growth("search, new text, after an entry was edited", [](const Figures& f) { return f.searchAfterEdit; });
  growth("search, new text, visiting every entry", [](const Figures& f) { return f.searchVisitingEntries; });
  growth("search, typing on", [](const Figures& f) { return f.searchTypingOn; });
  growth("list update for a 10% result", [](const Figures& f) { return f.listUpdate; });
  growth("category list", [](const Figures& f) { return f.categoryList; });
  growth("sort direction: whole", [](const Figures& f) { return f.resort; });
  growth("sort direction: the sort", [](const Figures& f) { return f.sort; });
  growth("sort direction: the list update", [](const Figures& f) { return f.resortListUpdate; });
  growth("Expand All", [](const Figures& f) { return f.expandAll; });
  growth("Collapse All", [](const Figures& f) { return f.collapseAll; });
  growth("Select All and count", [](const Figures& f) { return f.selectAll; });
  return 0;
}
