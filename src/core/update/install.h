#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::update {

// The executable's name inside an install folder.
inline constexpr const char* kExecutableName = "quillet";
// No update archive of ours unpacks to anything near this; a larger one is refused midway.
inline constexpr std::uint64_t kMaxUnpackedBytes = 2ull << 30;

// Unpacks the tar.gz open at `archive_fd` (read from where it stands) into `staging_dir`, where
// every entry must lie inside the one folder `top_folder`. Refuses, before writing it, an entry
// with an absolute path or a ".." component, one outside `top_folder`, a link whose target is
// absolute or leads out of `top_folder`, and any entry that is not a file, a folder or a link.
// Nothing is written through a link. Fails with code "unsafe_archive" or "bad_archive"; what was
// unpacked before the failure stays in `staging_dir` for the caller to remove.
Result<Unit> unpack_archive(int archive_fd, const std::string& staging_dir,
                            std::string_view top_folder);

// Swaps two folders in one step (renameat2 with RENAME_EXCHANGE): each name then holds the
// other's tree, and at no moment does either name hold nothing.
Result<Unit> exchange_folders(const std::string& a, const std::string& b);

// Removes a tree without following links (a link inside is removed, not what it points to).
Result<Unit> remove_tree(const std::string& path);

// The install folder that may update itself: "<data_dir>/<identifier>.app" when the running
// `executable` (a resolved path) is the "quillet" inside it, the folder holds an install
// manifest naming `identifier`, and the user owns the folder and may write to it and to its
// parent. Otherwise the failure "not available" with the reason in its fields.
Result<std::string> own_install_folder(std::string_view executable, std::string_view data_dir,
                                       std::string_view identifier);

// Whether `folder` holds an install manifest naming `identifier` and an executable "quillet".
Result<Unit> check_install_tree(const std::string& folder, std::string_view identifier);

}  // namespace quillet::update
