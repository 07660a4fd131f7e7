#pragma once
// OAuth 1.0 signing of a request with the PLAINTEXT method (through liboauth, which is used for
// nothing else: its own HTTP helpers run on another TLS library). The signature is the consumer
// secret and the token secret, each percent-encoded, joined by "&"; the request carries it with
// the consumer key, the token (when there is one), a nonce and a time stamp.

#include <string>
#include <string_view>

struct CLVOAuthCredentials {
  std::string_view consumerKey;
  std::string_view consumerSecret;
  std::string_view token;  // empty: the request is signed with the consumer pair only
  std::string_view tokenSecret;
};

// The URL with the OAuth parameters added to its query.
std::string LVOAuthSignUrl(std::string_view url, std::string_view method,
                           const CLVOAuthCredentials& credentials);

// A form-encoded POST body signed as form parameters: the OAuth parameters join the body's.
std::string LVOAuthSignForm(std::string_view url, std::string_view body,
                            const CLVOAuthCredentials& credentials);
