#include "ui/LVAutoTypeShortcut.h"

#include <QCoreApplication>
#include <QPointer>
#include <chrono>

#include "framework/CLVStrings.h"
#include "platform/PortalGlobalShortcut.h"
#include "ui/CAutoTypeDlg.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVAutoTypeStringIds.h"

namespace {

// Opening the auto-type window waits for this look at most.
constexpr std::chrono::milliseconds kOfferedTimeout{1000};

// The application owns the registration: it outlives every auto-type window.
QPointer<PortalGlobalShortcut> registration;

}  // namespace

bool LVAutoTypeShortcutOffered() {
  return PortalGlobalShortcut::Offered(QDBusConnection::sessionBus(), kOfferedTimeout);
}

QString LVRegisterAutoTypeShortcut() {
  if (!registration) {
    registration = new PortalGlobalShortcut(QDBusConnection::sessionBus(), QCoreApplication::instance());
    QObject::connect(registration.data(), &PortalGlobalShortcut::Activated, registration.data(),
                     [] { CAutoTypeDlg::TypeIntoWindowInFront(); });
  }
  if (registration->Registered()) return {};
  return registration->Register(LVString(IDS_AUTO_TYPE_SHORTCUT_DESCRIPTION), QString());
}
