#pragma once
// The numbered errors of a synchronization run and the results of the network delegate's
// operations. A non-zero result of a network operation that the driver does not expect is thrown
// unchanged as the code of a CLV_Exception, so the two share one number space. Transfer codes of
// the HTTP client (6 host not found, 7 cannot connect, 28 time-out, 35 TLS handshake, 60
// certificate rejected ...) reach the driver only through the network delegate's Get; their
// numbers overlap the core's (7 is a damaged wallet), so the driver raises them moved up by
// kLVSyncTransferBase. A server's refusal of a request carries its HTTP status the same way
// (kLVSyncRefusalBase), so that what the user is told says what the server meant.

#include <cstdint>

enum CLV_SyncCode : int32_t {
  kLVSyncOK = 0,
  kLVSyncContentsEmpty = 5,            // SynchronizeFiles: a side of a pair has no bytes to write
  kLVSyncCancelled = 8,                // the user stopped the run; never shown
  kLVSyncOpenDocumentNoPassword = 22,  // WriteToFileOrFillOpenDocument: no master password handed over
  kLVSyncNoSource = 30,                // CurSource: none chosen; ThreadSwitch: kind outside 1..5
  kLVSyncMemberNameEmpty = 32,         // CheckCredentials
  kLVSyncPasswordEmpty = 33,           // CheckCredentials
  kLVSyncMemberNameHasAt = 34,         // CheckCredentials
  kLVSyncDeviceAddressEmpty = 35,      // ThreadSwitch
  kLVSyncNoPassword = 36,              // PasswordInKeyChainOrAsk: still none after asking
  kLVSyncDeviceRefused = 37,           // SendUserEnteredPairingNumber: status above 400, not 404
  kLVSyncNoStoredSource = 38,          // ThreadSwitch: stored source index below 0
  kLVSyncTransferFailed = 41,          // network delegate: the transfer failed or the server refused
  kLVSyncNotAuthorized = 42,           // network delegate: 401, or the transfer was cancelled
  kLVSyncLockedByOther = 44,           // SetRemoteLock: the lock belongs to another installation
  kLVSyncUploadFailed = 45,            // network delegate: PutFile's transfer failed
  kLVSyncNoFilePairs = 48,             // RetrieveInformation: no file pair left
  kLVSyncPairingNumberWanted = 50,     // SendUserEnteredPairingNumber's result, not an error
  kLVSyncPairingRejected = 51,         // ThreadSwitch: the pairing number was refused
  kLVSyncMasterFileExists = 56,        // RetrieveInformation: another computer is being made master
  kLVSyncSourceCopyDamaged = 57,  // a wallet's copy on the source is damaged: not merged, nothing written
  kLVSyncNotWebDav = 61,          // ListFolder: the answer is no WebDAV listing (a web page, junk)
  kLVSyncListingTooLarge = 62,    // ListFolder: the listing is larger than any folder of wallets
  kLVSyncLockTakenOver = 63,      // ReleaseSyncLock: the lock this run held was broken meanwhile
  kLVSyncUploadNotKept = 64,      // ReleaseSyncLock: the source no longer holds what was uploaded
  // network delegate: a conditional write found the file changed (or present when it had to be
  // absent); HTTP 412. Never the number of a transfer code.
  kLVSyncPreconditionFailed = 412,
  // A transfer of the HTTP client that failed with transfer code c is raised as
  // kLVSyncTransferBase + c, with the address it went to as detail.
  kLVSyncTransferBase = 1000,
  kLVSyncHostNotFound = kLVSyncTransferBase + 6,
  kLVSyncCannotConnect = kLVSyncTransferBase + 7,
  kLVSyncTimedOut = kLVSyncTransferBase + 28,
  // A request the server answered with an HTTP status the operation cannot go on with (other than
  // 401, which is kLVSyncNotAuthorized) is raised as kLVSyncRefusalBase + status.
  kLVSyncRefusalBase = 2000,
  kLVSyncRefusedForbidden = kLVSyncRefusalBase + 403,
  kLVSyncRefusedMissing = kLVSyncRefusalBase + 404,
  kLVSyncRefusedNotAllowed = kLVSyncRefusalBase + 405,  // MKCOL: the folder exists already
  kLVSyncRefusedConflict = kLVSyncRefusalBase + 409,    // MKCOL, PUT: the parent folder is missing
  kLVSyncRefusedLocked = kLVSyncRefusalBase + 423,
  kLVSyncRefusedServerFull = kLVSyncRefusalBase + 507,
};

// The code a failed transfer of the HTTP client is raised with.
constexpr int32_t LVSyncTransferFailure(int32_t transferCode) {
  return kLVSyncTransferBase + transferCode;
}
// Whether a code is a failed transfer, and its transfer code then.
constexpr bool LVIsSyncTransferFailure(int32_t code) {
  return code > kLVSyncTransferBase && code < kLVSyncTransferBase + 1000;
}
// The code of a request refused with an HTTP status, and whether a code is one.
constexpr int32_t LVSyncRefusal(int32_t status) {
  return kLVSyncRefusalBase + status;
}
constexpr bool LVIsSyncRefusal(int32_t code) {
  return code >= kLVSyncRefusalBase + 100 && code < kLVSyncRefusalBase + 600;
}
