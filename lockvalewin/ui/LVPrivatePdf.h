#pragma once
// A PDF file printed from a wallet holds every printed password in clear text, so it is written
// as an export is: private to its owner (0600) whatever the umask, never over anything but a
// regular file with its name (not through a link, not onto a device), and never half-written.
// The printer draws into a private temporary file beside the target, which then takes the
// target's place.

#include <QString>
#include <QTemporaryFile>
#include <memory>

class QPrinter;

class LVPrivatePdf {
 public:
  // Redirects a printer that writes a PDF file into the temporary file; other printers are left
  // as they are.
  explicit LVPrivatePdf(QPrinter& printer);
  // The temporary file goes; the printer names its file again.
  ~LVPrivatePdf();
  LVPrivatePdf(const LVPrivatePdf&) = delete;
  LVPrivatePdf& operator=(const LVPrivatePdf&) = delete;

  // Whether the printer was redirected and where the file goes.
  bool Redirected() const { return temporary_ != nullptr; }
  const QString& Target() const { return target_; }
  // No temporary file could be made where the PDF goes: errno.
  int32_t SetUpError() const { return setUpError_; }
  // After printing: the printed file takes the target's place. 0, or the error of the file
  // functions (kLVFileErrorLink for a link with the target's name).
  int32_t Commit();

 private:
  QPrinter& printer_;
  QString target_;
  std::unique_ptr<QTemporaryFile> temporary_;
  int32_t setUpError_ = 0;
};
