/*
 * Runs a background worker on its own thread behind a progress window. The worker reports through
 * a shared channel whose Post, under the channel's mutex, queues each message onto
 * OnProgressMessage on the user-interface thread. DoModal starts the thread, and for a hidden
 * start handles messages in a private event loop that done exits instead of closing the window.
 * The destructor detaches the channel first and only then stops and joins the worker.
 */
#include "ui/CAsyncCommDlg.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"
#include "platform/CLVLauncher.h"
#include "ui/LVStringIds.h"

void CAsyncCommChannel::Post(int wParam, const QVariant& lParam) {
  // The lock is held across both the check and the queuing, so the destructor cannot clear the
  // window between them.
  std::lock_guard<std::mutex> guard(lock_);
  if (dialog_.isNull()) return;
  QMetaObject::invokeMethod(dialog_.data(), "OnProgressMessage", Qt::QueuedConnection, Q_ARG(int, wParam),
                            Q_ARG(QVariant, lParam));
}

CAsyncCommDlg::CAsyncCommDlg(Worker worker, QWidget* parent)
    : CLVDialog(parent),
      worker_(std::move(worker)),
      channel_(std::make_shared<CAsyncCommChannel>()),
      status_(new QLabel(LVString(IDS_PROGRESS_WAIT))),
      progress_(new QProgressBar),
      resultText_(new QLabel),
      link_(new QLabel),
      ok_(new QPushButton(QStringLiteral("OK"))),
      cancel_(new QPushButton(QStringLiteral("Cancel"))) {
  RegisterControl(kStatusText, status_);
  RegisterControl(kProgressBar, progress_);
  RegisterControl(kResultText, resultText_);
  RegisterControl(kLinkControl, link_);
  RegisterControl(kOkButton, ok_);
  RegisterControl(kCancelButton, cancel_);
  // Status and result may be texts made elsewhere; only the link control reads markup, and what
  // it is given is escaped by its sender.
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  resultText_->setTextFormat(Qt::PlainText);
  resultText_->setWordWrap(true);
  resultText_->hide();
  link_->setTextFormat(Qt::RichText);
  link_->setOpenExternalLinks(false);
  link_->hide();
  connect(link_, &QLabel::linkActivated, this, &CAsyncCommDlg::OpenLink);
  // A range of 0 ... 0 is the moving (marquee) bar.
  progress_->setRange(0, 0);
  ok_->hide();
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(progress_);
  layout->addWidget(resultText_);
  layout->addWidget(link_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  setMinimumWidth(360);
  // The channel learns its window only here, and the worker starts only in DoModal, so no message
  // can reach a half-built window.
  channel_->dialog_ = this;
}

CAsyncCommDlg::~CAsyncCommDlg() {
  {
    // Detached under the same lock Post takes: a later Post finds null and does nothing, and the
    // join below may then wait safely for a worker that is still posting.
    std::lock_guard<std::mutex> guard(channel_->lock_);
    channel_->dialog_ = nullptr;
  }
  StopWorker();
}

void CAsyncCommDlg::StopWorker() {
  // A window that was never run, or whose worker was already joined, has no thread to stop.
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

int CAsyncCommDlg::DoModal() {
  if (worker_) {
    // A window run again waits for its earlier worker first.
    StopWorker();
    // The thread gets its own copies of the worker and the shared channel, so the channel lives on
    // as long as the worker needs it.
    thread_ =
        std::jthread([worker = worker_, channel = channel_](std::stop_token stop) { worker(stop, channel); });
  }
  if (hiddenStart_) {
    // Out of sight until a positive result arrives: the messages are handled in a loop of our own.
    QEventLoop loop;
    hiddenLoop_ = &loop;
    const int code = loop.exec();
    hiddenLoop_ = nullptr;
    // The loop returns kShowNow (-1) when a positive result arrived; any other code passed to exit
    // is returned without the window ever appearing.
    if (code != kShowNow) return code;
  }
  return CLVDialog::DoModal();
}

void CAsyncCommDlg::done(int result) {
  // While the hidden loop runs, the window is not yet modal, so ending it means leaving that loop
  // with the code.
  if (hiddenLoop_ != nullptr) {
    hiddenLoop_->exit(result);
    return;
  }
  CLVDialog::done(result);
}

void CAsyncCommDlg::showEvent(QShowEvent* event) {
  CLVDialog::showEvent(event);
  everShown_ = true;
}

void CAsyncCommDlg::OnProgressMessage(int wParam, const QVariant& lParam) {
  switch (wParam) {
    case 1: {
      result_ = lParam.toInt();
      // A hidden start with result 0 or -3 ends at once; result 5 lets the loop exit, and the
      // controls switch to OK before DoModal shows the window.
      if (hiddenStart_ && result_ <= 0) {
        EndDialog(IDCANCEL);
        return;
      }
      if (hiddenLoop_ != nullptr) hiddenLoop_->exit(kShowNow);
      ok_->show();
      cancel_->hide();
      // A cancel handler may have disabled Cancel; it is enabled again for whenever the button
      // shows next.
      cancel_->setEnabled(true);
      progress_->hide();
      return;
    }
    case 2:
      status_->setText(lParam.toString());
      return;
    case 3:
      // String id 0 means an empty text rather than a lookup.
      status_->setText(lParam.toUInt() == 0 ? QString() : LVString(lParam.toUInt()));
      return;
    case 4:
      ShowResultText(lParam.toString());
      return;
    case 5:
    case 7:
      ShowResultText(lParam.toUInt() == 0 ? QString() : LVString(lParam.toUInt()));
      return;
    case 6:
      link_->setText(lParam.toString());
      link_->show();
      return;
    case 8:
      EndDialog(IDOK);
      return;
    default:
      return;
  }
}

void CAsyncCommDlg::ShowResultText(const QString& text) {
  resultText_->setText(text);
  resultText_->show();
}

void CAsyncCommDlg::OnCancel() {
  // Once the result is there only OK is left; Escape closes the window as well.
  if (!link_->isHidden() || !ok_->isHidden()) {
    EndDialog(IDCANCEL);
    return;
  }
  if (cancelHandler_ && cancelHandler_(*this)) cancel_->setEnabled(false);
}

void CAsyncCommDlg::OpenLink(const QString& address) {
  CLVLauncher::OpenAddress(address);
}
