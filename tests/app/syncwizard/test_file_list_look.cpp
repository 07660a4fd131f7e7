// How the file list of the match-files page looks: every row's file name stays readable, the
// selected row's too (a style sheet for the grid lines once left it white on white).

#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "BundleTest.h"
#include "sync/CLV_SyncPreferences.h"
#include "ui/CSyncFileListCtrl.h"

namespace {

// The number of pixels of an area that differ clearly from its most common colour, its
// background: the strokes of the text written on it.
int TextPixels(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb background = 0;
  int most = 0;
  for (const auto& [colour, count] : counts) {
    if (count > most) {
      most = count;
      background = colour;
    }
  }
  const auto brightness = [](QRgb colour) { return (qRed(colour) + qGreen(colour) + qBlue(colour)) / 3; };
  int strokes = 0;
  for (const auto& [colour, count] : counts) {
    if (std::abs(brightness(colour) - brightness(background)) > 96) strokes += count;
  }
  return strokes;
}

TEST(SyncFileListLook, TheFileNameOfEveryRowStandsOutFromItsBackgroundSelectedOrNot) {
  std::vector<std::unique_ptr<CLV_SyncFilePair>> pairs;
  std::vector<const CLV_SyncFilePair*> rows;
  for (const char* name : {"family.lockvale4", "work.lockvale4"}) {
    auto pair = std::make_unique<CLV_SyncFilePair>();
    pair->name = CLV_String(name);
    pair->localPresent = true;
    rows.push_back(pair.get());
    pairs.push_back(std::move(pair));
  }
  CSyncFileListCtrl list;
  list.resize(480, 200);
  list.Fill(rows);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  list.setFocus();
  ASSERT_EQ(list.currentItem(), list.topLevelItem(0));
  ASSERT_TRUE(list.topLevelItem(0)->isSelected());
  ASSERT_FALSE(list.topLevelItem(1)->isSelected());

  const QImage image = list.viewport()->grab().toImage();
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row == 0 ? "selected row" : "other row");
    const QRect cell =
        list.visualItemRect(list.topLevelItem(row))
            .intersected(QRect(list.columnViewportPosition(CSyncFileListCtrl::kNameColumn), 0,
                               list.columnWidth(CSyncFileListCtrl::kNameColumn), image.height()))
            .adjusted(3, 3, -3, -3);
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_GT(TextPixels(image, cell), 20);
  }
}

}  // namespace

namespace {

// Every heading is shown whole ("Computer", not "Compute"), and the direction menu's two replace
// items say in words which copy they replace, not only by their icons.
class SyncFileListWords : public BundleTest {};

TEST_F(SyncFileListWords, HeadingsAreWholeAndEveryDirectionHasAWordingOfItsOwn) {
  CSyncFileListCtrl list;
  list.resize(480, 200);
  list.Fill({});
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const QFontMetrics metrics(list.header()->font());
  for (int column = 0; column < list.columnCount(); ++column) {
    const QString heading = list.headerItem()->text(column);
    if (column > 0) {
      EXPECT_FALSE(heading.isEmpty()) << column;
    }
    // The heading's text with the margins the header draws around it.
    EXPECT_GE(list.columnWidth(column), list.header()->sectionSizeHint(column)) << heading.toStdString();
    EXPECT_GE(list.columnWidth(column), metrics.horizontalAdvance(heading)) << heading.toStdString();
  }
  QStringList texts;
  for (QAction* item : list.DirectionMenu()->actions()) {
    if (!item->isSeparator()) texts.append(item->text());
  }
  ASSERT_EQ(texts.size(), 4);
  EXPECT_FALSE(texts.contains(QString()));
  EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size()) << texts.join(u'|').toStdString();
}

}  // namespace
