#pragma once
// Choosing an existing wallet file for a path field: the dialog starts in the folder of the path
// the field holds, with that file selected.

#include <QString>

class QWidget;

// The chosen path, or an empty text when the user cancelled.
QString LVChooseExistingWallet(QWidget* parent, const QString& caption, const QString& current);
