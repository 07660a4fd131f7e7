#include "ui/CUpdateCheck.h"

#include <QStringList>
#include <QUrl>
#include <memory>
#include <stop_token>

#include "app/CAppSettings.h"
#include "framework/CLVStrings.h"
#include "ui/CAsyncCommDlg.h"

int32_t CUpdateCheck::CheckForUpdates(bool automatic, const Context& context, QWidget* parent) {
  auto client = std::make_shared<CUpdateHttpClient>(context.services);
  const std::string requestUrl = LVUpdateRequestUrl(context.feedAddress, context.facts);
  const int64_t ownBuild = context.facts.build;
  const std::function<void()> record = context.recordCheck;

  CAsyncCommDlg dialog(
      [client, requestUrl, ownBuild, record](std::stop_token stop,
                                             std::shared_ptr<CAsyncCommChannel> channel) {
        // The window going away (the program closing) ends the transfer too.
        std::stop_callback abort(stop, [&client] { client->CancelCheck(); });
        channel->PostStatusString(IDS_UPDATE_CHECKING);
        const CUpdateHttpClient::Outcome outcome = client->Check(requestUrl, ownBuild);
        if (outcome.message == CUpdateHttpClient::kStringUpdateAvailable)
          channel->PostLinkText(UpdateAvailableText(outcome.downloadUrl, outcome.shortVersion));
        else
          channel->PostResultString(outcome.message);
        if (outcome.record && record) record();
        channel->PostStatusString(0);
        channel->PostResult(outcome.result.value_or(0));
      },
      parent);
  dialog.SetHiddenStart(automatic);
  dialog.SetCancelHandler([client](CAsyncCommDlg& window) {
    window.OnProgressMessage(3, QVariant::fromValue(IDS_UPDATE_CANCELLING));
    client->CancelCheck();
    return true;
  });
  if (context.onStarted) context.onStarted(dialog);
  dialog.DoModal();
  return dialog.ResultValue();
}

CLVUpdateFacts CUpdateCheck::ProgramFacts(const QString& versionText, int32_t intervalDays) {
  CLVUpdateFacts facts;
  const QStringList parts = versionText.split(QLatin1Char('.'));
  facts.version = parts.mid(0, 3).join(QLatin1Char('.')).toStdU16String();
  if (parts.size() > 3) facts.build = parts[3].toLongLong();
  facts.intervalDays = intervalDays;
  facts.system = LVKernelRelease();
  return facts;
}

QString CUpdateCheck::UpdateAvailableText(const std::string& downloadUrl, const std::string& shortVersion) {
  const QUrl url(QString::fromStdString(downloadUrl), QUrl::StrictMode);
  const QString version = QString::fromStdString(shortVersion).toHtmlEscaped();
  // The link opens with the desktop's handler: only a web address is offered as one.
  const bool web =
      url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
  const QString address = QString::fromStdString(downloadUrl).toHtmlEscaped();
  const QString link = web ? QStringLiteral("<a href=\"%1\">%1</a>").arg(address) : address;
  // The link is the only markup: the message and the feed's texts show as they are, with their
  // line breaks and spaces.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") +
         LVString(IDS_UPDATE_AVAILABLE).toHtmlEscaped().arg(link, version) + QStringLiteral("</p>");
}

void CUpdateCheck::RecordCheck(CAppSettings& settings) {
  // Under the settings' guard, which takes the file-list lock before the record's as Save does:
  // the record's lock alone and then Save would deadlock against a save on another thread.
  settings.Change([](CAppSettings& changed) { changed.LastUpdateCheck = SystemTimeNow(); });
}

bool CUpdateCheckTrigger::ConsiderOnIdle(bool checkForUpdates, const SYSTEMTIME& lastCheck,
                                         const SYSTEMTIME& now, int32_t intervalDays) {
  if (!pending_) return false;
  pending_ = false;
  return checkForUpdates && LVUpdateCheckDue(SystemTimeToUnixMilliseconds(lastCheck),
                                             SystemTimeToUnixMilliseconds(now), intervalDays);
}
