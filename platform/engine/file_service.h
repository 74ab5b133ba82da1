#pragma once

// File access for the engine: every caller-side path goes through one place so a simulated phone can map
// device paths like "/storage/emulated/0/..." into a folder on the host.

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A failed file operation; the message names the operation, the caller's path and the reason.
class FileError : public std::runtime_error {
 public:
  FileError(std::string_view operation, std::string_view path, std::string_view reason);

  const std::string& Operation() const { return operation_; }
  const std::string& Path() const { return path_; }
  // Why it failed, without the operation and the path ("Is a directory").
  const std::string& Reason() const { return reason_; }

 private:
  std::string operation_;
  std::string path_;
  std::string reason_;
};

// A step of writing (or deleting) a file, where a fault can be injected for tests.
enum class WriteStep { Write, Flush, Sync, Rename, Delete };

// For tests: makes the Nth write, flush (close), sync or rename fail with `error` (ENOSPC for a full disk,
// EROFS for a read-only file system, EIO for a failing device). With `cutShort` a write step first writes
// half of its bytes, as a disk that fills up midway does.
struct WriteFault {
  WriteStep step = WriteStep::Write;
  int nth = 1;  // counted from when the fault is set, over every writer of the service
  int error = ENOSPC;
  bool cutShort = false;
};

// One per engine. Configure the device root before other threads use the service; the operations keep no
// state of their own, so concurrent calls are as safe as the underlying file system calls.
//
// Paths are caller-side strings with "/" separators. Without a device root they are used as given. With a
// device root, absolute paths are normalised lexically and placed inside the root, and a ".." that would
// climb above it is a FileError; relative paths are still used as given. Empty paths and paths containing a
// NUL byte are errors. Symbolic links inside the root are followed as the operating system does.
class FileService {
 public:
  void SetDeviceRoot(std::optional<std::filesystem::path> root);
  const std::optional<std::filesystem::path>& DeviceRoot() const { return deviceRoot_; }

  std::filesystem::path Resolve(std::string_view path) const;

  // These three report false for an empty path instead of throwing.
  bool Exists(std::string_view path) const;
  bool FileExists(std::string_view path) const;
  bool DirectoryExists(std::string_view path) const;

  // Creates the parents too; an existing folder is fine.
  void CreateDirectory(std::string_view path) const;
  // Entries come in the order the operating system lists them, not sorted, each as Combine(path, name).
  std::vector<std::string> ListFiles(std::string_view path) const;
  std::vector<std::string> ListDirectories(std::string_view path) const;

  // A leading UTF-8 byte-order mark is skipped.
  std::string ReadAllText(std::string_view path) const;
  std::vector<std::uint8_t> ReadAllBytes(std::string_view path) const;
  // Both replace the file through a temporary file in the same folder and a rename, so readers see either
  // the old or the new content and a failed write leaves the old file intact. The folder must exist.
  void WriteAllText(std::string_view path, std::string_view text) const;
  void WriteAllBytes(std::string_view path, std::span<const std::uint8_t> bytes) const;
  // Creates the file if missing; the folder must exist. When given, `written` is set to the bytes the file
  // took, also when the call throws, so a caller can go on after a failure without writing anything twice.
  void AppendAllText(std::string_view path, std::string_view utf8, std::size_t* written = nullptr) const;

  // A missing file is fine; a folder is an error.
  void DeleteFile(std::string_view path) const;
  // A missing folder is fine. Deleting the file system root or the device root itself is refused.
  void DeleteDirectory(std::string_view path, bool recursive) const;

  // Pure string helpers on caller-side paths; they never touch the file system. A leading dot (".profile")
  // does not start an extension.
  static std::string GetDirectoryName(std::string_view path);
  static std::string GetFileName(std::string_view path);
  static std::string GetFileNameWithoutExtension(std::string_view path);
  static std::string GetExtension(std::string_view path);
  static std::string Combine(std::string_view a, std::string_view b);
  // Whether `path` is `folder` or lies below it, comparing whole names: "/data_user" is not inside "/data".
  static bool IsInFolder(std::string_view path, std::string_view folder);

  // For tests: the fault to inject, replacing any earlier one; none clears it. It fires once. With
  // `pathPart` only files whose caller-side path contains that text count.
  void SetWriteFault(std::optional<WriteFault> fault, std::string pathPart = {});

 private:
  struct FaultState {
    std::mutex mutex;
    std::optional<WriteFault> fault;
    std::string pathPart;
    int seen = 0;
  };
  // 0, or the errno the fault injects at this step; cuts `data` to half for a write cut short.
  int InjectedFailure(WriteStep step, std::string_view path, std::span<const char>* data = nullptr) const;
  // Writes all of `data` unless a fault is injected; 0 or an errno value.
  int WriteWithFaults(int fd, std::string_view path, std::span<const char> data, std::size_t& written) const;

  std::filesystem::path ResolveFor(std::string_view operation, std::string_view path) const;
  std::vector<std::string> ListEntries(std::string_view operation, std::string_view path,
                                       bool wantDirectories) const;
  void ReplaceFile(std::string_view operation, std::string_view path, std::span<const char> data) const;

  std::optional<std::filesystem::path> deviceRoot_;
  std::shared_ptr<FaultState> fault_ = std::make_shared<FaultState>();
};

}  // namespace engine
