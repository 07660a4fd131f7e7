#pragma once
// The progress window of a background request (template 381). A worker thread does the work
// and talks to the window only through its channel, which turns each call into a queued
// message 1029 on the user-interface thread and does nothing once the window is gone:
//
//   wParam 1  the work is finished with a result value
//   wParam 2  status text (1128) = a text;  3  status text = a numbered string (0: empty)
//   wParam 4  result text (1129) = a text;  5, 7  result text = a numbered string (0: empty)
//   wParam 6  link control (1130) shows a text with a link
//   wParam 8  end the dialog with OK
//
// Started hidden, the window stays invisible until a positive result arrives and never
// appears when the result is 0 or less (the messages are handled meanwhile all the same).
//
// The window owns its worker thread. When the window goes, it asks the worker to stop (the stop
// token the worker is given) and waits for it to end, so a worker never outlives its window: it
// must look at its stop token often enough, or wait on it, and never block on the window.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "framework/CLVDialog.h"

class CAsyncCommDlg;
class QEventLoop;
class QLabel;
class QProgressBar;
class QPushButton;

constexpr uint32_t WM_LV_PROGRESS = 1029;

// The worker's end of the window: safe to use from any thread; once the window is gone, what is
// posted reaches nobody.
class CAsyncCommChannel {
 public:
  void PostResult(int32_t value) { Post(1, value); }
  void PostStatusText(const QString& text) { Post(2, text); }
  void PostStatusString(uint32_t id) { Post(3, id); }
  void PostResultText(const QString& text) { Post(4, text); }
  void PostResultString(uint32_t id) { Post(5, id); }
  void PostLinkText(const QString& markup) { Post(6, markup); }
  void PostEndOK() { Post(8, QVariant()); }
  // Any message of the protocol.
  void Post(int wParam, const QVariant& lParam);

 private:
  friend class CAsyncCommDlg;
  std::mutex lock_;
  QPointer<CAsyncCommDlg> dialog_;
};

class CAsyncCommDlg : public CLVDialog {
  Q_OBJECT

 public:
  static constexpr int kStatusText = 1128;
  static constexpr int kProgressBar = 1127;
  static constexpr int kResultText = 1129;
  static constexpr int kLinkControl = 1130;
  static constexpr int kOkButton = 1;
  static constexpr int kCancelButton = 2;

  using Worker = std::function<void(std::stop_token stop, std::shared_ptr<CAsyncCommChannel> channel)>;
  // Called by Cancel; true: the work is being cancelled and will report its result.
  using CancelHandler = std::function<bool(CAsyncCommDlg& dialog)>;

  explicit CAsyncCommDlg(Worker worker, QWidget* parent = nullptr);
  ~CAsyncCommDlg() override;

  void SetCancelHandler(CancelHandler handler) { cancelHandler_ = std::move(handler); }
  void SetHiddenStart(bool hidden) { hiddenStart_ = hidden; }
  int32_t ResultValue() const { return result_; }
  bool WasShown() const { return everShown_; }

  // Starts the worker and runs the window modally.
  int DoModal();
  // Asks the worker to stop (a cancel handler's usual answer); it still reports its result.
  void RequestStop() { thread_.request_stop(); }
  void OnCancel() override;
  void done(int result) override;

 public slots:
  // One message 1029 on the user-interface thread.
  void OnProgressMessage(int wParam, const QVariant& lParam);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void StopWorker();
  void ShowResultText(const QString& text);
  void OpenLink(const QString& address);

  Worker worker_;
  CancelHandler cancelHandler_;
  std::shared_ptr<CAsyncCommChannel> channel_;
  static constexpr int kShowNow = -1;

  bool hiddenStart_ = false;
  QEventLoop* hiddenLoop_ = nullptr;
  bool everShown_ = false;
  int32_t result_ = 0;
  QLabel* status_;
  QProgressBar* progress_;
  QLabel* resultText_;
  QLabel* link_;
  QPushButton* ok_;
  QPushButton* cancel_;
  // Last of the members: it is stopped and joined before anything the worker might reach goes.
  std::jthread thread_;
};
