#pragma once
// What assistive technology reads of the entry list. The list's rows are one flat list to Qt, so
// Qt's own accessible tree would call every row a leaf: this interface tells the tree the view
// draws. Entry rows can open and say whether they are open, their detail rows follow them, an
// entry row has an action that opens or closes it ("Expand", "Collapse", through the view so that
// the detail rows are made and discarded as for a click) and the rows keep Qt's selection toggle.
// The rows' texts are those Qt would read: the title or the detail's label, never its value.

class CLVTreeView;
class QItemSelection;
class QModelIndex;

// Has every entry list answer with the interface above; once per program, before the first
// list is read (the list's constructor calls it).
void LVInstallEntryListAccessibility();

// Tells assistive technology that an entry row opened or closed (nothing while none listens);
// the row's state says which.
void LVAnnounceEntryOpenedOrClosed(CLVTreeView& view, const QModelIndex& entryRow);

// Tells assistive technology that the caret moved to a row while the list has the focus, and
// that rows were selected or let go (the first of each), as Qt's own item views do.
void LVAnnounceEntryListFocus(CLVTreeView& view, const QModelIndex& current);
void LVAnnounceEntryListSelection(CLVTreeView& view, const QItemSelection& selected,
                                  const QItemSelection& deselected);
