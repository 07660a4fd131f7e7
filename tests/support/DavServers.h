#pragma once
// Real WebDAV servers for the tests of the transport and of synchronization, each in its own
// temporary folder on a free port of 127.0.0.1, stopped when the object goes: Apache httpd with
// mod_dav (Basic or Digest authentication, plain HTTP or HTTPS with a certificate made by the
// test), rclone's WebDAV server and nginx with its DAV modules (no locks, and conditions on uploads
// ignored).

#include <grp.h>
#include <openssl/evp.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempDir.h"
#include "support/TestProcess.h"

namespace nettest {

inline constexpr const char* kDavUser = "alice";
inline constexpr const char* kDavPassword = "wonder-Land 7";

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether a server just started listens on its port; one that exited (its port was taken
// meanwhile) or never listens is reaped or stopped, and pid is cleared.
inline bool StartedListening(pid_t& pid, uint16_t port) {
  if (pid <= 0) return false;
  bool exited = false;
  const bool listening = WaitFor([&] {
    if (Exited(pid)) exited = true;
    return exited || Accepts(port);
  });
  if (listening && !exited) return true;
  if (exited) {
    pid = -1;
  } else {
    Stop(pid);
  }
  return false;
}

// A self-signed certificate and its key, made with the openssl tool. Kinds: a certificate
// authority for 127.0.0.1 (what a server of the tests presents), a certificate that says it is
// no authority, and one without the basic-constraints extension.
struct TestCertificate {
  enum class Kind { kAuthority, kNotAuthority, kNoConstraints };
  std::filesystem::path certificate;
  std::filesystem::path key;

  static TestCertificate Make(const std::filesystem::path& folder, const std::string& name, Kind kind) {
    TestCertificate made{folder / (name + ".pem"), folder / (name + ".key")};
    std::vector<std::string> argv = {"openssl",
                                     "req",
                                     "-x509",
                                     "-newkey",
                                     "ec",
                                     "-pkeyopt",
                                     "ec_paramgen_curve:prime256v1",
                                     "-nodes",
                                     "-days",
                                     "2",
                                     "-keyout",
                                     made.key.string(),
                                     "-out",
                                     made.certificate.string()};
    if (kind == Kind::kAuthority) {
      argv.insert(argv.end(), {"-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    } else if (kind == Kind::kNotAuthority) {
      argv.insert(argv.end(), {"-subj", "/CN=leaf", "-addext", "basicConstraints=critical,CA:FALSE"});
    } else {
      const auto config = folder / (name + ".cnf");
      WriteText(config, "[req]\ndistinguished_name=dn\n[dn]\n");
      argv.insert(argv.end(), {"-config", config.string(), "-subj", "/CN=plain"});
    }
    if (!Run(argv, folder / "openssl.log")) made = {};
    return made;
  }
};

// The MD5 of a text in lower-case hexadecimal (the password hash of a Digest user file).
inline std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

class ApacheDav {
 public:
  enum class Auth { kBasic, kDigest };
  static constexpr const char* kRealm = "Lockvale tests";

  // With a certificate, the server speaks HTTPS only.
  explicit ApacheDav(TestCertificate tls = {}, Auth auth = Auth::kBasic)
      : tls_(std::move(tls)), auth_(auth) {}
  explicit ApacheDav(Auth auth) : auth_(auth) {}
  ~ApacheDav() { Stop(pid_); }
  ApacheDav(const ApacheDav&) = delete;
  ApacheDav& operator=(const ApacheDav&) = delete;

  bool Start() {
    const auto root = root_.Path();
    std::filesystem::create_directories(root / "dav");
    std::filesystem::create_directories(root / "lock");
    if (auth_ == Auth::kDigest) {
      // What htdigest writes, without its prompt: user:realm:MD5(user:realm:password).
      const std::string prefix = std::string(kDavUser) + ":" + kRealm + ":";
      WriteText(root / "htpasswd", prefix + Md5Hex(prefix + kDavPassword) + "\n");
    } else if (!Run({"htpasswd", "-cb", (root / "htpasswd").string(), kDavUser, kDavPassword},
                    root / "htpasswd.log")) {
      return false;
    }
    std::string runAs;
    if (::geteuid() == 0) {
      // httpd refuses to serve as root: its workers run as nobody, who must reach the folders.
      const passwd* nobody = ::getpwnam("nobody");
      const group* nogroup = ::getgrnam("nogroup");
      if (nobody == nullptr) return false;
      const gid_t gid = nogroup != nullptr ? nogroup->gr_gid : nobody->pw_gid;
      std::filesystem::permissions(
          root, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                    std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                    std::filesystem::perms::others_exec);
      if (::chown((root / "dav").c_str(), nobody->pw_uid, gid) != 0 ||
          ::chown((root / "lock").c_str(), nobody->pw_uid, gid) != 0)
        return false;
      runAs = "User nobody\nGroup #" + std::to_string(gid) + "\n";
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreePort();
      WriteText(root / "httpd.conf", Config(runAs));
      pid_ = Spawn({"/usr/sbin/apache2", "-f", (root / "httpd.conf").string(), "-DFOREGROUND"},
                   root / "apache.log");
      if (StartedListening(pid_, port_)) return true;
    }
    return false;
  }

  std::string BaseUrl() const {
    return std::string(tls_.certificate.empty() ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(port_) + "/dav/";
  }
  uint16_t Port() const { return port_; }
  std::filesystem::path Folder() const { return root_.Path() / "dav"; }
  std::string Log() const {
    return ReadText(root_.Path() / "apache.log") + ReadText(root_.Path() / "error.log");
  }

 private:
  std::string Config(const std::string& runAs) const {
    const std::string root = root_.Path().string();
    const std::string modules = "/usr/lib/apache2/modules/";
    std::string config = "ServerRoot " + root + "\nPidFile " + root + "/httpd.pid\nErrorLog " + root +
                         "/error.log\nDefaultRuntimeDir " + root + "\nLogLevel warn\nServerName 127.0.0.1\n" +
                         "Listen 127.0.0.1:" + std::to_string(port_) + "\n" + runAs;
    for (const char* module :
         {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user",
          auth_ == Auth::kDigest ? "auth_digest" : "auth_basic", "alias", "dav", "dav_fs"}) {
      config += "LoadModule " + std::string(module) + "_module " + modules + "mod_" + module + ".so\n";
    }
    if (!tls_.certificate.empty()) {
      config += "LoadModule ssl_module " + modules + "mod_ssl.so\nSSLEngine on\nSSLCertificateFile " +
                tls_.certificate.string() + "\nSSLCertificateKeyFile " + tls_.key.string() + "\n";
    }
    config += "DavLockDB " + root + "/lock/DavLock\nAlias /dav " + root + "/dav\n<Directory " + root +
              "/dav>\n  Dav On\n  AuthType " + (auth_ == Auth::kDigest ? "Digest" : "Basic") +
              "\n  AuthName \"" + kRealm + "\"\n  AuthUserFile " + root +
              "/htpasswd\n  Require valid-user\n</Directory>\n";
    return config;
  }

  TempDir root_;
  TestCertificate tls_;
  Auth auth_ = Auth::kBasic;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

class RcloneDav {
 public:
  RcloneDav() = default;
  ~RcloneDav() { Stop(pid_); }
  RcloneDav(const RcloneDav&) = delete;
  RcloneDav& operator=(const RcloneDav&) = delete;

  bool Start() {
    std::filesystem::create_directories(Folder());
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreePort();
      pid_ = Spawn(
          {"rclone", "serve", "webdav", Folder().string(), "--addr", "127.0.0.1:" + std::to_string(port_),
           "--user", kDavUser, "--pass", kDavPassword, "--config", "",
           // Files a test puts into the folder directly are listed at once.
           "--dir-cache-time", "0s"},
          root_.Path() / "rclone.log", {"HOME=" + root_.Path().string()});
      if (StartedListening(pid_, port_)) return true;
    }
    return false;
  }

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::filesystem::path Folder() const { return root_.Path() / "served"; }
  std::string Log() const { return ReadText(root_.Path() / "rclone.log"); }

 private:
  TempDir root_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// nginx with the DAV and DAV-ext modules under Basic authentication: the server of many people's
// own machines. It has no WebDAV locks (LOCK is refused), ignores "If-None-Match" and "If-Match"
// on uploads and makes a collection only from an address ending in "/". One process, no master,
// so that stopping it by its id stops everything it started.
class NginxDav {
 public:
  NginxDav() = default;
  ~NginxDav() { Stop(pid_); }
  NginxDav(const NginxDav&) = delete;
  NginxDav& operator=(const NginxDav&) = delete;

  bool Start() {
    const auto root = root_.Path();
    std::filesystem::create_directories(Folder());
    std::filesystem::create_directories(root / "temp");
    // The user file holds the password's Apache-MD5 hash, as openssl makes it.
    if (!Run({"openssl", "passwd", "-apr1", kDavPassword}, root / "hash")) return false;
    std::string hash = ReadText(root / "hash");
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
    WriteText(root / "htpasswd", std::string(kDavUser) + ":" + hash + "\n");
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreePort();
      WriteText(root / "nginx.conf", Config());
      pid_ = Spawn({"nginx", "-p", root.string(), "-c", (root / "nginx.conf").string(), "-e",
                    (root / "error.log").string()},
                   root / "nginx.log");
      if (StartedListening(pid_, port_)) return true;
    }
    return false;
  }

  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/dav/"; }
  uint16_t Port() const { return port_; }
  std::filesystem::path Folder() const { return root_.Path() / "www" / "dav"; }
  std::string Log() const {
    return ReadText(root_.Path() / "nginx.log") + ReadText(root_.Path() / "error.log");
  }

 private:
  std::string Config() const {
    const std::string root = root_.Path().string();
    std::string temp;
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      temp += "  " + std::string(kind) + "_temp_path " + root + "/temp/" + kind + ";\n";
    return "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + root + "/nginx.pid;\nerror_log " +
           root +
           "/error.log warn;\nload_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n"
           "events { worker_connections 64; }\nhttp {\n  access_log off;\n" +
           temp + "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + ";\n    root " + root +
           "/www;\n    location /dav/ {\n      dav_methods PUT DELETE MKCOL COPY MOVE;\n"
           "      dav_ext_methods PROPFIND OPTIONS;\n      create_full_put_path on;\n"
           "      client_max_body_size 64m;\n      auth_basic \"Lockvale tests\";\n      "
           "auth_basic_user_file " +
           root + "/htpasswd;\n    }\n  }\n}\n";
  }

  TempDir root_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace nettest
