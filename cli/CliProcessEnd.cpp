#include "CliProcessEnd.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/CLV_SecureHeap.h"
#include "wallet/CLV_Document.h"

namespace {

// Never destroyed: the process ends through CliEndProcess while they are here. Should a program
// that links the tool's parts end otherwise, the documents are freed, and wiped, as usual.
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
  CLV_SecureHeap::WipeEverything();
  ::_exit(exitCode);
}
