#pragma once
// A device's upload replaces an offered wallet only when it is that wallet: it reads as an intact
// wallet file, its reference buffer shows the same master password as the wallet it replaces,
// and, where the program knows that password (the wallet is open), every entry reads with it.
// Where the program cannot read the entries, the previous file is kept beside the new one as
// "NAME.bak", so that nothing a device sends can destroy a wallet for good.
//
// The replacement happens inside the folder's directory handle: a new file is written beside
// the wallet and renamed over its name, so a symbolic link put in the wallet's place meanwhile
// is replaced, never followed, and the wallet is always there whole (old or new).

#include <functional>
#include <string>

#include "LVServerHost.h"

enum class LVUploadResult {
  kReplaced,  // the wallet is the upload now
  kReplacedKeptBackup,
  kRefused,     // not a wallet, damaged, another master password, or the wallet is gone
  kWriteFailed  // sound, but it could not be written (nothing changed)
};

struct LVUploadOutcome {
  LVUploadResult result = LVUploadResult::kRefused;
  std::string why;  // for the diagnostic log
};

// The suffix of the backup kept when the entries could not be read.
inline constexpr char kLVUploadBackupSuffix[] = ".bak";

// Replaces the wallet at the (absolute) path with the upload, or refuses it. checkWithPassword
// reads the upload with the wallet's master password where the program knows it.
LVUploadOutcome LVReplaceOfferedWallet(
    const std::string& path, const std::string& upload,
    const std::function<LVUploadCheck(const std::string&)>& checkWithPassword);

// A device deletes the offered wallet: it is renamed to "NAME.bak" in its folder (replacing an
// earlier backup), so that it leaves the offered path without being destroyed. False when there
// was no regular file of that name.
bool LVSetAsideOfferedWallet(const std::string& path);

// The structural part of the check, on its own: whether the bytes read as a wallet file without
// damage (entries kept encrypted) and carry the same master password's reference buffer as the
// current wallet's bytes. The reason of a refusal goes into why.
bool LVIsSameIntactWallet(const std::string& current, const std::string& upload, std::string& why);
