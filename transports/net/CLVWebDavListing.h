#pragma once
// The names in a WebDAV folder, read from the server's answer to PROPFIND with depth 1.
//
// Each "response" of the "multistatus" element gives one name: its "href" percent-decoded,
// without scheme and host and without a trailing "/", cut after its last "/" (at most 259
// characters). A response whose "resourcetype" holds "collection" is a folder and its name gets
// "/" appended; names starting with "." are left out. The folder itself is part of its own
// listing, under its own name with "/". Element prefixes are ignored (servers choose their own
// for the "DAV:" namespace).
//
// An answer that is not a WebDAV listing (not XML, cut off, or XML whose root is no
// "multistatus": a web page, a server's error text) is refused: false, and no names. Taking it
// for an empty folder would send wallets to whatever answered.

#include <string>
#include <string_view>
#include <vector>

bool LVReadWebDavListing(std::string_view answer, std::vector<std::string>& names);
// The names alone; an answer that is no listing gives none.
std::vector<std::string> LVParseWebDavListing(std::string_view answer);

// Percent-decoding of an href ("%20" becomes " "; a "%" without two hex digits stays).
std::string LVDecodeHref(std::string_view href);

// The tokens of the write locks on a resource whose owner is exactly the given text, read from
// the "lockdiscovery" property of the server's answer to PROPFIND: each "activelock" whose
// "owner" text (trimmed) equals owner gives its "locktoken"/"href" text. An answer that is not
// XML gives none.
std::vector<std::string> LVWebDavLockTokensOwnedBy(std::string_view answer, std::string_view owner);
// The tokens of every write lock on the resource, whoever owns it.
std::vector<std::string> LVWebDavLockTokens(std::string_view answer);
