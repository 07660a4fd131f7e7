#pragma once
// What the text and CSV exports share as they go through a list of entries: the user name or
// password as copying would give it, read in place where it refers to nothing, and the entries'
// memory asked for ahead of the row being written.

#include <cstdint>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_String.h"
#include "wallet/CLV_PasswordData.h"

class CLV_EntryTitles;

// The user name (or password) with its references resolved. A text without "[:" refers to
// nothing and is the entry's own, read where the entry keeps it (most texts: resolving copies
// each into a block of its own); a resolved text is put in held, which the caller keeps for as
// long as it reads the result. A reference loop gives the text as stored, so that one entry does
// not fail a whole export.
const CLV_String& LVResolvedForExport(const CLV_PasswordData& entry, bool userNameField,
                                      const CLV_EntryTitles& titles, CLV_String& held);

// A list sorted from a foreign stored order visits the entries' memory at random: an export
// writing row i asks for the entry two steps ahead and for the texts of the one a step ahead, so
// that the waits for memory overlap instead of coming one after another.
void LVPrefetchExportRows(const CLV_Array<CLV_PasswordData>& entries, uint32_t i);
