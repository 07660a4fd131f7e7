// Speed of what a user of the wallet window sees in the entry list (CLVTreeView), offscreen,
// for 10,000, 100,000 and 1,000,000 entries, side by side in one run:
//   1. a search keystroke: the search (CLV_Document::SearchText) and the list update that shows
//      its result (the rebuild the window makes: order check, model reset, first paint), for
//      a) a new text that matches 10% of the entries,
//      b) typing on: the text extends the last one (the search looks through the last result),
//      c) one letter that matches every entry (the largest list update),
//      each beside the plain scan (MatchesText over every entry, the way the search worked
//      before its texts were folded) with the same list update; target at 100,000: <= 25 ms;
//   2. the search alone and the list update alone, the category list that the window makes
//      again after a rebuild when an entry changed, and the folding of every entry's texts (once,
//      when the window opens the wallet);
//   3. a change of sort direction with every entry shown: the whole rebuild (target at 100,000:
//      <= 100 ms), split into the sort (CLV_Document::SortEntries) and the list update (the model
//      reset and the paint);
//   4. growth from 10,000 to 100,000 and from 100,000 to 1,000,000 entries (linear: about 10);
//   5. the other whole-list commands with their paint: Expand All, Collapse All, Select All with
//      the count of selected entries the status bar shows.
// Wall-clock time, best of several runs. Build in a Release build folder. Usage: bench_tree

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ui/CLVTreeView.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

using Clock = std::chrono::steady_clock;

