#pragma once
// UTF-8 as Lockvale stores it: the core keeps every text as UTF-8 and the desktop program and
// phones read it so, so the tool never stores bytes that are not well-formed UTF-8.

#include <cstddef>
#include <cstdint>
#include <string_view>

// Decodes the character at text[i] into code; returns its length in bytes, or 0 for a malformed
// sequence (a stray or missing continuation byte, an overlong form, a surrogate, or a value above
// U+10FFFF).
size_t CliDecodeUtf8(std::string_view text, size_t i, uint32_t& code);

// True when the whole text is well-formed UTF-8.
bool CliIsValidUtf8(std::string_view text);
