/*
 * Merges two wallet files on disk and reports the outcome as one CLV_FileMergeResult. Each file is
 * read whole into a document that keeps its entries encrypted, and it is rejected on a read error,
 * on errors the reader counted, or on skipped bytes. When a password is given, each document is
 * then checked with it. Both documents are merged and serialized to memory before either file is
 * written. The first file is written before the second, so a failure on the second write leaves
 * only the first file changed.
 */
#include "sync/CLV_LocalFileMerge.h"

#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_MemoryBlock.h"
#include "sync/CLV_IncomingCopy.h"
#include "wallet/CLV_Document.h"

namespace {

std::string Quoted(const std::filesystem::path& path) {
  return "\"" + path.string() + "\"";
}

// Builds a fresh result from only these fields, so its merge counts stay zero and both written
// flags stay false.
CLV_FileMergeResult Failure(CLV_FileMergeStatus status, int32_t code, int32_t file, std::string message) {
  CLV_FileMergeResult result;
  result.status = status;
  result.code = code;
  result.file = file;
  result.message = std::move(message);
  return result;
}

// Reads one wallet file into a document that keeps its entries encrypted. Returns false with the
// failure filled in when the file cannot be used.
bool ReadWallet(const std::filesystem::path& path, int32_t file, CLV_Document& document,
                CLV_FileMergeResult& failure) {
  CLV_MemoryBlock bytes;
  // A nonzero value is the system's error number; it becomes the result's code and is turned into
  // text for the message.
  if (const int32_t error = CLV_PosixSystem::ReadWholeFile(path, bytes); error != 0) {
    failure = Failure(CLV_FileMergeStatus::ReadFailed, error, file,
                      "cannot read " + Quoted(path) + ": " + CLV_PosixSystem::FileErrorText(error));
    return false;
  }
  document.SetPath(CLV_String(path.string()));
  int32_t errors = 0;
  // A CLV_Exception from the reader marks the file as not a wallet and passes on the exception's
  // code and text.
  try {
    errors = document.ReadFromBlock(bytes);
  } catch (const CLV_Exception& error) {
    failure = Failure(CLV_FileMergeStatus::NotAWallet, error.Code(), file,
                      Quoted(path) + " is not a readable wallet: " + error.what());
    return false;
  }
  // The reader returns how many entry records it could not read. For example, 3 gives Damaged with
  // code 3 and the message "(3 unreadable entry records)".
  if (errors > 0) {
    failure = Failure(CLV_FileMergeStatus::Damaged, errors, file,
                      Quoted(path) + " is damaged (" + std::to_string(errors) +
                          " unreadable entry records); repair it before merging");
    return false;
  }
  if (document.SkippedBytes() > 0) {
    // Bytes between records are how a damaged record tag hides a whole entry: writing the
    // merge back would lose it for good.
    failure = Failure(CLV_FileMergeStatus::Damaged, 0, file,
                      Quoted(path) + " is damaged (" + std::to_string(document.SkippedBytes()) +
                          " bytes between entry records could not be read); repair it before merging");
    return false;
  }
  return true;
}

// The check that needs the master password; false with the failure filled in.
bool CheckWithPassword(const std::filesystem::path& path, int32_t file, const CLV_Document& document,
                       const CLV_String& password, CLV_FileMergeResult& failure) {
  // With an empty password this check is skipped, so only what shows without the password has been
  // checked.
  if (password.IsEmpty()) return true;
  const CLV_CopyCheck check = LVCheckCopyWithPassword(document, password);
  // This verdict is tested before IsSound because it is not sound either, and it must be reported
  // as MastersDiffer rather than Damaged.
  if (check.verdict == CLV_CopyVerdict::OtherMasterPassword) {
    failure = Failure(CLV_FileMergeStatus::MastersDiffer, kLVErrorMastersDiffer, file,
                      Quoted(path) + " has another master password; nothing was merged");
    return false;
  }
  if (!check.IsSound()) {
    failure = Failure(CLV_FileMergeStatus::Damaged, 0, file,
                      Quoted(path) + " is damaged (" + check.reason + "); repair it before merging");
    return false;
  }
  return true;
}

// The file a path finally names, so that writing a symbolic link's path replaces the file it
// points at instead of the link.
std::filesystem::path WriteTarget(const std::filesystem::path& path) {
  // If canonical fails, for instance because the file does not exist yet, the error is ignored and
  // the path is used as given.
  std::error_code ignored;
  std::filesystem::path resolved = std::filesystem::canonical(path, ignored);
  return resolved.empty() ? path : resolved;
}

}  // namespace

