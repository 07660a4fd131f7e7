// Speed of the wallet window's entry list (CLVTreeView) when the list is rebuilt, as after every
// search keystroke (250 ms after the last one), offscreen. For 10,000 and 100,000 displayed
// entries, side by side in one run:
//   1. the search itself (CLV_Document::SearchText, a text that matches 10% of the entries), for
//      scale;
//   2. the list rebuild: the model reset over the shown entries and the first paint of the window
//      (which lays out the rows), without sorting;
//   3. the whole rebuild the window makes after a search: the entries' order checked (they are
//      in order, so not sorted again), then 2 (target for 100,000 entries: well under 250 ms, no
//      visible stall);
//   3b. the whole rebuild after the sort direction changed, where the entries are sorted
//      (CLV_Document::SortEntries), for scale: a menu command, not a keystroke;
//   4. the same rows as one item object per row (QStandardItemModel, the classic way): reset,
//      fill and paint; ratio 4 / 2 (the list must be far cheaper);
//   5. growth: ratio of 2 for 100,000 / 10,000 entries (target <= 15: linear);
//   6. the other whole-list commands, each with its paint: Expand All, Collapse All, Select All
//      with the count of selected entries the status bar shows.
// Wall-clock time, best of several runs. Build in a Release build folder. Usage: bench_tree

#include <QApplication>
#include <QStandardItemModel>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>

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

struct Figures {
  double search = 0;
  double listRebuild = 0;
  double fullRebuild = 0;
  double sortingRebuild = 0;
  double itemModel = 0;
  double expandAll = 0;
  double collapseAll = 0;
  double selectAll = 0;
};

Figures Measure(int count) {
  constexpr int kRuns = 5;
  std::unique_ptr<CLV_Document> wallet = MakeWallet(count);
  Figures figures;
  const CLV_String searched("ZEBRA");
  figures.search = BestOf(
      kRuns, [] {}, [&] { wallet->SearchText(searched, false); });
  wallet->ShowAll();

  CLVTreeView view;
  view.resize(800, 600);
  view.SetDocument(wallet.get());
  view.show();
  QApplication::processEvents();
  auto paint = [&view] { view.viewport()->repaint(); };
  figures.listRebuild = BestOf(
      kRuns, [] {},
      [&] {
        view.EntryModel()->Rebuild();
        paint();
      });
  figures.fullRebuild = BestOf(
      kRuns, [] {},
      [&] {
        view.RebuildList();
        paint();
      });
  figures.sortingRebuild = BestOf(
      3, [&] { wallet->SetSortSetting(kLVSortTitle, !wallet->SortDescending()); },
      [&] {
        view.RebuildList();
        paint();
      });
  figures.expandAll = BestOf(
      3, [&] { view.CollapseAll(); },
      [&] {
        view.ExpandAll();
        paint();
      });
  figures.collapseAll = BestOf(
      3, [&] { view.ExpandAll(); },
      [&] {
        view.CollapseAll();
        paint();
      });
  int selected = 0;
  figures.selectAll = BestOf(
      3, [&] { view.ClearSelection(); },
      [&] {
        view.SelectAll();
        selected = view.SelectedCount();
        paint();
      });
  if (selected != count) std::printf("   (Select All selected %d entries)\n", selected);
  if (view.EntryModel()->EntryCount() != count)
    std::printf("   (the list shows %d rows)\n", view.EntryModel()->EntryCount());

  QStandardItemModel items;
  QTreeView plain;
  plain.setUniformRowHeights(true);
  plain.setModel(&items);
  plain.resize(800, 600);
  plain.show();
  QApplication::processEvents();
  const auto& shown = wallet->ShownEntries();
  figures.itemModel = BestOf(
      kRuns, [] {},
      [&] {
        items.clear();
        QStandardItem* root = items.invisibleRootItem();
        QList<QStandardItem*> rows;
        rows.reserve(static_cast<qsizetype>(shown.Count()));
        for (uint32_t i = 0; i < shown.Count(); ++i) {
          const CLV_String& title = shown.ObjectAtIndex(i)->Title();
          rows.append(new QStandardItem(
              QString::fromUtf8(title.AsStringView().data(), static_cast<qsizetype>(title.Length()))));
        }
        root->appendRows(rows);
        plain.viewport()->repaint();
      });
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const Figures small = Measure(10000);
  const Figures large = Measure(100000);
  auto ms = [](double seconds) { return seconds * 1000.0; };
  std::printf("Entry list rebuild, offscreen, best of 5 (milliseconds)\n");
  std::printf("%-58s %10s %10s\n", "", "10,000", "100,000");
  std::printf("%-58s %10.2f %10.2f\n", "1. search (SearchText, 10% match)", ms(small.search),
              ms(large.search));
  std::printf("%-58s %10.2f %10.2f\n", "2. list rebuild: model reset + first paint", ms(small.listRebuild),
              ms(large.listRebuild));
  std::printf("%-58s %10.2f %10.2f\n", "3. whole rebuild after a search (target < 250 at 100,000)",
              ms(small.fullRebuild), ms(large.fullRebuild));
  std::printf("%-58s %10.2f %10.2f\n", "3b. whole rebuild after a change of sort direction",
              ms(small.sortingRebuild), ms(large.sortingRebuild));
  std::printf("%-58s %10.2f %10.2f\n", "4. one item object per row (QStandardItemModel) + paint",
              ms(small.itemModel), ms(large.itemModel));
  std::printf("%-58s %10.1f %10.1f\n", "   ratio 4 / 2", small.itemModel / small.listRebuild,
              large.itemModel / large.listRebuild);
  std::printf("5. growth of 2, 100,000 / 10,000 entries: %.1f (target <= 15)\n",
              large.listRebuild / small.listRebuild);
  std::printf("%-58s %10.2f %10.2f\n", "6. Expand All", ms(small.expandAll), ms(large.expandAll));
  std::printf("%-58s %10.2f %10.2f\n", "   Collapse All", ms(small.collapseAll), ms(large.collapseAll));
  std::printf("%-58s %10.2f %10.2f\n", "   Select All and count", ms(small.selectAll), ms(large.selectAll));
  return 0;
}
