// Speed of the HTML export, measured side by side in one run:
//   1. exporting a wallet of 10,000 entries as one page (CLV_GenerateHTML, the shipped page
//      template), divided by the time our Blowfish needs to encrypt as many bytes as the page has
//      (the raw cipher work the export cannot avoid is far smaller: this says what the text work
//      around it costs);
//   2. the same page divided by OpenSSL's Blowfish over those bytes, for scale.
// With --write-page PATH the page is also written (UTF-8) for bench/bench_html_page.py, which
// measures how long a browser takes to decrypt it.
// Build in a Release build folder. Usage: bench_html_export [entries] [--write-page PATH]

// OpenSSL's low-level Blowfish is deprecated; it is the reference here on purpose.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/blowfish.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "BenchWallets.h"
#include "export/CLV_GenerateHTML.h"
#include "wallet/CLV_BlowFish.h"
#include "wallet/CLV_Document.h"

namespace {

using Clock = std::chrono::steady_clock;

double Best(int runs, const std::function<void()>& action) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    action();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

CLV_String ReadTemplate(const char* name) {
  std::ifstream file(std::string(LV_SOURCE_DIR "/lockvalewin/resources/lvsys/") + name, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read the template %s\n", name);
    std::exit(1);
  }
  std::stringstream text;
  text << file.rdbuf();
  return CLV_String(text.str());
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t entries = 10000;
  const char* pagePath = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--write-page" && i + 1 < argc) {
      pagePath = argv[++i];
    } else {
      entries = static_cast<uint32_t>(std::atol(argv[i]));
    }
  }

  CLV_Document document;
  document.SetPassword(CLV_String(lvbench::kPassword));
  if (document.ReadFromBlock(lvbench::MakeWallet(entries)) != 0 || document.AllEntries().Count() != entries) {
    std::fprintf(stderr, "the wallet did not open\n");
    return 1;
  }
  CLV_GenerateHTML generator(document, ReadTemplate("388-page.html"), ReadTemplate("389-link-wrapper.html"),
                             ReadTemplate("390-file-list.html"));
  generator.SetDefaults();

  size_t pageBytes = 0;
  const double exportTime = Best(3, [&] {
    auto pages = generator.GeneratePages(kLVHTMLPlainPages);
    pageBytes = (*pages)[0]->content.Length();
    if (pagePath != nullptr) {
      std::ofstream out(pagePath, std::ios::binary);
      out.write(reinterpret_cast<const char*>((*pages)[0]->content.Bytes()), (*pages)[0]->content.Length());
      pagePath = nullptr;
    }
  });

  std::vector<uint8_t> bytes(pageBytes / 8 * 8 + 8, 0x5A);
  const double ourCipher = Best(5, [&] { document.Cipher().EncryptBytes(bytes.data(), bytes.size()); });
  BF_KEY key;
  BF_set_key(&key, static_cast<int>(std::char_traits<char>::length(lvbench::kPassword)),
             reinterpret_cast<const unsigned char*>(lvbench::kPassword));
  const double openSsl = Best(5, [&] {
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) BF_ecb_encrypt(&bytes[i], &bytes[i], &key, BF_ENCRYPT);
  });

  std::printf("Exporting %u entries as one page of %.1f MB: %.3f s\n", entries, pageBytes / 1e6, exportTime);
  std::printf("1. export / our Blowfish over the page's bytes (%.4f s): %.1f\n", ourCipher,
              exportTime / ourCipher);
  std::printf("2. export / OpenSSL's Blowfish over the page's bytes (%.4f s): %.1f\n", openSsl,
              exportTime / openSsl);
  return 0;
}
