#pragma once
// The local file merge: two wallet files on disk merged with each other, the way the "merge with
// the sync file" command does it once the window of the open wallet is closed.
//
//   CLV_FileMergeResult result = LVMergeWalletFiles(syncFilePath, openWalletPath, mode);
//
// The first path is the sync file (the "SYFN" wallet), the second the wallet being merged with
// it; the mode is the "SYFS" setting (CLV_SyncMergeMode; 0 merges both ways, 1 makes the first
// file a copy of the second's entries and deletions, 2 the reverse, 3 only exchanges the
// identities). Both files are read whole into documents that keep their entries encrypted (no
// password is asked or needed: a wallet's entries move between files as they are), merged with
// CLV_Synchronize, and both are written back, each atomically (temporary file beside it, then a
// rename; a symbolic link keeps pointing at its file).
//
// With the master password (the caller knows it: the open wallet's, or the one the user typed),
// every entry record of both files is decrypted and read before the merge, since damage inside an
// encrypted part is invisible to it; without it only what shows without the password is checked.
// Entry records older than version 4 stay in the file they are in: nothing here can read them, and
// a wallet that took one from the other file would no longer read cleanly.
//
// Nothing is written unless both files were read cleanly and the merge succeeded:
//   - a file that cannot be read, or is not a wallet                 -> ReadFailed / NotAWallet
//   - a wallet with damaged entries (the reader counted errors, or a
//     record does not decrypt into a readable entry)                 -> Damaged
//   - different master passwords (code 9), or a file the password
//     given does not open                                            -> MastersDiffer
//   - both paths naming one file                                     -> SameFile
// When the first file was written and the second could not be, the first holds the merged wallet
// and the second its old contents (WriteFailed, file 2): merging again completes the job.
//
// The function does not look at lock folders or open windows: closing the open wallet first and
// reopening it afterwards is the caller's business.

#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/CLV_String.h"
#include "sync/CLV_Synchronize.h"

enum class CLV_FileMergeStatus : int32_t {
  Merged = 0,     // both files written
  SameFile,       // both paths name one file; nothing written
  ReadFailed,     // a file could not be read (code: the system's error number); nothing written
  NotAWallet,     // a file is not a version-4 wallet (message: the reader's error); nothing written
  Damaged,        // a wallet has damaged entries (code: how many); nothing written
  MastersDiffer,  // different master passwords (code 9); nothing written
  MergeFailed,    // the merge raised another error (message); nothing written
  WriteFailed,    // a file could not be written (code: the system's error number)
};

struct CLV_FileMergeResult {
  CLV_FileMergeStatus status = CLV_FileMergeStatus::Merged;
  int32_t code = 0;     // see the status
  int32_t file = 0;     // the file concerned: 1 first, 2 second, 0 both or neither
  std::string message;  // an English sentence saying what happened, with the path concerned
  bool firstWritten = false;
  bool secondWritten = false;
  // After a successful merge: the entries of each file and the (shared) deletions.
  uint32_t firstEntries = 0;
  uint32_t secondEntries = 0;
  uint32_t deletions = 0;
  // What a two-way merge moved (see CLV_Synchronize).
  uint32_t addedToFirst = 0;
  uint32_t addedToSecond = 0;
  uint32_t removedFromFirst = 0;
  uint32_t removedFromSecond = 0;

  bool Succeeded() const { return status == CLV_FileMergeStatus::Merged; }
};

// password: the master password both files share, or empty when it is not known.
CLV_FileMergeResult LVMergeWalletFiles(const std::filesystem::path& first,
                                       const std::filesystem::path& second, CLV_SyncMergeMode mode,
                                       const CLV_String& password = CLV_String());
