#pragma once
// How a run of the tool ends. Freeing an open wallet entry by entry, each of its secret blocks
// wiped and given back on its own, cost a listing of a large wallet about a fifth of its time,
// only for the process to end right after. So the wallets a command opened stay as they are
// until the end, and the end wipes the secure heap's memory whole, in one pass, and leaves the
// process at once: no secret outlives the process, none is freed piece by piece.

#include <memory>

class CLV_Document;

// Keeps a document that is done with until the process ends.
void CliKeepUntilProcessEnd(std::unique_ptr<CLV_Document> document);

// Writes out what is still buffered, wipes every secret block (the kept documents' too) and ends
// the process with the exit code, running no more destructors: the memory they would release is
// wiped already. (Under a sanitizer the process exits the ordinary way.)
[[noreturn]] void CliEndProcess(int exitCode);
