#pragma once
// The self-decrypting HTML export: a wallet turned into web pages that show their entries only
// after the master password is typed into the page.
//
// Every entry's details and the list of in-page indexes are encrypted with the wallet's own
// Blowfish key (ECB, zero padding, big-endian halves) and written into the page as an "encrypted
// array text": a marker ("0" for ASCII data, "1" for UTF-16 big-endian data), then ",0x" and
// eight lowercase hex digits for every 32-bit big-endian word of ciphertext. The page's own
// script (part of the page template) decrypts them; it accepts a typed password when the page's
// "[#HASH#]" decrypts to "530614".
//
// The generator works on template texts (UTF-8), so that the desktop program and the
// command-line tool share them; see CLV_TemplateText for how tags are filled. Pages are built in
// wiping buffers: the clear text of an entry never sits in memory that is released unwiped.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "export/CLV_TemplateText.h"
#include "export/CLV_TextBuilder.h"
#include "export/CLV_TextSink.h"
#include "runtime/CLV_Array.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"
#include "runtime/CLV_System.h"
#include "wallet/CLV_EntryTitles.h"
#include "wallet/CLV_OneIndex.h"
#include "wallet/CLV_PasswordData.h"

class CLV_Document;

enum CLV_HTMLExportKind : int32_t {
  kLVHTMLPlainPages = 0,
  kLVHTMLDataAddress = 1,   // each page's content becomes a data: address
  kLVHTMLLinkWrapper = 2,   // each page's data address wrapped in the link wrapper template
  kLVHTMLPagesAndList = 3,  // plain pages named 0, 1, ... plus the file list page "index"
};

enum CLV_HTMLGrouping : int32_t {
  kLVGroupByTitle = 1,
  kLVGroupByCategory = 4,
};

// Codes raised by the generator besides code 8 (cancelled) and 27 (byte-order mark).
enum CLV_HTMLExportError : int32_t {
  kLVErrorExportNoKey = 23,
  kLVErrorExportEntriesPerFileZero = 24,
  kLVErrorExportUnknownGrouping = 25,
};

// One generated page: its text (UTF-8) and its file name without extension.
class CLV_GeneratedResult : public CLV_Object {
 public:
  CLV_GeneratedResult(CLV_String pageName, CLV_String pageContent)
      : name(std::move(pageName)), content(std::move(pageContent)) {}
  CLV_String name;
  CLV_String content;
};

// One page of an export, made only while it is written: its file name without extension, and
// what hands its text (UTF-8) to a sink piece by piece. The generator that gave it must outlive it.
struct CLV_PageToWrite {
  CLV_String name;
  std::function<void(CLV_TextSink& out)> write;
};

struct CLV_HTMLExportOptions {
  int32_t entriesPerFile = -1;   // -1: unlimited; 0 is refused (code 24)
  int32_t entriesPerIndex = -1;  // -1: unlimited
  bool serifFont = false;
  int32_t fontSizeIncrease = 0;
  int32_t timeoutSeconds = 120;  // below 1: 120
  bool colorDigits = true;
  CLV_String noCategory{"No Category"};
  CLV_String all{" (All)"};
  CLV_String byTitle{" By Title"};
  CLV_String byTitleAll{" By Title (All)"};
  CLV_String versionText{"Unknown (Unknown)"};
  CLV_String userNameLabel{"Username"};
  CLV_String passwordLabel{"Password"};
};

class CLV_GenerateHTML {
 public:
  // Told the fraction done before each step of a page; setting cancel stops the export (code 8).
  using ProgressHook = std::function<void(CLV_ProgressRecord& progress)>;

  // The document is not owned and must outlive the generator. Templates: the page (388), the
  // link wrapper (389) and the file list (390).
  CLV_GenerateHTML(const CLV_Document& document, CLV_String pageTemplate, CLV_String linkWrapper,
                   CLV_String fileList);

  void SetDefaults() { options_ = CLV_HTMLExportOptions(); }
  CLV_HTMLExportOptions& Options() { return options_; }
  const CLV_HTMLExportOptions& Options() const { return options_; }
  // By default the core's progress hook (CLV_System::ReportProgress, kind 1).
  void SetProgressHook(ProgressHook hook) { progress_ = std::move(hook); }