double BestOf(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

std::unique_ptr<CLV_Document> MakeWallet(int count) {
  static const char* kWords[] = {"mail", "bank",   "shop",  "forum", "cloud", "news", "games", "travel",
                                 "work", "school", "music", "photo", "video", "chat", "code",  "home"};
  static const char* kCategories[] = {"Personal", "Finance", "Shopping", "Work",
                                      "",         "Travel",  "Games",    "Social"};
  std::mt19937 random(20240607);
  auto wallet = std::make_unique<CLV_Document>();
  wallet->SetPassword(CLV_String("bench master password"));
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
  wallet->SortEntries();
  wallet->ShowAll();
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
  double foldOnce = 0;
  double search = 0;
  double searchTypingOn = 0;
  double plainSearch = 0;
  double listUpdate = 0;
  double categoryList = 0;
  Keystroke newText;
  Keystroke typingOn;
  Keystroke everyEntry;
  double resort = 0;
  double sort = 0;
  double resortListUpdate = 0;
  double expandAll = 0;
  double collapseAll = 0;
  double selectAll = 0;
};

Figures Measure(int count) {
  const int runs = count >= 1000000 ? 2 : 5;
  std::unique_ptr<CLV_Document> wallet = MakeWallet(count);
  Figures figures;
  const CLV_String zebr("ZEBR");
  const CLV_String zebra("ZEBRA");
  const CLV_String other("q");   // a text that the measured ones do not extend
  const CLV_String letter("e");  // in every entry's web address

  // Folding every entry's texts, as the window does when it opens the wallet.
  figures.foldOnce = BestOf(
      1, [] {}, [&] { wallet->SearchText(zebra, false); });
  figures.search = BestOf(
      runs, [&] { wallet->SearchText(other, false); }, [&] { wallet->SearchText(zebra, false); });
  figures.searchTypingOn = BestOf(
      runs, [&] { wallet->SearchText(zebr, false); }, [&] { wallet->SearchText(zebra, false); });
  figures.plainSearch = BestOf(
      runs, [] {}, [&] { PlainSearch(*wallet, zebra); });

  CLVTreeView view;
  view.resize(800, 600);
  view.SetDocument(wallet.get());
  view.show();
  QApplication::processEvents();
  auto update = [&view] {
    view.RebuildList();
    view.viewport()->repaint();
  };
  update();
  figures.listUpdate = BestOf(
      runs, [&] { wallet->SearchText(zebra, false); }, update);
  figures.categoryList = BestOf(
      runs, [] {}, [&] { wallet->Categories().RebuildCategoryList(); });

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
  int selected = 0;
  figures.selectAll = BestOf(
      3, [&] { view.ClearSelection(); },
      [&] {
        view.SelectAll();
        selected = view.SelectedCount();
        view.viewport()->repaint();
      });
  if (selected != count) std::printf("   (Select All selected %d entries)\n", selected);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int counts[] = {10000, 100000, 1000000};
  std::vector<Figures> all;
  for (int count : counts) all.push_back(Measure(count));
  const Figures& small = all[0];
  const Figures& large = all[1];
  const Figures& huge = all[2];

  auto ms = [](double seconds) { return seconds * 1000.0; };
  auto row = [&](const char* label, auto value) {
    std::printf("%-62s %10.2f %10.2f %10.2f\n", label, value(small), value(large), value(huge));
  };
  auto ratio = [&](const char* label, auto value) {
    std::printf("%-62s %10.1f %10.1f %10.1f\n", label, value(small), value(large), value(huge));
  };
  std::printf("Entry list, offscreen, best of 5 (1,000,000: of 2), milliseconds\n");
  std::printf("%-62s %10s %10s %10s\n", "", "10,000", "100,000", "1,000,000");
  std::printf("1. a search keystroke: search + list update (target <= 25 at 100,000)\n");
  row("a) new text, 10% match", [&](const Figures& f) { return ms(f.newText.folded); });
  row("   plain scan + list update", [&](const Figures& f) { return ms(f.newText.plain); });
  ratio("   ratio plain / folded", [](const Figures& f) { return f.newText.plain / f.newText.folded; });
  row("b) typing on (the text extends the last one)",
      [&](const Figures& f) { return ms(f.typingOn.folded); });
  row("   plain scan + list update", [&](const Figures& f) { return ms(f.typingOn.plain); });
  ratio("   ratio plain / folded", [](const Figures& f) { return f.typingOn.plain / f.typingOn.folded; });
  row("c) one letter found in every entry", [&](const Figures& f) { return ms(f.everyEntry.folded); });
  row("   plain scan + list update", [&](const Figures& f) { return ms(f.everyEntry.plain); });
  ratio("   ratio plain / folded", [](const Figures& f) { return f.everyEntry.plain / f.everyEntry.folded; });
  std::printf("2. the parts\n");
  row("search, new text (SearchText)", [&](const Figures& f) { return ms(f.search); });
  row("search, typing on", [&](const Figures& f) { return ms(f.searchTypingOn); });
  row("search, plain scan", [&](const Figures& f) { return ms(f.plainSearch); });
  row("list update for a 10% result", [&](const Figures& f) { return ms(f.listUpdate); });
  row("category list, when the window has to make it again",
      [&](const Figures& f) { return ms(f.categoryList); });
  row("folding every entry's texts (once, on opening)", [&](const Figures& f) { return ms(f.foldOnce); });
  std::printf("3. a change of sort direction, every entry shown (target <= 100 at 100,000)\n");
  row("whole: sort + list update", [&](const Figures& f) { return ms(f.resort); });
  row("   the sort (SortEntries)", [&](const Figures& f) { return ms(f.sort); });
  row("   the list update: model reset + paint", [&](const Figures& f) { return ms(f.resortListUpdate); });
  std::printf("4. growth (linear: about 10)   %28s %10s\n", "100,000 / 10,000", "1,000,000 / 100,000");
  auto growth = [&](const char* label, double Figures::*field) {
    std::printf("%-62s %10.1f %10.1f\n", label, large.*field / small.*field, huge.*field / large.*field);
  };
  auto growthOf = [&](const char* label, const std::function<double(const Figures&)>& value) {
    std::printf("%-62s %10.1f %10.1f\n", label, value(large) / value(small), value(huge) / value(large));
  };
  growthOf("keystroke, new text", [](const Figures& f) { return f.newText.folded; });
  growthOf("keystroke, one letter in every entry", [](const Figures& f) { return f.everyEntry.folded; });
  growth("search, new text", &Figures::search);
  growth("list update for a 10% result", &Figures::listUpdate);
  growth("sort direction: whole", &Figures::resort);
  growth("sort direction: the list update", &Figures::resortListUpdate);
  std::printf("   rows shown: 10%% result %d / %d / %d, one letter %d / %d / %d\n", small.newText.rows,
              large.newText.rows, huge.newText.rows, small.everyEntry.rows, large.everyEntry.rows,
              huge.everyEntry.rows);
  std::printf("5. whole-list commands\n");
  row("Expand All", [&](const Figures& f) { return ms(f.expandAll); });
  row("Collapse All", [&](const Figures& f) { return ms(f.collapseAll); });
  row("Select All and count", [&](const Figures& f) { return ms(f.selectAll); });
  return 0;
}
