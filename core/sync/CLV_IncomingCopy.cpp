/*
 * Judges a received wallet copy in steps. LVReadCopy parses the bytes into a document and reports
 * the copy damaged when parsing throws, records fail or bytes lie outside any record.
 * LVCheckCopyWithPassword works on a document already parsed this way: it checks the master
 * password against the reference and tries each entry's encrypted part. LVKeepOldRecordsOut
 * removes, from a local document, the kept old records that belong to the given source document.
 */
#include "sync/CLV_IncomingCopy.h"

#include <vector>

#include "runtime/CLV_Exception.h"
#include "wallet/CLV_BlowFish.h"
#include "wallet/CLV_PasswordData.h"

namespace {

CLV_CopyCheck Damaged(std::string reason) {
  return {CLV_CopyVerdict::Damaged, std::move(reason)};
}

// Counted(1, ...) gives "1 " followed by the singular text; Counted(3, ...) gives "3 " followed by
// the plural.
std::string Counted(uint32_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

CLV_CopyCheck LVReadCopy(CLV_Document& keptEncrypted, const CLV_MemoryBlock& bytes) {
  int32_t errors = 0;
  try {
    errors = keptEncrypted.ReadFromBlock(bytes);
  } catch (const CLV_Exception& error) {
    return Damaged("it is no readable wallet (" + error.Message().ToStdString() + ")");
  }
  if (errors > 0) {
    return Damaged(Counted(static_cast<uint32_t>(errors), "entry record cannot be read",
                           "entry records cannot be read"));
  }
  // Bytes between records are how a damaged record tag hides a whole entry.
  if (const uint32_t skipped = keptEncrypted.SkippedBytes(); skipped > 0)
    return Damaged(Counted(skipped, "byte between entry records is", "bytes between entry records are") +
                   " not part of any record");
  return {};
}

CLV_CopyCheck LVCheckCopyWithPassword(const CLV_Document& keptEncrypted, const CLV_String& password) {
  CLV_BlowFish cipher;
  cipher.SetPassword(password);
  if (!cipher.VerifyReference(keptEncrypted.ReferenceBuffer()))
    return {CLV_CopyVerdict::OtherMasterPassword, "it has another master password"};
  uint32_t unreadable = 0;
  // A failing entry is counted rather than ending the check, so one verdict reports every
  // unreadable entry.
  for (const CLV_PasswordData* entry : keptEncrypted.AllEntries()) {
    try {
      entry->CheckEncryptedPart(cipher);
    } catch (const CLV_Exception&) {
      ++unreadable;
    }
  }
  if (unreadable > 0) {
    return Damaged(Counted(unreadable, "entry record does not decrypt into a readable entry",
                           "entry records do not decrypt into readable entries"));
  }
  return {};
}

uint32_t LVKeepOldRecordsOut(CLV_Document& local, const CLV_Document& from) {
  CLV_Array<CLV_PasswordData>& entries = local.AllEntries();
  std::vector<uint32_t> indexes;
  // Indexes are collected first and removed in one call, so no removal shifts an index still to be
  // visited. Only entries whose owning document is the very object from are counted.
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    const CLV_PasswordData& entry = *entries[i];
    if (entry.Document() == &from && entry.IsKeptOldRecord()) indexes.push_back(i);
  }
  if (!indexes.empty()) entries.RemoveObjectsAtIndexes(indexes);
  return static_cast<uint32_t>(indexes.size());
}
