#pragma once
// What a synchronization checks in a wallet copy that comes from elsewhere (a server, a device,
// another file) before anything of it is merged, and what of it a local wallet never takes.
//
// A copy read without its password (the merge's kind of document) shows the damage of its frame:
// the reader's error count, bytes it skipped, and each record's frame (CLV_PasswordData checks
// that the encrypted part is whole cipher blocks and ends the record). Damage inside an encrypted
// part shows only with the master password: where the program knows it, each record is decrypted
// and read as a window of the wallet would read it.
//
// Records older than version 4 are kept whole by such a document, and written back byte for byte,
// but nothing on this platform can read them: a local wallet that took one would no longer read
// cleanly. They stay in the copy they came in.

#include <cstdint>
#include <string>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"
#include "wallet/CLV_Document.h"

enum class CLV_CopyVerdict : int32_t {
  Sound = 0,
  Damaged,              // the copy cannot be read as a whole wallet
  OtherMasterPassword,  // a sound wallet under another master password
};

struct CLV_CopyCheck {
  CLV_CopyVerdict verdict = CLV_CopyVerdict::Sound;
  // What is wrong, as an English phrase ("3 entry records cannot be read"); empty when sound.
  std::string reason;

  bool IsSound() const { return verdict == CLV_CopyVerdict::Sound; }
};

// Reads the bytes into a document that keeps its entries encrypted (created for it) and checks
// everything visible without the password.
CLV_CopyCheck LVReadCopy(CLV_Document& keptEncrypted, const CLV_MemoryBlock& bytes);

// The check that needs the master password, for a document read by LVReadCopy: the password must
// open the copy's reference buffer (else another master password), and every record of version 4
// must decrypt into a secret block that reads whole.
CLV_CopyCheck LVCheckCopyWithPassword(const CLV_Document& keptEncrypted, const CLV_String& password);

// Takes out of the document's entry list the records older than version 4 that came from the
// other document (entries keep the document that read them). Returns how many.
uint32_t LVKeepOldRecordsOut(CLV_Document& local, const CLV_Document& from);
