/*
 * Points a PDF printer at a private temporary file beside the target, then copies the printed
 * bytes onto the target through the export writer. The calls go in this order: construct, print,
 * Commit, destroy. The destructor gives the printer back its original file name.
 */
#include "ui/LVPrivatePdf.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <cerrno>

#include "export/CLV_ExportFiles.h"
#include "runtime/CLV_MemoryBlock.h"

LVPrivatePdf::LVPrivatePdf(QPrinter& printer) : printer_(printer) {
  // A printer that is not writing a PDF, or has no file name, is left alone: temporary_ stays
  // null, so Commit returns 0 and the destructor changes nothing.
  if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty()) return;
  target_ = printer.outputFileName();
  const QFileInfo target(target_);
  // In the target's folder, so that nothing of it passes through a shared temporary folder; made
  // exclusively and private to the owner.
  auto temporary = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") +
                                                    target.fileName() + QStringLiteral(".printing-XXXXXX"));
  // Whatever made the open fail, the error reported is EACCES, and the printer keeps its original
  // file name.
  if (!temporary->open()) {
    setUpError_ = EACCES;
    return;
  }
  temporary->setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  // The file is closed so the printer can open it by name, while the QTemporaryFile object still
  // owns it and removes it when destroyed.
  temporary->close();
  printer.setOutputFileName(temporary->fileName());
  temporary_ = std::move(temporary);
}

LVPrivatePdf::~LVPrivatePdf() {
  if (temporary_) printer_.setOutputFileName(target_);
}

int32_t LVPrivatePdf::Commit() {
  if (!temporary_) return 0;
  QFile printed(temporary_->fileName());
  if (!printed.open(QIODevice::ReadOnly)) return EIO;
  QByteArray read = printed.readAll();
  printed.close();
  const CLV_MemoryBlock bytes(read.constData(), static_cast<uint32_t>(read.size()));
  // The read buffer is zeroed after bytes is made from it and before the write.
  read.fill('\0');
  return LVWriteExportFile(QFile::encodeName(target_).toStdString(), bytes, LVExistingFile::kReplace);
}
