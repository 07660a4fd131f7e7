#pragma once
// The merge of two wallets written out loop by loop as it is described, with the arrays' own
// linear lookups (FilteredArray, ContainsObject), their stable sort and the comparators. It is
// quadratic on purpose: the indexed merge must give exactly what this gives. One rule is mended
// against the description: an entry counts as held by the other side when that side has the same
// version under its UUID anywhere, not only as the first entry of that UUID.

#include <cstdint>

#include "runtime/CLV_Exception.h"
#include "wallet/CLV_Deletion.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_PasswordDataComparator.h"

namespace lvtest {

inline void TranscribedMergeDeletions(CLV_Document& first, CLV_Document& second) {
  CLV_Array<CLV_Deletion>& list = first.Deletions();
  list.AddObjectsFromArray(second.Deletions());
  if (list.Count() > 1) {
    const CLV_DeletionComparator comparator;
    list.SortUsingComparator(comparator);
    CLV_Array<CLV_Deletion> kept;
    for (CLV_Deletion* deletion : list) {
      if (kept.Count() == 0 || !comparator.IsEqual(*deletion, *kept[kept.Count() - 1]))
        kept.AddObject(deletion);
    }
    list.CopyFrom(kept, 0, kept.Count());
  }
  second.Deletions().CopyFrom(list, 0, list.Count());
}

// One pass over `from`'s entries, looking them up in `to`.
inline void TranscribedPass(CLV_Document& from, CLV_Document& to) {
  const CLV_PasswordDataUUIDComparator byUUID;
  const CLV_DeletionComparator byDeletion;
  const CLV_PasswordDataComparator byVersion;
  CLV_Array<CLV_PasswordData> noted;
  for (uint32_t i = 0; i < from.AllEntries().Count(); ++i) {
    CLV_PasswordData* entry = from.AllEntries()[i];
    const auto matches = to.AllEntries().FilteredArray(*entry, byUUID, true);
    if (matches->Count() == 0) {
      const CLV_Deletion probe(entry->UUID(), static_cast<uint16_t>(entry->RecordChecksum()));
      if (to.Deletions().ContainsObject(probe, byDeletion)) {
        noted.AddObject(entry);
      } else {
        to.AllEntries().AddObject(entry);
      }
    } else if (!byVersion.IsEqual(*entry, *matches->ObjectAtIndex(0))) {
      // Held when any entry of that UUID is the same version, not only the first one.
      const auto sameVersion = to.AllEntries().FilteredArray(*entry, byVersion, true);
      if (sameVersion->Count() == 0) to.AllEntries().AddObject(entry);
    }
  }
  for (CLV_PasswordData* entry : noted) from.AllEntries().RemoveObject(entry);
}

inline void TranscribedMerge(CLV_Document& first, CLV_Document& second, int32_t mode) {
  if (first.ReferenceBuffer().Compare(second.ReferenceBuffer()) != 0)
    LV_THROW_CODE(kLVErrorMastersDiffer, "CLV_Synchronize::VerifyMastersCompatible");
  if (mode == 1 || mode == 2) {
    CLV_Document& target = mode == 1 ? first : second;
    CLV_Document& source = mode == 1 ? second : first;
    for (CLV_PasswordData* entry : source.AllEntries()) entry->SetChangedSinceSync(false);
    target.AllEntries().CopyFrom(source.AllEntries(), 0, source.AllEntries().Count());
    target.Deletions().CopyFrom(source.Deletions(), 0, source.Deletions().Count());
  } else if (mode != 3) {
    TranscribedMergeDeletions(first, second);
    TranscribedPass(first, second);
    TranscribedPass(second, first);
  }
  second.SetPartnerUUID(first.EnsureDocumentUUID());
  first.SetPartnerUUID(second.EnsureDocumentUUID());
}

}  // namespace lvtest
