// A stamp of a list of entries catches up with the list when it holds the same entries, each once,
// and every change since is known with its entry: it names the changed entries' places and, when
// the entries moved, where each went. Anything else leaves it unable to. It catches up without
// naming anything when the entries kept their places and no text changed.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WalletTestSupport.h"
#include "wallet/CLV_EntryListStamp.h"
#include "wallet/CLV_EntrySearchText.h"
#include "wallet/CLV_PasswordData.h"

namespace {

struct StampCase {
  const char* name;
  // Changes entries (0 ... 5, in the list in that order) and the list.
  std::function<void(std::vector<CLV_Ref<CLV_PasswordData>>& entries, CLV_Array<CLV_PasswordData>& list)>
      change;
  bool caughtUp;
  // The entries changed, by their place in the list afterwards.
  std::vector<uint32_t> changed;
  // Where each stamped entry is afterwards; empty when none moved.
  std::vector<uint32_t> newPositions;
  // Whether the entries stayed in their places and no text changed (nor an entry made or
  // destroyed).
  bool textsUnchanged = false;
};

void Reverse(CLV_Array<CLV_PasswordData>& list) {
  list.ReverseRange(0, list.Count());
}

const StampCase kCases[] = {
    {"nothing", [](auto&, auto&) {}, true, {}, {}, true},
    {"dates and an identity",
     [](auto& entries, auto&) {
       entries[2]->SetAccessed(5);
       entries[3]->SetModified(6);
       entries[1]->SetUUID(CLV_String("7E57"));
     },
     true,
     {1, 2, 3},
     {},
     true},
    {"one text",
     [](auto& entries, auto&) { entries[2]->SetField(kLVFieldNotes, CLV_String("new")); },
     true,
     {2},
     {}},
    {"a date and a text, twice each",
     [](auto& entries, auto&) {
       entries[4]->SetAccessed(7);
       entries[0]->SetField(kLVFieldTitle, CLV_String("a"));
       entries[4]->SetAccessed(8);
       entries[0]->SetField(kLVFieldTitle, CLV_String("b"));
     },
     true,
     {0, 4},
     {}},
    {"sorted the other way", [](auto&, auto& list) { Reverse(list); }, true, {}, {5, 4, 3, 2, 1, 0}},
    {"sorted the other way, one changed",
     [](auto& entries, auto& list) {
       entries[1]->SetField(kLVFieldPassword, CLV_String("x"));
       Reverse(list);
     },
     true,
     {4},
     {5, 4, 3, 2, 1, 0}},
    {"an entry there twice",
     [](auto& entries, auto& list) { list.ReplaceObjectAtIndex(3, entries[1].Get()); },
     false,
     {},
     {}},
    {"an entry the stamp did not see",
     [](auto& entries, auto& list) {
       entries.push_back(LVMakeRef<CLV_PasswordData>());
       list.ReplaceObjectAtIndex(3, entries.back().Get());
     },
     false,
     {},
     {}},
    {"one entry fewer", [](auto&, auto& list) { list.RemoveObjectAtIndex(0); }, false, {}, {}},
    {"a change of entries not named",
     [](auto&, auto&) { CLV_EntrySearchText::CountChange(); },
     false,
     {},
     {}},
    {"more changes than are remembered",
     [](auto& entries, auto&) {
       for (uint64_t i = 0; i <= CLV_EntrySearchText::kRecentChanges; ++i)
         entries[0]->SetAccessed(static_cast<uint32_t>(i));
     },
     false,
     {},
     {}},
};

TEST(EntryListStamp, CatchesUpWithTheSameEntriesWhoseChangesItKnows) {
  for (const StampCase& stampCase : kCases) {
    std::vector<CLV_Ref<CLV_PasswordData>> entries;
    CLV_Array<CLV_PasswordData> list;
    for (int i = 0; i < 6; ++i) {
      entries.push_back(LVMakeRef<CLV_PasswordData>());
      entries.back()->SetField(kLVFieldTitle, CLV_String(std::string_view("entry " + std::to_string(i))));
      list.AddObject(entries.back().Get());
    }
    CLV_EntryListStamp stamp;
    stamp.Take(list);
    CLV_EntryListStamp textsStamp;
    textsStamp.Take(list);
    stampCase.change(entries, list);
    EXPECT_EQ(textsStamp.CatchUpWithTextsUnchanged(list), stampCase.textsUnchanged) << stampCase.name;
    EXPECT_EQ(textsStamp.Matches(list), stampCase.textsUnchanged) << stampCase.name;
    std::vector<uint32_t> changed{99};
    std::vector<uint32_t> newPositions{99};
    EXPECT_EQ(stamp.CatchUp(list, changed, newPositions), stampCase.caughtUp) << stampCase.name;
    EXPECT_EQ(changed, stampCase.changed) << stampCase.name;
    EXPECT_EQ(newPositions, stampCase.newPositions) << stampCase.name;
    // Caught up, the stamp stands for the list as it is now.
    EXPECT_EQ(stamp.Matches(list), stampCase.caughtUp) << stampCase.name;
    list.RemoveAllObjects();
  }
}

}  // namespace
