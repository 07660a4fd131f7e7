// Grouping of the sync log: one group per run, closed by an error.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "QuietSyncUI.h"
#include "sync/CLV_SyncClientUIDelegate.h"

namespace {

// Formats "<type>:<text>", and nothing for the types it is told to leave out.
class RecordingDelegate : public QuietSyncUI {
 public:
  CLV_String FormatLogLine(int32_t type, const CLV_String& text) override {
    if (silent.count(type)) return CLV_String();
    return CLV_String(std::to_string(type) + ":" + text.ToStdString());
  }
  std::set<int32_t> silent;

  std::string Texts(uint32_t group) const {
    std::string joined;
    for (CLV_LogLine* line : log[group]->lines) joined += line->text.ToStdString() + "|";
    return joined;
  }
};

TEST(SyncLog, RunsAreGroupedAndAnErrorClosesTheGroup) {
  RecordingDelegate d;
  d.AddLogLine(kLVLogRunStartSource, CLV_String("Office"));
  d.AddLogLine(kLVLogFilesPairCount, CLV_String("2"));
  d.AddLogLine(kLVLogPairStart, CLV_String("A.lockvale4"));
  d.AddLogLine(kLVLogPairMerged, CLV_String("0"));
  d.AddLogLine(kLVLogError, CLV_String("Server not found"));
  ASSERT_EQ(d.log.Count(), 1u);
  EXPECT_EQ(d.Texts(0), "0:Office|2:2|5:A.lockvale4|9:0|7:Server not found|");
  EXPECT_FALSE(d.log[0]->open);

  struct Flags {
    bool notError, isDetail;
  };
  const Flags expected[] = {{true, false}, {true, false}, {true, false}, {true, true}, {false, false}};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(d.log[0]->lines[i]->notError, expected[i].notError) << i;
    EXPECT_EQ(d.log[0]->lines[i]->isDetail, expected[i].isDetail) << i;
  }

  // A detail after the error still goes to the closed group: only types 0 and 1 start a run.
  d.AddLogLine(kLVLogPairMerged, CLV_String("1"));
  ASSERT_EQ(d.log.Count(), 1u);
  EXPECT_EQ(d.log[0]->lines.Count(), 6u);

  d.AddLogLine(kLVLogRunStartNew, CLV_String());
  d.AddLogLine(kLVLogResetComplete, CLV_String());
  ASSERT_EQ(d.log.Count(), 2u);
  EXPECT_TRUE(d.log[1]->open);
  EXPECT_EQ(d.Texts(1), "1:|21:|");
  EXPECT_TRUE(d.log[1]->lines[1]->isDetail);
}

TEST(SyncLog, FirstLineOfAnyTypeOpensTheFirstGroup) {
  RecordingDelegate d;
  d.AddLogLine(kLVLogPairStart, CLV_String("A"));
  ASSERT_EQ(d.log.Count(), 1u);
  EXPECT_TRUE(d.log[0]->open);
  // A run start after lines opens a new group; consecutive starts each get one.
  d.AddLogLine(kLVLogRunStartSource, CLV_String("S"));
  d.AddLogLine(kLVLogRunStartSource, CLV_String("S"));
  EXPECT_EQ(d.log.Count(), 3u);
}

TEST(SyncLog, EmptyFormattedTextLogsNothing) {
  RecordingDelegate d;
  d.silent = {kLVLogError, kLVLogPairMerged};
  d.AddLogLine(kLVLogRunStartSource, CLV_String("S"));
  d.AddLogLine(kLVLogPairMerged, CLV_String("0"));
  d.AddLogLine(kLVLogError, CLV_String("Title"));
  ASSERT_EQ(d.log.Count(), 1u);
  EXPECT_EQ(d.Texts(0), "0:S|");
  // An error that is not logged does not close the run either.
  EXPECT_TRUE(d.log[0]->open);
}

}  // namespace
