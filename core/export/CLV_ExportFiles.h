#pragma once
// Writing the files of an export: text, web pages, a page list. Every one of them reveals the
// wallet (in clear text, or its titles and structure), so each is private to its owner (0600)
// from the moment it exists, and only a regular file with the export's name is ever replaced:
// never a folder, device or pipe, and never a file that a symbolic link with that name points to
// (in a shared folder such a link may be another user's, aimed at a file of the user's own).
//
// An export of several pages writes them into a folder of their own, the page list last, and
// either all of them or none: the first page that cannot be written ends the export, and every
// page it wrote and every folder it made is removed again, so that no list ever links pages that
// are missing.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "export/CLV_ExportPieces.h"
#include "export/CLV_TextSink.h"
#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_MemoryBlock.h"

// One file of an export: its name in the export's folder and its bytes.
struct CLV_ExportFile {
  std::string name;
  CLV_MemoryBlock bytes;
};

// One file of an export whose text is made while it is written: its name in the export's folder
// and what hands its text (UTF-8) to the sink.
struct CLV_ExportTextFile {
  std::string name;
  std::function<void(CLV_TextSink& sink)> makeText;
};

// Writes one export file at the path: 0 or errno / a kLVFileError code (kLVFileErrorLink for a
// link at the path, EEXIST for a file there when existing is kKeep). Nothing is left behind on a
// failure.
int32_t LVWriteExportFile(const std::filesystem::path& path, const CLV_MemoryBlock& bytes,
                          LVExistingFile existing);

// Writes one export file whose bytes are made while it is written: makeBytes hands them to the
// writer piece by piece, as they are to be in the file. Returns as LVWriteExportFile; an exception
// of makeBytes comes out of the call once the part already written is gone. (makeBytes may be
// called a second time, as makeText below.)
int32_t LVWriteExportFileFrom(const std::filesystem::path& path,
                              const std::function<void(const LVExportPiecesWriter& write)>& makeBytes,
                              LVExistingFile existing);

// Writes one export file of a text that is made while it is written: makeText hands the text
// (UTF-8) to the sink piece by piece, and the file gets the bytes LVTextFileBytes gives for the
// whole text. Returns as LVWriteExportFile; an exception of makeText comes out of the call once
// the part already written is gone. (On a file system where a temporary file cannot be named
// after it is written, the text is made a second time for a named one.)
int32_t LVWriteExportTextFile(const std::filesystem::path& path,
                              const std::function<void(CLV_TextSink& sink)>& makeText,
                              LVExistingFile existing);

// Writes the files, in their order, into the folder, making it (and any missing folder above
// it, each private to the owner) when it is not there. The folder itself must be a folder, not a
// link to one (kLVFileErrorLink) nor anything else (ENOTDIR). Returns 0, or the first error with
// the path it concerns in failedPath; then nothing the call wrote or made is left.
int32_t LVWriteExportFolder(const std::filesystem::path& folder, const std::vector<CLV_ExportFile>& files,
                            LVExistingFile existing, std::filesystem::path& failedPath);
// The same for files whose texts are made while they are written, each as LVWriteExportTextFile
// writes it. An exception of a file's makeText comes out of the call once nothing the call wrote
// or made is left.
int32_t LVWriteExportTextFolder(const std::filesystem::path& folder,
                                const std::vector<CLV_ExportTextFile>& files, LVExistingFile existing,
                                std::filesystem::path& failedPath);