  // Every entry of the wallet as pages of the given kind, each made whole. Code 23 when the
  // wallet has no key.
  std::unique_ptr<CLV_Array<CLV_GeneratedResult>> GeneratePages(int32_t kind);
  // The same pages, in the same order and with the same names, each made as it is written: no
  // page is ever held whole, nor its data address. A link wrapper page makes its page once for
  // every place its template puts the address. Codes 23 and 24 before any page is made.
  std::vector<CLV_PageToWrite> PagesToWrite(int32_t kind);
  // Every entry of the wallet as the one page that GeneratePages(kLVHTMLPlainPages) makes when
  // entriesPerFile is unlimited (it is not read here), handed to out piece by piece as it is
  // made: the page is never held whole. Code 23 when the wallet has no key.
  void StreamPage(CLV_TextSink& out);
  // One result per page: the by-title pages of entriesPerFile entries and, when that is
  // limited, the by-category pages after them. Code 24 when entriesPerFile is 0.
  std::unique_ptr<CLV_Array<CLV_GeneratedResult>> GeneratePagesForEntries(
      const CLV_Array<CLV_PasswordData>& entries);
  // Appends one page of the entries, labelled, to out. Code 8 when the progress hook cancels.
  void StreamOnePage(const CLV_Array<CLV_PasswordData>& entries, const CLV_String& label,
                     CLV_TextBuilder& out);
  // The same page handed to out in pieces of about kPieceBytes (a record or an index is never
  // cut), each wiped once out has taken it.
  void StreamOnePage(const CLV_Array<CLV_PasswordData>& entries, const CLV_String& label, CLV_TextSink& out);
  static constexpr size_t kPieceBytes = 128 * 1024;
  // The entries grouped by title (1) or category (4) in groups of at most size entries (-1:
  // unlimited), each group labelled and holding the positions of its entries in the list given
  // (by identity). Code 25 for another grouping; code 24 for size 0.
  std::unique_ptr<CLV_Array<CLV_OneIndex>> DataGroupingIndices(int32_t grouping,
                                                               const CLV_Array<CLV_PasswordData>& entries,
                                                               int32_t size) const;

  // Appends the encrypted array text of the text (UTF-8). Code 27 when the text, converted to
  // UTF-16, starts with a byte-order mark; "not ready to encrypt handle" without a key.
  void Encrypt(std::string_view text, CLV_TextBuilder& out) const;
  CLV_String Encrypt(const CLV_String& text) const;
  static void Base64Encode(std::span<const uint8_t> bytes, CLV_TextBuilder& out);

 private:
  struct StyleValues;
  StyleValues Style() const;
  class RecordPattern;
  class PageOutput;
  void StreamOnePage(const CLV_Array<CLV_PasswordData>& entries, const CLV_String& label, PageOutput& out);
  void AppendRecord(RecordPattern& recordPattern, std::span<const CLV_TagValue> pageTags,
                    const CLV_EntryTitles& titles, const CLV_PasswordData& entry, uint32_t position,
                    CLV_TextBuilder& out) const;
  void FillSecret(RecordPattern& recordPattern, std::span<const CLV_TagValue> tags,
                  const CLV_EntryTitles& titles, const CLV_PasswordData& entry, CLV_TextBuilder& out) const;
  // The page's index sections: each group's list of record positions, then the encrypted menu of
  // the groups' titles. Each group is a step of the progress.
  void StreamIndexes(const CLV_Array<CLV_OneIndex>& indexes, std::string_view indexPattern,
                     std::span<const CLV_TagValue> pageTags, uint32_t& done, uint32_t total,
                     PageOutput& out) const;
  void StreamSecretMenu(const CLV_Array<CLV_OneIndex>& indexes, std::string_view menuBlock,
                        std::span<const CLV_TagValue> pageTags, uint32_t& done, uint32_t total,
                        CLV_TextBuilder& out) const;
  void Step(uint32_t done, uint32_t total) const;
  // One page of the entries of the group, as the kind has it.
  void WriteGroupPage(const CLV_OneIndex& group, int32_t kind, CLV_TextSink& out);
  void WriteDataAddress(const CLV_Array<CLV_PasswordData>& entries, const CLV_String& label,
                        CLV_TextSink& out);
  void WriteLinkPage(const CLV_Array<CLV_PasswordData>& entries, const CLV_String& label, CLV_TextSink& out);
  // The file list page, linking the pages "0.html", "1.html", ... by their labels.
  void WriteFileList(const std::vector<CLV_String>& labels, CLV_TextSink& out) const;

  const CLV_Document& document_;
  CLV_String pageTemplate_;
  CLV_String linkWrapper_;
  CLV_String fileList_;
  CLV_HTMLExportOptions options_;
  ProgressHook progress_;
  // Every page of one export carries the same date: a link page makes its page once for each
  // place the wrapper names it, and the copies must not differ when the day changes between them.
  uint32_t exportTime_ = CLV_System::Now();
};
