#include "core/store/plain_store.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/fd.h"
#include "core/os_error.h"
#include "core/random.h"
#include "core/store/store_key.h"

namespace quillet::store {
namespace {

Error io_error(int error_number) { return error_text(os_error(error_number)); }

std::string join(const std::string& dir, std::string_view name) {
  return dir + "/" + std::string(name);
}

}  // namespace

Result<std::string> PlainStore::dir() const {
  if (app_data_dir_.empty()) return error_text("unknown path");
  std::string path = join(app_data_dir_, "sync");
  if (g_mkdir_with_parents(path.c_str(), 0777) != 0) return io_error(errno);
  return path;
}

Result<std::optional<std::string>> PlainStore::get(std::string_view key) const {
  auto folder = dir();
  if (!folder) return folder.error;
  // Only a regular file of the folder's own is a value: a link is not followed, and a named pipe
  // or a device put where a value belongs must neither hang the file thread nor fill memory.
  Fd file(open(join(*folder, key).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ENOENT) return std::optional<std::string>();
    return io_error(errno);
  }
  struct stat st {};
  if (fstat(file.get(), &st) != 0) return io_error(errno);
  if (S_ISDIR(st.st_mode)) return io_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return error_text(kNotAValue);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxValueBytes) return error_text(kValueTooLarge);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t got = read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return io_error(errno);
    }
    if (got == 0) break;
    // The file may grow while it is read.
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxValueBytes)
      return error_text(kValueTooLarge);
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (utf8_error_text(bytes)) return error_text("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(bytes));
}

Result<Unit> PlainStore::set(std::string_view key, std::string_view value) const {
  auto folder = dir();
  if (!folder) return folder.error;
  // A temporary name no key can have (keys start with a letter) and no other write shares, so
  // writing one key never touches another key's file.
  const std::string tmp = join(*folder, "." + std::string(key) + "." + random_hex(6) + ".tmp");
  const std::string target = join(*folder, key);
  Fd file(open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return io_error(errno);
  const auto fail = [&](int error_number) {
    unlink(tmp.c_str());
    return io_error(error_number);
  };
  // fsync before the rename: otherwise a crash can leave the new name pointing at an empty file.
  if (!write_all(file.get(), value) || fsync(file.get()) != 0) return fail(errno);
  if (close(file.release()) != 0) return fail(errno);
  if (rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
  Fd folder_fd(open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder_fd.valid()) fsync(folder_fd.get());
  return Unit{};
}

Result<Unit> PlainStore::remove(std::string_view key) const {
  auto folder = dir();
  if (!folder) return folder.error;
  if (unlink(join(*folder, key).c_str()) != 0 && errno != ENOENT) return io_error(errno);
  return Unit{};
}

}  // namespace quillet::store
