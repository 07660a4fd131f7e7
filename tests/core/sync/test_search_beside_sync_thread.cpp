// The text search of the window's wallet learns which of its entries changed since its last
// search from the changes of every entry in the process, while the synchronization makes,
// changes and destroys the entries of its own documents on a thread of its own. Whether the
// other thread's changes leave this thread's known or push them out of those remembered, the
// search shows exactly what a plain scan shows; run under ThreadSanitizer, the two threads share
// nothing but the count of changes and the changes remembered.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "core/wallet/SearchResults.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntrySearchText.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Documents made, changed and dropped one after another, as a synchronization makes its copies.
void ChurnEntries(const std::atomic<bool>& stop, uint32_t entriesPerDocument,
                  std::chrono::microseconds pause) {
  for (uint32_t round = 0; !stop.load(); ++round) {
    CLV_Document document;
    for (uint32_t i = 0; i < entriesPerDocument; ++i) {
      auto entry = std::make_unique<CLV_PasswordData>();
      entry->SetField(kLVFieldTitle, CLV_String(std::string_view("synchronized zebra " + std::to_string(i))));
      document.AddEntry(std::move(entry));
    }
    for (CLV_PasswordData* entry : document.AllEntries()) entry->SetAccessed(round);
    std::this_thread::sleep_for(pause);
  }
}

TEST(SearchBesideASyncThread, ShowsWhatThePlainScanShowsWhileAnotherThreadChangesItsEntries) {
  // A few changes at a time (the changes of this thread stay known) and a flood of them (they are
  // pushed out between two searches: each search waits for more of them than are remembered).
  for (const bool flood : {false, true}) {
    const uint32_t entriesPerDocument = flood ? 400 : 5;
    const auto pause = std::chrono::microseconds(flood ? 0 : 500);
    std::atomic<bool> stop{false};
    std::thread other(ChurnEntries, std::cref(stop), entriesPerDocument, pause);
    CLV_Document wallet;
    for (int i = 0; i < 2000; ++i) {
      auto entry = std::make_unique<CLV_PasswordData>();
      entry->SetField(kLVFieldTitle, CLV_String(std::string_view("entry " + std::to_string(i))));
      wallet.AddEntry(std::move(entry));
    }
    std::mt19937 random(9);
    for (int step = 0; step < (flood ? 40 : 300); ++step) {
      CLV_PasswordData* changed = wallet.AllEntries()[static_cast<uint32_t>(random() % 2000)];
      changed->SetField(kLVFieldNotes, CLV_String(step % 3 == 0 ? "zebra" : "horse"));
      if (flood) {
        const uint64_t before = CLV_EntrySearchText::ChangeCount();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (CLV_EntrySearchText::ChangeCount() - before <= CLV_EntrySearchText::kRecentChanges &&
               std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      const CLV_String text(step % 2 == 0 ? "zebra" : "horse");
      wallet.SearchText(text, false);
      EXPECT_EQ(lvtest::EntriesShownNow(wallet), lvtest::EntriesMatchingPlainly(wallet, text))
          << "step " << step << (flood ? " in the flood" : "");
    }
    stop = true;
    other.join();
  }
}

}  // namespace
