#pragma once
// The steps of a synchronization run. Every value but StepNone is one page of the sync wizard;
// a quick or background run passes through the same steps without showing them.

#include <cstdint>

enum CLV_SyncUISteps : int32_t {
  StepNone = 0,         // processing it restarts the wizard
  StepRecentSyncs = 1,  // the stored sources; the start page
  StepChooseLocalFiles = 2,
  StepChooseSource = 3,  // kind of source
  StepMobileMeLogin = 4,
  StepWebDAVLogin = 5,  // URL, user name and password
  StepDropboxLogin = 6,
  StepFindDevice = 7,      // devices found on the network, or an address typed in
  StepPairing = 8,         // the number shown by the device
  StepResetStart = 9,      // this computer was made master
  StepAcceptNewData = 10,  // another computer was made master: the local wallets are replaced
  StepMatchFiles = 11,     // file pairs and their directions
  StepResults = 12,        // the run's sync log
  StepBackgroundProgress = 13,
};
