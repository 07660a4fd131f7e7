#include "CliProcessEnd.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/CLV_SecureHeap.h"
#include "wallet/CLV_Document.h"

// Under a sanitizer the process ends the ordinary way, so that its checks at the end still run (the
// leak check, a data race's exit status); the kept documents are then freed, and wiped, block by
// block as any other memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LV_CLI_ORDINARY_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LV_CLI_ORDINARY_EXIT 1
#endif
#endif

namespace {

// Never destroyed when the process ends through CliEndProcess. Under a sanitizer, or should a
// program that links the tool's parts end otherwise, the documents are freed, and wiped, as usual.
std::vector<std::unique_ptr<CLV_Document>>& KeptDocuments() {
  static std::vector<std::unique_ptr<CLV_Document>> documents;
  return documents;
}

}  // namespace

void CliKeepUntilProcessEnd(std::unique_ptr<CLV_Document> document) {
  if (document == nullptr) return;
  try {
    KeptDocuments().push_back(std::move(document));
  } catch (...) {
    // Without room in the list the document is freed here, the usual way.
  }
}

void CliEndProcess(int exitCode) {
  // The tool writes its output straight to the file descriptors; a log may still be buffered.
  std::fflush(nullptr);
#ifdef LV_CLI_ORDINARY_EXIT
  std::exit(exitCode);
#else
  CLV_SecureHeap::WipeEverything();
  ::_exit(exitCode);
#endif
}