CLV_FileMergeResult LVMergeWalletFiles(const std::filesystem::path& first,
                                       const std::filesystem::path& second, CLV_SyncMergeMode mode,
                                       const CLV_String& password) {
  {
    std::error_code error;
    // An error from equivalent, such as a missing path, counts as different files; reading that
    // path then reports the real failure.
    if (std::filesystem::equivalent(first, second, error) && !error) {
      return Failure(CLV_FileMergeStatus::SameFile, 0, 0,
                     Quoted(first) + " and " + Quoted(second) + " are the same file");
    }
  }

  CLV_FileMergeResult failure;
  CLV_Document firstDocument(true);
  CLV_Document secondDocument(true);
  // Both files are read before either password check, so a read failure in either file is reported
  // ahead of any password problem. The first file's failures come first.
  if (!ReadWallet(first, 1, firstDocument, failure)) return failure;
  if (!ReadWallet(second, 2, secondDocument, failure)) return failure;
  if (!CheckWithPassword(first, 1, firstDocument, password, failure)) return failure;
  if (!CheckWithPassword(second, 2, secondDocument, password, failure)) return failure;

  CLV_FileMergeResult result;
  CLV_MemoryBlock firstBytes;
  CLV_MemoryBlock secondBytes;
  try {
    // Constructing the merge runs it on both documents in the given mode; the counts it moved are
    // copied into the result.
    const CLV_Synchronize merge(firstDocument, secondDocument, mode);
    result.addedToFirst = merge.AddedToFirst();
    result.addedToSecond = merge.AddedToSecond();
    result.removedFromFirst = merge.RemovedFromFirst();
    result.removedFromSecond = merge.RemovedFromSecond();
    // Each call runs after the merge and removes from one document the records older than version
    // 4 that came from the other.
    LVKeepOldRecordsOut(firstDocument, secondDocument);
    LVKeepOldRecordsOut(secondDocument, firstDocument);
    // Both wallets are made in memory before either file is touched.
    firstDocument.WriteToBlock(firstBytes);
    secondDocument.WriteToBlock(secondBytes);
  } catch (const CLV_Exception& error) {
    // A masters-differ error raised during the merge names no single file, so it is reported with
    // file 0.
    if (error.Code() == kLVErrorMastersDiffer) {
      return Failure(CLV_FileMergeStatus::MastersDiffer, error.Code(), 0,
                     Quoted(first) + " and " + Quoted(second) + " have different master passwords");
    }
    return Failure(CLV_FileMergeStatus::MergeFailed, error.Code(), 0,
                   "merging " + Quoted(first) + " with " + Quoted(second) + " failed: " + error.what());
  }

  // WriteTarget resolves a symbolic link, so the link's target is replaced. A failure here leaves
  // both files as they were.
  if (const int32_t error =
          CLV_PosixSystem::WriteFileAtomically(WriteTarget(first), firstBytes.Bytes(), firstBytes.Length());
      error != 0) {
    return Failure(CLV_FileMergeStatus::WriteFailed, error, 1,
                   "cannot write " + Quoted(first) + ": " + CLV_PosixSystem::FileErrorText(error) +
                       "; neither file was changed");
  }
  result.firstWritten = true;
  if (const int32_t error = CLV_PosixSystem::WriteFileAtomically(WriteTarget(second), secondBytes.Bytes(),
                                                                 secondBytes.Length());
      error != 0) {
    // The partial result is built fresh by Failure, so it carries no merge counts; only
    // firstWritten is set.
    CLV_FileMergeResult partial =
        Failure(CLV_FileMergeStatus::WriteFailed, error, 2,
                "cannot write " + Quoted(second) + ": " + CLV_PosixSystem::FileErrorText(error) + "; " +
                    Quoted(first) + " holds the merged wallet, merge again to finish");
    partial.firstWritten = true;
    return partial;
  }
  result.secondWritten = true;
  result.firstEntries = firstDocument.AllEntries().Count();
  result.secondEntries = secondDocument.AllEntries().Count();
  // Only the first document's deletions are counted, since the merge leaves both documents with
  // the same deletions.
  result.deletions = firstDocument.Deletions().Count();
  result.message = "merged " + Quoted(first) + " (" + std::to_string(result.firstEntries) + " entries) and " +
                   Quoted(second) + " (" + std::to_string(result.secondEntries) + " entries)";
  return result;
}
