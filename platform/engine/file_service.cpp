/*
 * Turns caller-side paths into host paths and does whole-file reads, replacements, appends,
 * listings and deletions on them, reporting failures as FileError. Each operation on the file
 * system first passes its path through ResolveFor, while errors keep quoting the path the caller
 * gave. Replacing writes build a temporary file next to the target and rename it over the target;
 * appends write to the target directly. Both send their bytes through WriteWithFaults and ask
 * InjectedFailure at the later steps, so a test fault takes the same error route as a real one.
 * The fault is the shared state that const operations change, under its own mutex; the path-name
 * helpers at the end work on text alone.
 */
#include "platform/engine/file_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

#include "platform/engine/printable_text.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Owns a POSIX file descriptor.
class UniqueFd {
 public:
  // Takes ownership of the descriptor, including the -1 of a failed open, so errno must be read
  // before another call can overwrite it.
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes explicitly so the caller can see a failed flush; returns 0 or an errno value.
  int Close() {
    // Giving up the descriptor before closing it keeps the destructor from closing the same number
    // again, which by then could belong to another thread's file.
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::string ErrnoText(int error) {
  return std::generic_category().message(error);
}

// Returns 0 or an errno value; `written` counts the bytes the file took, also on failure.
int WriteFully(int fd, std::span<const char> data, std::size_t& written) {
  written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

// Reads straight into the caller's container: one allocation of the file's size, no second copy.
template <class Buffer>
Buffer ReadFile(std::string_view operation, std::string_view callerPath, const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) throw FileError(operation, callerPath, ErrnoText(errno));
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) throw FileError(operation, callerPath, ErrnoText(errno));
  if (S_ISDIR(info.st_mode)) throw FileError(operation, callerPath, ErrnoText(EISDIR));
  Buffer content;
  // The size is a hint only: the file may grow or shrink while it is read.
  std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 64 * 1024;
  // The spare byte in the capacity lets the end be detected without growing: a 100-byte file gets
  // 101 bytes of room, the first read returns 100 and the next returns 0. A reported size of 0
  // starts with 64 KiB instead, since some special files report no size yet have content.
  std::size_t used = 0;
  content.resize(capacity);
  while (true) {
    // There must be room left before each read: a read of zero bytes returns 0, which would look
    // like the end of the file and cut the content short.
    if (used == content.size()) content.resize(content.size() * 2);
    const ssize_t n = ::read(fd.Get(), content.data() + used, content.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(operation, callerPath, ErrnoText(errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  // Trims the unused tail, so the result has exactly the bytes read even when the file changed
  // size meanwhile.
  content.resize(used);
  return content;
}

// The process id separates processes and the atomic counter separates calls within one process.
// The random part makes a clash with a file left behind by an earlier process unlikely. The O_EXCL
// open in ReplaceFile turns a remaining clash into an error instead of sharing a file.
std::string TempSuffix() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  return ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(random());
}

}  // namespace

// Only the message uses the printable form of the path; Path() returns the caller's bytes
// unchanged.
FileError::FileError(std::string_view operation, std::string_view path, std::string_view reason)
    : std::runtime_error(std::string(operation) + " \"" + PrintableText(path) + "\": " + std::string(reason)),
      operation_(operation),
      path_(path),
      reason_(reason) {}

void FileService::SetDeviceRoot(std::optional<fs::path> root) {
  // ResolveFor builds on this normalised form and DeleteDirectory compares against it, so the root
  // is normalised once here. Passing none turns the mapping off.
  if (root) root = root->lexically_normal();
  deviceRoot_ = std::move(root);
}

fs::path FileService::Resolve(std::string_view path) const {
  return ResolveFor("Resolve", path);
}

// `operation` only labels the error, so a failure names the public method that the caller used.
// The path need not exist, as the work is purely on its text.
fs::path FileService::ResolveFor(std::string_view operation, std::string_view path) const {
  if (path.empty()) throw FileError(operation, path, "empty path");
  if (path.find('\0') != std::string_view::npos) throw FileError(operation, path, "path contains a NUL byte");
  const fs::path callerPath(path);
  if (!deviceRoot_ || !callerPath.is_absolute()) return callerPath;

  // Checked before normalising: lexically_normal silently turns "/.." into "/", which would hide the escape.
  int depth = 0;
  // Tracks how deep the path is below the root. "/a/../b" goes 1, 0, 1 and passes; "/a/../../b"
  // goes 1, 0, -1 and throws. "." and empty names leave the depth alone.
  for (const fs::path& part : callerPath.relative_path()) {
    if (part == "..") {
      if (--depth < 0) throw FileError(operation, path, "path climbs above the device root");
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  // The leading "/" has to go, because joining an absolute path onto the root with operator/ would
  // discard the root. With root "/tmp/dev", "/a/./b" becomes "/tmp/dev/a/b".
  const fs::path inside = callerPath.lexically_normal().relative_path();
  // Paths such as "/" or "/a/.." leave nothing inside; joining an empty path would add a trailing
  // separator to the root.
  return inside.empty() ? *deviceRoot_ : *deviceRoot_ / inside;
}

bool FileService::Exists(std::string_view path) const {
  if (path.empty()) return false;
  std::error_code error;
  // The error_code overload turns a failed lookup, such as a denied one, into false. ResolveFor
  // still throws for a NUL byte or a path that climbs above the root; the two checks below behave
  // the same way.
  return fs::exists(ResolveFor("Exists", path), error);
}

bool FileService::FileExists(std::string_view path) const {
  if (path.empty()) return false;
  std::error_code error;
  return fs::is_regular_file(ResolveFor("FileExists", path), error);
}

bool FileService::DirectoryExists(std::string_view path) const {
  if (path.empty()) return false;
  std::error_code error;
  return fs::is_directory(ResolveFor("DirectoryExists", path), error);
}

void FileService::CreateDirectory(std::string_view path) const {
  const fs::path resolved = ResolveFor("CreateDirectory", path);
  std::error_code error;
  fs::create_directories(resolved, error);
  if (error) throw FileError("CreateDirectory", path, error.message());
  // create_directories reports success when a file already sits at the path.
  if (!fs::is_directory(resolved, error)) throw FileError("CreateDirectory", path, "a file is in the way");
}

std::vector<std::string> FileService::ListFiles(std::string_view path) const {
  return ListEntries("ListFiles", path, false);
}

std::vector<std::string> FileService::ListDirectories(std::string_view path) const {
  return ListEntries("ListDirectories", path, true);
}

std::vector<std::string> FileService::ListEntries(std::string_view operation, std::string_view path,
                                                  bool wantDirectories) const {
  const fs::path resolved = ResolveFor(operation, path);
  std::error_code error;
  // A missing folder, or a path that is not a folder, is reported here through `error`.
  fs::directory_iterator it(resolved, error);
  if (error) throw FileError(operation, path, error.message());
  std::vector<std::string> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // Kept apart from `error` so that an entry whose type can't be read, for instance one that
    // vanished meanwhile, is skipped without ending the listing.
    std::error_code typeError;
    const bool matches = wantDirectories ? it->is_directory(typeError) : it->is_regular_file(typeError);
    // Joined to the caller's path and not the resolved one, so a result can be passed straight
    // back to this service without exposing the host folder.
    if (matches) entries.push_back(Combine(path, it->path().filename().string()));
  }
  // A failed increment makes the iterator equal to the end, so the loop stops as if finished; only
  // this check tells a broken listing from a complete one.
  if (error) throw FileError(operation, path, error.message());
  return entries;
}

std::string FileService::ReadAllText(std::string_view path) const {
  std::string text = ReadFile<std::string>("ReadAllText", path, ResolveFor("ReadAllText", path));
  // Only one mark at the very start is removed; ReadAllBytes keeps it.
  if (text.starts_with(kUtf8Bom)) text.erase(0, kUtf8Bom.size());
  return text;
}

std::vector<std::uint8_t> FileService::ReadAllBytes(std::string_view path) const {
  return ReadFile<std::vector<std::uint8_t>>("ReadAllBytes", path, ResolveFor("ReadAllBytes", path));
}

void FileService::WriteAllText(std::string_view path, std::string_view text) const {
  ReplaceFile("WriteAllText", path, std::span<const char>(text.data(), text.size()));
}

void FileService::WriteAllBytes(std::string_view path, std::span<const std::uint8_t> bytes) const {
  ReplaceFile("WriteAllBytes", path,
              std::span<const char>(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The order is write, sync, close, rename, and the first failure skips the remaining work except
// the close. The target is not touched before the rename, so each earlier failure only has the
// temporary file to remove.
void FileService::ReplaceFile(std::string_view operation, std::string_view path,
                              std::span<const char> data) const {
  const fs::path target = ResolveFor(operation, path);
  std::error_code error;
  // Checked up front so that a folder at the target fails before data is written. An error from
  // the lookup itself is ignored, as the open or the rename then reports the problem.
  if (fs::is_directory(target, error)) throw FileError(operation, path, ErrnoText(EISDIR));
  // Built piecewise: GCC 12 warns falsely (-Wrestrict) on a chained concatenation starting with a literal.
  std::string tempName = ".";
  tempName += target.filename().string();
  tempName += TempSuffix();
  // Must be in the target's own folder: rename replaces a file in one step only within one file
  // system.
  const fs::path temp = target.parent_path() / tempName;

  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd.Valid()) throw FileError(operation, path, ErrnoText(errno));
  std::size_t written = 0;
  int failure = WriteWithFaults(fd.Get(), path, data, written);
  // Without the flush a crash right after the rename could leave an empty file in place of the old one.
  if (failure == 0) failure = InjectedFailure(WriteStep::Sync, path);
  if (failure == 0 && ::fsync(fd.Get()) != 0) failure = errno;
  // Asked even after an earlier failure, because the close below happens in either case and counts
  // as a step for the fault.
  const int injectedClose = InjectedFailure(WriteStep::Flush, path);
  int closeFailure = fd.Close();
  // The descriptor is really closed before the injected error takes the place of its result, so a
  // simulated failure leaks nothing.
  if (injectedClose != 0) closeFailure = injectedClose;
  // Keeps the earliest error, which is nearer the cause than a later one from the close.
  if (failure == 0) failure = closeFailure;
  if (failure == 0) failure = InjectedFailure(WriteStep::Rename, path);
  if (failure == 0 && ::rename(temp.c_str(), target.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temp.c_str());
    throw FileError(operation, path, ErrnoText(failure));
  }
}

void FileService::SetWriteFault(std::optional<WriteFault> fault, std::string pathPart) {
  const std::lock_guard lock(fault_->mutex);
  fault_->fault = fault;
  fault_->pathPart = std::move(pathPart);
  // Restarting the count makes `nth` relative to this call, whatever matched an earlier fault.
  fault_->seen = 0;
}

int FileService::InjectedFailure(WriteStep step, std::string_view path, std::span<const char>* data) const {
  const std::lock_guard lock(fault_->mutex);
  const std::optional<WriteFault>& fault = fault_->fault;
  if (!fault || fault->step != step) return 0;
  // An empty `pathPart` matches each path. Steps of another kind or on other paths return before
  // the counter, so they don't use up `nth`.
  if (!fault_->pathPart.empty() && path.find(fault_->pathPart) == std::string_view::npos) return 0;
  // With `nth` 3 the first two matching steps return 0 and the third fires.
  if (++fault_->seen != fault->nth) return 0;
  if (data != nullptr && fault->cutShort) *data = data->first(data->size() / 2);
  // Copied out first because `fault` refers to the optional that the reset empties. The reset is
  // what makes the fault fire once.
  const int error = fault->error;
  fault_->fault.reset();
  return error;
}

// For 10 bytes and a cut-short ENOSPC fault, `part` shrinks to 5 bytes, `written` becomes 5 and
// ENOSPC is returned. A real error while writing that half wins over the injected one.
int FileService::WriteWithFaults(int fd, std::string_view path, std::span<const char> data,
                                 std::size_t& written) const {
  std::span<const char> part = data;
  written = 0;
  const int injected = InjectedFailure(WriteStep::Write, path, &part);
  // An injected failure that is not cut short writes nothing.
  const int failure = injected == 0 || part.size() < data.size() ? WriteFully(fd, part, written) : 0;
  return failure != 0 ? failure : injected;
}

void FileService::AppendAllText(std::string_view path, std::string_view utf8, std::size_t* written) const {
  std::size_t taken = 0;
  // Zeroed before the path is resolved, so a call that throws early doesn't leave a stale count
  // with the caller.
  if (written) *written = 0;
  const fs::path target = ResolveFor("AppendAllText", path);
  // O_APPEND makes the system place each write at the current end of the file, even if another
  // writer has extended it since the open.
  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!fd.Valid()) throw FileError("AppendAllText", path, ErrnoText(errno));
  int failure = WriteWithFaults(fd.Get(), path, std::span<const char>(utf8.data(), utf8.size()), taken);
  // Stored before the close and before the throw, so the count reaches the caller on both failure
  // routes.
  if (written) *written = taken;
  const int injectedClose = InjectedFailure(WriteStep::Flush, path);
  int closeFailure = fd.Close();
  if (injectedClose != 0) closeFailure = injectedClose;
  if (failure == 0) failure = closeFailure;
  if (failure != 0) throw FileError("AppendAllText", path, ErrnoText(failure));
}

void FileService::DeleteFile(std::string_view path) const {
  const fs::path target = ResolveFor("DeleteFile", path);
  std::error_code error;
  // symlink_status doesn't follow links, so a link to a folder counts as a link and is unlinked,
  // leaving the folder alone.
  if (fs::is_directory(fs::symlink_status(target, error))) {
    throw FileError("DeleteFile", path, ErrnoText(EISDIR));
  }
  // Comes before the unlink, so the file is still there after an injected failure.
  if (const int injected = InjectedFailure(WriteStep::Delete, path); injected != 0)
    throw FileError("DeleteFile", path, ErrnoText(injected));
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) throw FileError("DeleteFile", path, ErrnoText(errno));
}

void FileService::DeleteDirectory(std::string_view path, bool recursive) const {
  const fs::path target = ResolveFor("DeleteDirectory", path);
  // Normalised so that spellings such as "/a/.." are recognised as a root by the comparison.
  const fs::path normal = target.lexically_normal();
  if (normal == normal.root_path() || (deviceRoot_ && normal == *deviceRoot_)) {
    throw FileError("DeleteDirectory", path, "refusing to delete a root folder");
  }
  std::error_code error;
  const fs::file_status status = fs::symlink_status(target, error);
  // Tested before `error`, since a missing path may also set the error code and must still count
  // as success.
  if (status.type() == fs::file_type::not_found) return;
  if (error) throw FileError("DeleteDirectory", path, error.message());
  // A link to a folder ends up here too, because its own type is what was looked up.
  if (status.type() != fs::file_type::directory) throw FileError("DeleteDirectory", path, ErrnoText(ENOTDIR));
  if (recursive) {
    fs::remove_all(target, error);
  } else {
    // Fails on a folder that still has entries, which is what protects the content when
    // `recursive` is false.
    fs::remove(target, error);
  }
  if (error) throw FileError("DeleteDirectory", path, error.message());
}

// Gives "/a" for "/a//b", "/" for "/a", "a/b" for "a/b/" and an empty string for a bare name.
std::string FileService::GetDirectoryName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string_view directory = path.substr(0, slash);
  while (!directory.empty() && directory.back() == '/') directory.remove_suffix(1);
  if (directory.empty()) return "/";
  return std::string(directory);
}

std::string FileService::GetFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Cuts at the last dot only: "a.tar.gz" gives "a.tar", and GetExtension gives ".gz". For "name."
// this returns "name" while GetExtension returns an empty string, so the two parts don't always
// add up to the full name.
std::string FileService::GetFileNameWithoutExtension(std::string_view path) {
  const std::string name = GetFileName(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::string FileService::GetExtension(std::string_view path) {
  const std::string name = GetFileName(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot);
}

std::string FileService::Combine(std::string_view a, std::string_view b) {
  // An absolute `b` replaces `a` entirely, as does an empty `a`; otherwise exactly one "/" is
  // added when `a` lacks it.
  if (a.empty() || b.starts_with('/')) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string joined(a);
  if (!joined.ends_with('/')) joined += '/';
  joined += b;
  return joined;
}

bool FileService::IsInFolder(std::string_view path, std::string_view folder) {
  if (folder.empty()) return false;
  // Normalising first means "/data/../etc" is compared as "/etc" and is not inside "/data". Links
  // are not resolved.
  const fs::path inner = fs::path(path).lexically_normal();
  const fs::path outer = fs::path(folder).lexically_normal();
  auto at = inner.begin();
  for (const fs::path& part : outer) {
    // A trailing "/" leaves an empty last name.
    if (part.empty()) continue;
    // Running out of names means `path` is shorter than `folder`, so a parent is not inside its
    // child.
    if (at == inner.end() || *at != part) return false;
    ++at;
  }
  return true;
}

}  // namespace engine
