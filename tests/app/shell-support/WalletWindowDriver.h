#pragma once
// Works a wallet window as its user does: finds the window and its list, selects rows by title and
// runs commands as their menu items would. A fixture takes these in by deriving from it.

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "ui/CLVTreeView.h"
#include "ui/CMainFrame.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"

struct WalletWindowDriver {
  // The wallet's list of entries.
  static ClockvalewinView* ViewOf(ClockvalewinDoc* document) {
    return qobject_cast<ClockvalewinView*>(document->Views().front());
  }
  // The wallet's window; none once its last window has closed.
  static CMainFrame* FrameOf(CLVDocument* document) {
    return document->Frames().empty() ? nullptr : qobject_cast<CMainFrame*>(document->Frames().front());
  }
  // Runs the command as its menu item would, after checking that the item is enabled.
  static void Command(ClockvalewinDoc* document, uint32_t id) {
    CMainFrame* frame = FrameOf(document);
    ASSERT_NE(frame, nullptr) << "no window for command " << id;
    ASSERT_TRUE(frame->UpdateCommand(id).enabled) << "command " << id << " is disabled";
    ASSERT_TRUE(frame->RouteCommand(id)) << "command " << id;
  }
  // Selects the rows of the entries with these titles (the first one gets the caret).
  static void Select(ClockvalewinDoc* document, const QStringList& titles) {
    ClockvalewinView* view = ViewOf(document);
    CLVTreeView* tree = view->Tree();
    tree->ClearSelection();
    const QStringList rows = view->RowTitles();
    bool first = true;
    for (const QString& title : titles) {
      const int row = static_cast<int>(rows.indexOf(title));
      ASSERT_GE(row, 0) << title.toStdString();
      tree->selectionModel()->setCurrentIndex(
          tree->EntryModel()->EntryIndex(row),
          first ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
      first = false;
    }
  }
};
