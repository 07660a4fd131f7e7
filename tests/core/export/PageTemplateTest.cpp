// The shipped templates of the HTML export, filled by the generator: no tag is left over, every
// section is there, and the page's own script is the one its Content-Security-Policy allows.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "export/CLV_GenerateHTML.h"
#include "wallet/CLV_Document.h"

namespace {

CLV_String Template(const char* name) {
  std::ifstream file(std::string(LV_SOURCE_DIR "/lockvalewin/resources/lvsys/") + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  std::stringstream text;
  text << file.rdbuf();
  return CLV_String(text.str());
}

std::string Sha256Base64(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char encoded[64] = {};
  EVP_EncodeBlock(encoded, digest, sizeof digest);
  return reinterpret_cast<const char*>(encoded);
}

class PageTemplate : public ::testing::Test {
 protected:
  PageTemplate() {
    document.SetPassword(CLV_String("pw"));
    for (const char* category : {"Bank", "", "Bank"}) {
      auto entry = std::make_unique<CLV_PasswordData>();
      entry->SetField(kLVFieldTitle, CLV_String(std::string("Entry ") + category));
      entry->SetField(kLVFieldURL, CLV_String("https://x.example"));
      entry->SetField(kLVFieldPassword, CLV_String("p4ss"));
      entry->SetField(kLVFieldNotes, CLV_String("a\nb"));
      entry->SetField(kLVFieldCategory, CLV_String(category));
      document.AddEntry(std::move(entry));
    }
  }

  std::unique_ptr<CLV_Array<CLV_GeneratedResult>> Generate(int32_t kind, int32_t perFile = -1) {
    CLV_GenerateHTML generator(document, Template("388-page.html"), Template("389-link-wrapper.html"),
                               Template("390-file-list.html"));
    generator.SetDefaults();
    generator.Options().entriesPerFile = perFile;
    return generator.GeneratePages(kind);
  }

  CLV_Document document;
};

TEST_F(PageTemplate, EveryTagIsFilledAndEverySectionWritten) {
  const std::string page = (*Generate(kLVHTMLPlainPages))[0]->content.ToStdString();
  EXPECT_EQ(page.find("[#"), std::string::npos);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(page.substr(page.size() - 7), "</html>");
  const std::regex record(
      "<article class=\"lv-entry\" id=\"lv-e([0-9]+)\" hidden data-lv=\"[01](,0x[0-9a-f]{8})+\">");
  EXPECT_EQ(std::distance(std::sregex_iterator(page.begin(), page.end(), record), std::sregex_iterator()), 3);
  EXPECT_NE(page.find("<li data-index=\"0\" data-records=\"0, 1, 2\"></li>"), std::string::npos);
  EXPECT_NE(page.find("data-count=\"3\" data-lv=\"0,0x"), std::string::npos);
  EXPECT_TRUE(std::regex_search(page, std::regex("data-check=\"0,0x[0-9a-f]{8},0x[0-9a-f]{8}\"")));

  for (const int32_t kind : {kLVHTMLLinkWrapper, kLVHTMLPagesAndList}) {
    const auto results = Generate(kind, 2);
    for (const CLV_GeneratedResult* result : *results)
      EXPECT_EQ(result->content.ToStdString().find("[#"), std::string::npos) << result->name.ToStdString();
  }
}

TEST_F(PageTemplate, TheContentSecurityPolicyAllowsExactlyThePagesOwnScript) {
  const std::string page = (*Generate(kLVHTMLPlainPages))[0]->content.ToStdString();
  std::smatch policy;
  ASSERT_TRUE(std::regex_search(
      page, policy, std::regex("<meta http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\">")));
  const std::string csp = policy[1];
  EXPECT_EQ(csp.rfind("default-src 'none'; ", 0), 0u) << csp;
  std::smatch script;
  ASSERT_TRUE(std::regex_search(page, script, std::regex("<script>([^]*?)</script>")));
  // Only this script runs, nothing injected into the page would. After a change of the script:
  // scripts/update-page-script-hash.py.
  std::smatch scripts;
  ASSERT_TRUE(std::regex_search(csp, scripts, std::regex("script-src ([^;]*)")));
  EXPECT_EQ(scripts[1].str(), "'sha256-" + Sha256Base64(script[1]) + "'");
}

// A browser applies the link wrapper's policy to the page in its frame as well (a data address
// inherits the policy of the document that opens it), so the wrapper must allow the page's own
// script, or the page can never be unlocked there.
TEST_F(PageTemplate, TheLinkWrapperAllowsThePagesOwnScriptInItsFrame) {
  const std::string page = (*Generate(kLVHTMLPlainPages))[0]->content.ToStdString();
  const std::string wrapper = (*Generate(kLVHTMLLinkWrapper))[0]->content.ToStdString();
  const std::regex policyTag("<meta http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\">");
  std::smatch pagePolicy;
  std::smatch wrapperPolicy;
  ASSERT_TRUE(std::regex_search(page, pagePolicy, policyTag));
  ASSERT_TRUE(std::regex_search(wrapper, wrapperPolicy, policyTag));
  const std::string pageCsp = pagePolicy[1];
  const std::string wrapperCsp = wrapperPolicy[1];
  std::smatch pageScripts;
  std::smatch wrapperScripts;
  ASSERT_TRUE(std::regex_search(pageCsp, pageScripts, std::regex("script-src ([^;]*)")));
  ASSERT_TRUE(std::regex_search(wrapperCsp, wrapperScripts, std::regex("script-src ([^;]*)"))) << wrapperCsp;
  EXPECT_EQ(wrapperScripts[1].str(), pageScripts[1].str());
  // Otherwise the wrapper stays as closed as the page: nothing fetched, only data frames.
  EXPECT_EQ(wrapperCsp.rfind("default-src 'none'; ", 0), 0u) << wrapperCsp;
  EXPECT_NE(wrapperCsp.find("frame-src data:;"), std::string::npos) << wrapperCsp;
}

}  // namespace
