#pragma once
// A second look at a wallet file's layout. The document's reader skips bytes it does not expect
// between entry records while it looks for the next record, without counting an error; a
// damaged record tag therefore makes a whole entry vanish from what was read. Writing such a
// wallet back would lose that entry, so the tool checks that the records follow one another
// without a gap before it changes a wallet.

#include "runtime/CLV_MemoryBlock.h"

// True when the header sections and then the "Pdat" records fill the file exactly.
bool CliRecordsAreContiguous(const CLV_MemoryBlock& file);
