#pragma once
// The HTTP client's debug trace goes into the diagnostic log, which users attach to support
// requests: no credential may reach it. Before a traced text is written, authorization headers,
// the password part of URLs, OAuth signatures, tokens and token secrets, and every secret the client
// knows (its password, OAuth consumer secret, token and token secret) become "***".

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kLVRedacted = "***";

// The text with every credential replaced; secrets that are empty are ignored.
std::string LVRedactTrace(std::string_view text, const std::vector<std::string_view>& secrets);

// Bytes of a body as loggable text: control characters other than tab and line ends, and bytes
// that are not UTF-8, become ".".
std::string LVPrintableTrace(std::string_view bytes);
