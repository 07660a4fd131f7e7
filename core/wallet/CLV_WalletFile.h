#pragma once
// Reading a wallet file from disk for the document's reader.
//
// The reader refuses anything that does not start with "Fish", or "LV_4" then "Fish", before it
// looks at another byte. A file is therefore looked at first: one that does not start so is read
// no further than those bytes, which the reader then refuses in its own words (so a gigabyte of
// something else costs a few bytes, not a gigabyte). A file that does start so is read whole,
// as the reader needs it.

#include <cstdint>
#include <filesystem>

#include "runtime/CLV_MemoryBlock.h"

// The bytes the reader's first check looks at.
constexpr uint32_t kLVWalletStartLength = 8;

// True when the bytes start as the reader requires ("Fish", or "LV_4" then "Fish").
bool LVHasWalletStart(const CLV_MemoryBlock& start);

// Reads the file for the reader: whole when it starts as a wallet does, else only its first
// kLVWalletStartLength bytes. 0, errno or a kLVFileError code of CLV_PosixSystem, as
// CLV_PosixSystem::ReadWholeFile.
int32_t LVReadWalletFile(const std::filesystem::path& path, CLV_MemoryBlock& bytes);

// Whether the file holds exactly these bytes, read in pieces of a fixed size (never the whole file
// at once). 0 with the answer in same, or the error of opening or reading the file.
int32_t LVFileHoldsBytes(const std::filesystem::path& path, const CLV_MemoryBlock& bytes, bool& same);
