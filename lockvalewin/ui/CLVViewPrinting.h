#pragma once
// The print job of a wallet window's list: the master password asked once more, the choice of
// entries, the pages drawn onto a printer or into a private PDF file. The list (ClockvalewinView)
// holds one and hands it its commands.

#include <QString>
#include <vector>

#include "ui/CLVPrintLayout.h"

class ClockvalewinView;
class QPrinter;

class CLVViewPrinting {
 public:
  explicit CLVViewPrinting(ClockvalewinView& view) : view_(view) {}
  CLVViewPrinting(const CLVViewPrinting&) = delete;
  CLVViewPrinting& operator=(const CLVViewPrinting&) = delete;

  // Print (with the printer dialog) and Print Direct: the job is prepared, then printed to the
  // application's print target (a printer, a ".pdf" file, or the default printer when empty).
  void OnFilePrint(bool withDialog);
  // The master password once more, then which entries to print; false when either was refused.
  bool PrepareJob();
  // The pages of the prepared job; false when the printer could not be opened (the user is told).
  bool PrintTo(QPrinter& printer);
  // The texts of the entries of a print choice, in the order they print.
  std::vector<CLVPrintedEntry> EntriesToPrint(int choice) const;
  int Choice() const { return choice_; }

 private:
  ClockvalewinView& view_;
  // Which entries the job prints (the print choice; all entries until one was made).
  int choice_ = 3;
};

// A printer by name: a name ending in ".pdf" is a PDF file, an empty one the default printer.
void LVChoosePrinter(QPrinter& printer, const QString& name);
