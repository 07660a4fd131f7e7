#include "CLVWebDavListing.h"

#include <pugixml.hpp>

namespace {

constexpr size_t kMaxNameCharacters = 259;

std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(const pugi::xml_node& node, std::string_view localName) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element && LocalName(child) == localName) return child;
  }
  return {};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first count characters of UTF-8 text, never splitting a character.
std::string_view FirstCharacters(std::string_view text, size_t count) {
  size_t i = 0;
  for (size_t characters = 0; i < text.size() && characters < count; ++characters) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

bool IsCollection(const pugi::xml_node& response) {
  for (pugi::xml_node propstat : response.children()) {
    if (LocalName(propstat) != "propstat") continue;
    if (Child(Child(Child(propstat, "prop"), "resourcetype"), "collection")) return true;
  }
  return false;
}

std::string NameOfHref(std::string_view encoded) {
  std::string path = LVDecodeHref(encoded);
  if (const size_t scheme = path.find("://"); scheme != std::string::npos) {
    const size_t slash = path.find('/', scheme + 3);
    path.erase(0, slash == std::string::npos ? path.size() : slash);
  }
  if (!path.empty() && path.back() == '/') path.pop_back();
  const size_t last = path.rfind('/');
  const std::string_view name =
      last == std::string::npos ? std::string_view(path) : std::string_view(path).substr(last + 1);
  return std::string(FirstCharacters(name, kMaxNameCharacters));
}

}  // namespace

std::string LVDecodeHref(std::string_view href) {
  std::string decoded;
  decoded.reserve(href.size());
  for (size_t i = 0; i < href.size(); ++i) {
    if (href[i] == '%' && i + 2 < href.size()) {
      const int high = HexValue(href[i + 1]);
      const int low = HexValue(href[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(href[i]);
  }
  return decoded;
}

bool LVReadWebDavListing(std::string_view answer, std::vector<std::string>& names) {
  names.clear();
  // Some servers type their dates with an attribute whose prefix they never declare.
  static constexpr std::string_view kDateType = "b:dt=\"dateTime.rfc1123\"";
  std::string text(answer);
  for (size_t at = text.find(kDateType); at != std::string::npos; at = text.find(kDateType, at)) {
    text.erase(at, kDateType.size());
  }

  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto)) return false;
  const pugi::xml_node multistatus = document.document_element();
  if (!multistatus || LocalName(multistatus) != "multistatus") return false;
  for (pugi::xml_node response : multistatus.children()) {
    if (response.type() != pugi::node_element || LocalName(response) != "response") continue;
    const pugi::xml_node href = Child(response, "href");
    if (!href) continue;
    std::string name = NameOfHref(href.child_value());
    if (name.starts_with('.')) continue;
    if (IsCollection(response)) name.push_back('/');
    names.push_back(std::move(name));
  }
  return true;
}

std::vector<std::string> LVParseWebDavListing(std::string_view answer) {
  std::vector<std::string> names;
  LVReadWebDavListing(answer, names);
  return names;
}

namespace {

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// owner null: every lock's token.
void CollectOwnedTokens(const pugi::xml_node& node, const std::string_view* owner,
                        std::vector<std::string>& tokens) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (LocalName(child) != "activelock") {
      CollectOwnedTokens(child, owner, tokens);
      continue;
    }
    const pugi::xml_node lockOwner = Child(child, "owner");
    if (owner != nullptr && (!lockOwner || Trimmed(lockOwner.child_value()) != *owner)) continue;
    const std::string_view token = Trimmed(Child(Child(child, "locktoken"), "href").child_value());
    if (!token.empty()) tokens.emplace_back(token);
  }
}

}  // namespace

std::vector<std::string> LVWebDavLockTokensOwnedBy(std::string_view answer, std::string_view owner) {
  std::vector<std::string> tokens;
  pugi::xml_document document;
  if (!document.load_buffer(answer.data(), answer.size())) return tokens;
  CollectOwnedTokens(document, &owner, tokens);
  return tokens;
}

std::vector<std::string> LVWebDavLockTokens(std::string_view answer) {
  std::vector<std::string> tokens;
  pugi::xml_document document;
  if (!document.load_buffer(answer.data(), answer.size())) return tokens;
  CollectOwnedTokens(document, nullptr, tokens);
  return tokens;
}
