#pragma once
// The files a user names on the command line: wallets, import files and export targets.
//
// Only regular files are read or replaced. A named pipe without a writer, a device or a socket
// is refused without waiting on it: the tool looks at what a path names before it opens it, and
// opens without blocking, so that a pipe swapped in meanwhile cannot hold it either. A
// clear-text export is private to its owner from the moment it exists, also when it replaces an
// older file, and it never takes the place of anything but a regular file.

#include <cstdint>
#include <filesystem>
#include <string>

#include "runtime/CLV_MemoryBlock.h"

// Results of the functions below besides 0 and errno values.
constexpr int32_t kCliNotARegularFile = -100;
constexpr int32_t kCliFileTooLarge = -101;

// The largest wallet file read (a memory block's length).
constexpr uint32_t kCliMaxWalletBytes = 0x7FFFFFF0;

// Text for a system error number.
std::string CliSystemError(int error);
// Text for a result of CliFileStatus or CliReadRegularFile: "not a regular file", "the file is too
// large" or the system's text.
std::string CliFileProblem(int32_t result);

// What the path names, following symbolic links, without opening it: 0 for a regular file,
// EISDIR for a folder, kCliNotARegularFile for anything else that exists, or errno (ENOENT
// when nothing is there).
int32_t CliFileStatus(const std::filesystem::path& path);

// Reads the whole regular file at path, of at most limit bytes, into bytes. Returns 0 or a
// result as CliFileStatus, kCliFileTooLarge; bytes is then empty.
int32_t CliReadRegularFile(const std::filesystem::path& path, CLV_MemoryBlock& bytes, uint32_t limit);

// The file a path finally names: saving through a symbolic link replaces the file it points at
// and keeps the link.
std::filesystem::path CliWriteTarget(const std::filesystem::path& path);

// Writes bytes that hold secrets in clear text to the file the path names: a new file of mode
// 0600 written beside it and renamed into its place. A regular file that exists is replaced
// only with overwrite (and the result is 0600 whatever its mode was); anything else there (a
// pipe, a device, a folder, a dangling link) is refused. Failures end the command with exit
// code 4 and a message naming the path; nothing is left behind.
void CliWritePrivateFile(const std::filesystem::path& path, const CLV_MemoryBlock& bytes, bool overwrite);
// The same checks of the target, before anything is written or asked.
void CliCheckPrivateFileTarget(const std::filesystem::path& path, bool overwrite);
