#pragma once
// The requests to end that reach a desktop program as signals (SIGTERM at logout or from a
// service manager, SIGHUP when its terminal goes, SIGINT from Ctrl+C). They arrive as a Qt
// signal on the user-interface thread, so that the program can close its wallets the orderly
// way — saving what the user wants saved and giving the lock folders back.

#include <QObject>

class QSocketNotifier;

class CLVTerminationSignals : public QObject {
  Q_OBJECT

 public:
  explicit CLVTerminationSignals(QObject* parent = nullptr);
  ~CLVTerminationSignals() override;
  bool IsWatching() const { return notifier_ != nullptr; }

 signals:
  void terminationRequested(int signalNumber);

 private:
  void OnReadable();

  QSocketNotifier* notifier_ = nullptr;
};
