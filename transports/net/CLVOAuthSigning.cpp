#include "CLVOAuthSigning.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
// oauth.h uses size_t without including its header.
#include <oauth.h>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_WipeString.h"

namespace {

// liboauth's results are malloc'ed; they may hold the secrets (the PLAINTEXT signature), so
// they are wiped before they are freed.
struct WipedCString {
  char* text = nullptr;
  ~WipedCString() {
    if (text == nullptr) return;
    volatile char* p = text;
    while (*p != '\0') *p++ = '\0';
    std::free(text);
  }
};

std::string Terminated(std::string_view text) {
  return std::string(text);
}

const char* OrNull(const std::string& text) {
  return text.empty() ? nullptr : text.c_str();
}

void Wipe(std::string& text) {
  LVWipeString(text);
}

}  // namespace

std::string LVOAuthSignUrl(std::string_view url, std::string_view method,
                           const CLVOAuthCredentials& credentials) {
  const std::string target = Terminated(url);
  const std::string verb = Terminated(method);
  std::string consumerKey = Terminated(credentials.consumerKey);
  std::string consumerSecret = Terminated(credentials.consumerSecret);
  std::string token = Terminated(credentials.token);
  std::string tokenSecret = Terminated(credentials.tokenSecret);
  WipedCString signedUrl;
  signedUrl.text = oauth_sign_url2(target.c_str(), nullptr, OA_PLAINTEXT, verb.c_str(), consumerKey.c_str(),
                                   consumerSecret.c_str(), OrNull(token), OrNull(tokenSecret));
  Wipe(consumerSecret);
  Wipe(tokenSecret);
  if (signedUrl.text == nullptr) LV_THROW("Can't sign the request", "LVOAuthSignUrl");
  return std::string(signedUrl.text);
}

std::string LVOAuthSignForm(std::string_view url, std::string_view body,
                            const CLVOAuthCredentials& credentials) {
  // liboauth takes the form parameters as the query of the URL and hands them back, signed, as
  // the new body.
  std::string target(url);
  if (!body.empty()) target.append("?").append(body);
  std::string consumerKey = Terminated(credentials.consumerKey);
  std::string consumerSecret = Terminated(credentials.consumerSecret);
  std::string token = Terminated(credentials.token);
  std::string tokenSecret = Terminated(credentials.tokenSecret);
  WipedCString signedBody;
  WipedCString baseUrl;
  baseUrl.text = oauth_sign_url2(target.c_str(), &signedBody.text, OA_PLAINTEXT, "POST", consumerKey.c_str(),
                                 consumerSecret.c_str(), OrNull(token), OrNull(tokenSecret));
  Wipe(consumerSecret);
  Wipe(tokenSecret);
  Wipe(target);
  if (baseUrl.text == nullptr || signedBody.text == nullptr)
    LV_THROW("Can't sign the request", "LVOAuthSignForm");
  return std::string(signedBody.text);
}
