// The CA bundle holds exactly the system's certificate authorities.

#include <gtest/gtest.h>

#include "net/CLVCaBundle.h"
#include "support/DavServers.h"
#include "support/TempDir.h"

namespace nettest {
namespace {

class CaBundleTest : public ::testing::Test {
 protected:
  TestCertificate Make(const std::string& name, TestCertificate::Kind kind) {
    TestCertificate made = TestCertificate::Make(folder_.Path(), name, kind);
    EXPECT_FALSE(made.certificate.empty()) << ReadText(folder_.Path() / "openssl.log");
    return made;
  }

  TempDir folder_;
};

TEST_F(CaBundleTest, OnlyCertificatesMarkedAsAuthoritiesAreWritten) {
  const auto authority = Make("authority", TestCertificate::Kind::kAuthority);
  const auto leaf = Make("leaf", TestCertificate::Kind::kNotAuthority);
  const auto plain = Make("plain", TestCertificate::Kind::kNoConstraints);
  const auto second = Make("second", TestCertificate::Kind::kAuthority);
  // One source holding several certificates, as a distribution's bundle does.
  const auto mixed = folder_.Path() / "mixed.pem";
  WriteText(mixed, ReadText(leaf.certificate) + ReadText(second.certificate) + ReadText(plain.certificate));
  const auto target = folder_.Path() / "cafile";
  WriteText(target, "left over from an earlier run\n");

  EXPECT_EQ(CLVCaBundle::WriteBundle({authority.certificate, folder_.Path() / "missing.pem", mixed}, target),
            2);
  EXPECT_EQ(ReadText(target), ReadText(authority.certificate) + ReadText(second.certificate));
}

TEST_F(CaBundleTest, IsWrittenOnceAsCafileInTheDataFolder) {
  const auto authority = Make("authority", TestCertificate::Kind::kAuthority);
  CLVCaBundle bundle(folder_.Path(), {authority.certificate});
  const std::filesystem::path path = bundle.Path();
  EXPECT_EQ(path, folder_.Path() / "cafile");
  EXPECT_EQ(ReadText(path), ReadText(authority.certificate));
  WriteText(path, "changed");
  EXPECT_EQ(bundle.Path(), path);
  EXPECT_EQ(ReadText(path), "changed");
}

TEST_F(CaBundleTest, TheSystemsAuthoritiesAreFound) {
  const auto target = folder_.Path() / "cafile";
  EXPECT_GT(CLVCaBundle::WriteBundle(CLVCaBundle::SystemSources(), target), 10);
}

TEST_F(CaBundleTest, AnUnwritableFolderGivesNoBundle) {
  CLVCaBundle bundle(folder_.Path() / "no" / "such" / "folder", {});
  EXPECT_TRUE(bundle.Path().empty());
}

}  // namespace
}  // namespace nettest
