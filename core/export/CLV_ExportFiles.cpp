#include "export/CLV_ExportFiles.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <vector>

#include "export/CLV_TextFileSink.h"

namespace {

// Makes the folder level by level; made lists the levels that did not exist, outermost first.
int32_t MakeFolders(const std::filesystem::path& folder, std::vector<std::filesystem::path>& made,
                    std::filesystem::path& failedPath) {
  std::filesystem::path level;
  for (const auto& part : folder) {
    level /= part;
    struct stat info {};
    const bool last = level == folder;
    if (::lstat(level.c_str(), &info) == 0) {
      // Above the export's own folder a link is the user's own way of reaching a place.
      if (!last && S_ISLNK(info.st_mode) && ::stat(level.c_str(), &info) != 0) {
        failedPath = level;
        return errno;
      }
      if (last && S_ISLNK(info.st_mode)) {
        failedPath = level;
        return kLVFileErrorLink;
      }
      if (!S_ISDIR(info.st_mode)) {
        failedPath = level;
        return ENOTDIR;
      }
      continue;
    }
    // The pages say which titles the wallet holds: a folder made for them is the owner's alone.
    if (::mkdir(level.c_str(), 0700) != 0) {
      failedPath = level;
      return errno;
    }
    made.push_back(level);
  }
  return 0;
}

// What the writer of pieces throws when the file cannot take them: errno of the write.
struct PiecesNotWritten {
  int32_t error;
};

// The pieces written to fd in as few calls as the system allows; a call that writes part of
// them is followed by one for the rest.
void WritePieces(int fd, std::span<const std::string_view> pieces) {
  std::vector<iovec> vectors;
  vectors.reserve(std::min<size_t>(pieces.size(), IOV_MAX));
  size_t next = 0;
  while (next < pieces.size()) {
    vectors.clear();
    for (; next < pieces.size() && vectors.size() < IOV_MAX; ++next) {
      if (pieces[next].empty()) continue;
      vectors.push_back({const_cast<char*>(pieces[next].data()), pieces[next].size()});
    }
    size_t first = 0;
    while (first < vectors.size()) {
      const ssize_t written = ::writev(fd, vectors.data() + first, static_cast<int>(vectors.size() - first));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) throw PiecesNotWritten{errno};
      if (written == 0) throw PiecesNotWritten{EIO};
      auto left = static_cast<size_t>(written);
      while (first < vectors.size() && left >= vectors[first].iov_len) left -= vectors[first++].iov_len;
      if (left > 0) {
        vectors[first].iov_base = static_cast<char*>(vectors[first].iov_base) + left;
        vectors[first].iov_len -= left;
      }
    }
  }
}

void RemoveWhatWasWritten(const std::vector<std::filesystem::path>& written,
                          const std::vector<std::filesystem::path>& made) {
  for (const auto& path : written) ::unlink(path.c_str());
  // Innermost first; a folder that holds anything else stays.
  for (auto level = made.rbegin(); level != made.rend(); ++level) ::rmdir(level->c_str());
}

// Makes the folder, then writes the files in their order with writeOne(path, file); the first
// failure, or exception, takes back everything written and made.
template <typename File, typename WriteOne>
int32_t WriteFolder(const std::filesystem::path& folder, const std::vector<File>& files,
                    std::filesystem::path& failedPath, const WriteOne& writeOne) {
  std::vector<std::filesystem::path> made;
  if (const int32_t error = MakeFolders(folder, made, failedPath); error != 0) {
    RemoveWhatWasWritten({}, made);
    return error;
  }
  std::vector<std::filesystem::path> written;
  for (const File& file : files) {
    const std::filesystem::path path = folder / file.name;
    int32_t error = 0;
    try {
      error = writeOne(path, file);
    } catch (...) {
      RemoveWhatWasWritten(written, made);
      throw;
    }
    if (error != 0) {
      failedPath = path;
      RemoveWhatWasWritten(written, made);
      return error;
    }
    written.push_back(path);
  }
  return 0;
}

// Writes the file atomically (owner only, no link followed) with what `write` puts into the open
// file. A failure to write the file (WriteError, with its errno) is the result; any other failure
// of the contents is carried past the atomic write, which takes back the temporary file, and
// raised again.
template <class WriteError, class Write>
int32_t WriteCarryingFailure(const std::filesystem::path& path, LVExistingFile existing, const Write& write) {
  std::exception_ptr contentsFailed;
  const int32_t error = CLV_PosixSystem::WriteFileAtomicallyFrom(
      path,
      [&write, &contentsFailed](int fd) -> int32_t {
        contentsFailed = nullptr;
        try {
          write(fd);
          return 0;
        } catch (const WriteError& failed) {
          return failed.error;
        } catch (...) {
          contentsFailed = std::current_exception();
          return ECANCELED;
        }
      },
      LVFilePermissions::kOwnerOnly, existing, LVLinkAtTarget::kRefuse);
  if (contentsFailed) std::rethrow_exception(contentsFailed);
  return error;
}

}  // namespace

int32_t LVWriteExportFile(const std::filesystem::path& path, const CLV_MemoryBlock& bytes,
                          LVExistingFile existing) {
  return CLV_PosixSystem::WriteFileAtomically(
      path, bytes.Bytes(), bytes.Length(), LVFilePermissions::kOwnerOnly, existing, LVLinkAtTarget::kRefuse);
}

int32_t LVWriteExportFileFrom(const std::filesystem::path& path,
                              const std::function<void(const LVExportPiecesWriter& write)>& makeBytes,
                              LVExistingFile existing) {
  return WriteCarryingFailure<PiecesNotWritten>(path, existing, [&makeBytes](int fd) {
    makeBytes([fd](std::span<const std::string_view> pieces) { WritePieces(fd, pieces); });
  });
}

int32_t LVWriteExportTextFile(const std::filesystem::path& path,
                              const std::function<void(CLV_TextSink& sink)>& makeText,
                              LVExistingFile existing) {
  return WriteCarryingFailure<CLV_TextFileSink::WriteFailed>(path, existing, [&makeText](int fd) {
    CLV_TextFileSink sink(fd);
    makeText(sink);
    sink.Finish();
  });
}

int32_t LVWriteExportFolder(const std::filesystem::path& folder, const std::vector<CLV_ExportFile>& files,
                            LVExistingFile existing, std::filesystem::path& failedPath) {
  return WriteFolder(folder, files, failedPath,
                     [existing](const std::filesystem::path& path, const CLV_ExportFile& file) {
                       return LVWriteExportFile(path, file.bytes, existing);
                     });
}

int32_t LVWriteExportTextFolder(const std::filesystem::path& folder,
                                const std::vector<CLV_ExportTextFile>& files, LVExistingFile existing,
                                std::filesystem::path& failedPath) {
  return WriteFolder(folder, files, failedPath,
                     [existing](const std::filesystem::path& path, const CLV_ExportTextFile& file) {
                       return LVWriteExportTextFile(path, file.makeText, existing);
                     });
}
