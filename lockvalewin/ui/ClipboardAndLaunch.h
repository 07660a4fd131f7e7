#pragma once
// Handing an entry's values to the outside world: the user name, password or web address to
// the clipboard (where the tray window clears it again after the set delay if it is still
// there), and launching the web address — another wallet, a program, or anything the desktop
// has a handler for.

#include <QString>

class CLV_PasswordData;
class ClockvalewinDoc;

// The user name (or password) with references to other entries resolved and the auto-type
// control characters removed. A reference loop raises the core's code 8.
QString LVResolvedField(const CLV_PasswordData& entry, bool userName);

void LVCopyUserName(ClockvalewinDoc& document, CLV_PasswordData& entry);
void LVCopyPassword(ClockvalewinDoc& document, CLV_PasswordData& entry);
// The web address as stored, neither resolved nor stripped.
void LVCopyWebAddress(ClockvalewinDoc& document, CLV_PasswordData& entry);
// Puts the text on the clipboard, lets the tray window clear it after `secsClearClipboard`
// seconds and records the access on the entry.
void LVCopyTextToClipboard(ClockvalewinDoc& document, CLV_PasswordData& entry, const QString& text);
// The same without an entry to record the access on (the editor copies what it shows).
void LVPutTextOnClipboard(const QString& text);

// Whether the entry has a web address to launch: an address of nothing but blanks launches
// nothing. The list's launch button and the Launch Web Address command both follow it.
bool LVHasWebAddress(const CLV_PasswordData& entry);

enum class LVLaunchResult { kOpenedWallet, kStartedProgram, kOpenedAddress, kFailed };

// "file:///" + the path of a wallet: opens it, trying the entry's password first. Otherwise,
// when the first word names an executable file, starts it with the rest as its arguments (words
// are split at spaces; double quotes group words); otherwise hands the address (or the file's
// path) to the desktop.
LVLaunchResult LVLaunchWebAddress(ClockvalewinDoc& document, CLV_PasswordData& entry);
