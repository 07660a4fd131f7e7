#include "ui/ClipboardAndLaunch.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "platform/CLVClipboard.h"
#include "platform/CLVLauncher.h"
#include "runtime/CLV_System.h"
#include "ui/CAppTray.h"
#include "ui/CAutoTypeDlg.h"
#include "ui/ClockvalewinApp.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/SecureText.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordData.h"

namespace {

// Eight characters long, which is why LaunchAddress compares left(8) and cuts at mid(8).
constexpr char kFilePrefix[] = "file:///";

// True when the file can be read and starts like a wallet.
bool IsWalletFile(const QString& path, bool* readable) {
  *readable = false;
  if (!QFileInfo(path).isFile()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  *readable = true;
  // A file shorter than four bytes yields a shorter block; its size comes from what was actually
  // read.
  const QByteArray head = file.read(4);
  CLV_MemoryBlock block(head.constData(), static_cast<uint32_t>(head.size()));
  return CLV_Document::IsWalletData(block);
}

LVLaunchResult LaunchAddress(CLV_PasswordData& entry) {
  QString address = LVQString(entry.URL());
  if (address.left(8).compare(QLatin1String(kFilePrefix), Qt::CaseInsensitive) == 0) {
    // file:///home/me/Other.lockvale4 names /home/me/Other.lockvale4.
    QString path = QStringLiteral("/") + address.mid(8);
    if (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    bool readable = false;
    if (IsWalletFile(path, &readable)) {
      const CLV_String password = entry.ResolveField(false);
      // With an empty password nothing is remembered, and the open prompts as usual.
      if (!password.IsEmpty()) CLV_System::SetRememberedPassword(password);
      ClockvalewinApp* app = ClockvalewinApp::Get();
      CLVDocument* opened = app != nullptr ? app->OpenDocumentFile(path) : nullptr;
      // A wallet that was open already never asked for it: the password must not wait for the next.
      CLV_System::ClearRememberedPassword();
      return opened != nullptr ? LVLaunchResult::kOpenedWallet : LVLaunchResult::kFailed;
    }
    if (readable) address = path;
  }
  // An empty address splits into no words and goes straight to OpenAddress.
  const QStringList words = QProcess::splitCommand(address);
  if (!words.isEmpty() && CLVLauncher::IsExecutableFile(words.first())) {
    const QString program = CLVLauncher::ExpandHome(words.first());
    return CLVLauncher::StartProgram(program, words.mid(1)) ? LVLaunchResult::kStartedProgram
                                                            : LVLaunchResult::kFailed;
  }
  return CLVLauncher::OpenAddress(address) ? LVLaunchResult::kOpenedAddress : LVLaunchResult::kFailed;
}

}  // namespace

QString LVResolvedField(const CLV_PasswordData& entry, bool userName) {
  CLV_String value = entry.ResolveField(userName);
  value.StripSymbolCharacters();
  return LVQString(value);
}

void LVPutTextOnClipboard(const QString& text) {
  CLVClipboard::Current().SetSecretText(text);
  ClockvalewinApp* app = ClockvalewinApp::Get();
  if (app != nullptr && app->TrayFrame() != nullptr) {
    app->TrayFrame()->RememberCopiedText(text, app->Settings().secsClearClipboard);
  }
}

void LVCopyTextToClipboard(ClockvalewinDoc& document, CLV_PasswordData& entry, const QString& text) {
  LVPutTextOnClipboard(text);
  ClockvalewinApp* app = ClockvalewinApp::Get();
  entry.TouchAccessed();
  // The access time is always touched; the document is flagged modified only when the setting asks
  // for it and the app exists.
  if (app != nullptr && app->Settings().recordItemAccessDate) document.SetModifiedFlag(true);
}

void LVCopyUserName(ClockvalewinDoc& document, CLV_PasswordData& entry) {
  QString text = LVResolvedField(entry, true);
  LVCopyTextToClipboard(document, entry, text);
  // Wipes the local copy once it has been handed on.
  LVWipe(text);
}

void LVCopyPassword(ClockvalewinDoc& document, CLV_PasswordData& entry) {
  QString text = LVResolvedField(entry, false);
  LVCopyTextToClipboard(document, entry, text);
  LVWipe(text);
}

void LVCopyWebAddress(ClockvalewinDoc& document, CLV_PasswordData& entry) {
  LVCopyTextToClipboard(document, entry, LVQString(entry.URL()));
}

bool LVHasWebAddress(const CLV_PasswordData& entry) {
  const CLV_String& address = entry.URL();
  // Bytes are read unsigned, so non-ASCII bytes count as content: " \t\r\n" gives false, " x"
  // gives true.
  const auto* bytes = reinterpret_cast<const unsigned char*>(address.Bytes());
  for (uint32_t i = 0; i < address.Length(); ++i) {
    if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n') return true;
  }
  return false;
}

LVLaunchResult LVLaunchWebAddress(ClockvalewinDoc& document, CLV_PasswordData& entry) {
  const LVLaunchResult result = LaunchAddress(entry);
  // What was started usually asks for the credentials next: the auto-type window opens for them.
  // The user asked for a launch, not for auto-type: where keys cannot be typed nothing is said.
  if (result == LVLaunchResult::kStartedProgram || result == LVLaunchResult::kOpenedAddress) {
    // Opening a wallet and failing never reach the auto-type window.
    CAutoTypeDlg::Open(document, entry, false);
  }
  return result;
}
