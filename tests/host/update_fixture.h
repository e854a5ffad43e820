/*
 * Builds the raw material of the update tests: temporary folders, signed files and tar.gz archives
 * that may hold entries a sound release would not. A test makes a TempFolder, describes an archive
 * as TarEntry values through the small factories, writes it with write_tar_gz and signs the
 * finished file with a MinisignKey. That order matters, since the signature covers the bytes on
 * disk. Failing to make a folder, run minisign or open an archive for writing throws, which fails
 * the test at its setup.
 */
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quillet::testing {

namespace fs = std::filesystem;

// A temporary folder, removed with everything in it.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp replaces the six X's in place, so it needs a mutable string and the final name is
    // read back from `pattern`.
    std::string pattern = (fs::temp_directory_path() / "quillet-update-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    // Resolves links in the temporary directory's own path, so paths built from it can be compared
    // as text with resolved ones.
    path = fs::canonical(pattern);
  }
  ~TempFolder() {
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

inline void write_file(const fs::path& file, std::string_view bytes) {
  // Truncation lets a test replace an earlier file at the same path. The parent folder must exist
  // already.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing file and an empty one both give "", so a test that must tell them apart has to check
  // existence itself.
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs a shell command whose arguments are the test's own temporary paths; true when it worked.
inline bool run_quietly(const std::string& command) {
  // The status is zero when the shell ran and the command exited with 0; a missing program gives a
  // nonzero status and so false.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A minisign key pair made by Debian's minisign, without a password.
struct MinisignKey {
  fs::path public_file, secret_file;
  explicit MinisignKey(const fs::path& folder, const std::string& name) {
    // Both paths go into single quotes in the shell command, so spaces are fine but `folder` and
    // `name` must not contain a single quote.
    public_file = folder / (name + ".pub");
    secret_file = folder / (name + ".key");
    if (!run_quietly("minisign -G -W -f -p '" + public_file.string() + "' -s '" +
                     secret_file.string() + "'"))
      throw std::runtime_error("minisign -G failed: is Debian's minisign installed?");
  }
  // The signature file's text for `file`, prehashed unless `legacy`.
  std::string sign(const fs::path& file, bool legacy = false,
                   const std::string& comment = "quillet 0.7.0 linux-x86_64") const {
    // The signature lands beside the signed file: a.tar.gz gives a.tar.gz.minisig. The `-t` text
    // becomes the trusted comment, which minisign signs along with the signature, so changing it
    // afterwards breaks verification.
    const fs::path sig = file.string() + ".minisig";
    if (!run_quietly("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" +
                     secret_file.string() + "' -m '" + file.string() + "' -x '" + sig.string() +
                     "' -t '" + comment + "'"))
      throw std::runtime_error("minisign -S failed");
    return read_file(sig);
  }
};

// One entry of a test archive.
struct TarEntry {
  std::string name;
  unsigned type = AE_IFREG;  // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFCHR, AE_IFIFO
  std::string data;          // a file's bytes
  std::string link;          // a link's target
  // When set, write_tar_gz ignores `type` and `data` and stores a bodiless link.
  bool hard = false;         // `link` is a hard link's target
  unsigned perm = 0644;
};

// The factories fill TarEntry by position, so a field added or moved in the struct must be
// followed in each of them.
inline TarEntry file_entry(std::string name, std::string data, unsigned perm = 0644) {
  return TarEntry{std::move(name), AE_IFREG, std::move(data), "", false, perm};
}
inline TarEntry folder_entry(std::string name) {
  return TarEntry{std::move(name), AE_IFDIR, "", "", false, 0755};
}
inline TarEntry link_entry(std::string name, std::string target) {
  return TarEntry{std::move(name), AE_IFLNK, "", std::move(target), false, 0777};
}
inline TarEntry hard_link_entry(std::string name, std::string target) {
  // A hard link has no file type of its own in libarchive; the `hard` flag is what sets it apart
  // from a regular file.
  return TarEntry{std::move(name), AE_IFREG, "", std::move(target), true, 0644};
}
inline TarEntry special_entry(std::string name, unsigned type) {
  return TarEntry{std::move(name), type, "", "", false, 0644};
}

// Writes the entries as a tar.gz, exactly as given (no name is cleaned up).
inline void write_tar_gz(const fs::path& file, const std::vector<TarEntry>& entries) {
  std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(),
                                                            &archive_write_free);
  // Filter and format have to be chosen before the archive is opened, because opening starts the
  // output.
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  if (archive_write_open_filename(a.get(), file.c_str()) != ARCHIVE_OK)
    throw std::runtime_error("archive open");
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                        &archive_entry_free);
    // The name is passed on unchanged, so "../escape" and "/tmp/x" reach the archive as written.
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), e.perm);
    if (e.hard) {
      archive_entry_set_filetype(entry.get(), AE_IFREG);
      archive_entry_set_hardlink(entry.get(), e.link.c_str());
      archive_entry_set_size(entry.get(), 0);
    } else {
      archive_entry_set_filetype(entry.get(), e.type);
      if (e.type == AE_IFLNK) archive_entry_set_symlink(entry.get(), e.link.c_str());
      // The header records the size, so it must be set before the header is written. Links,
      // folders and devices get 0 because no bytes follow them.
      archive_entry_set_size(entry.get(), e.type == AE_IFREG ? e.data.size() : 0);
    }
    archive_write_header(a.get(), entry.get());
    if (!e.hard && e.type == AE_IFREG) archive_write_data(a.get(), e.data.data(), e.data.size());
  }
  // Closing writes the end of the archive and flushes the gzip stream, so the file is complete
  // before a caller signs or reads it.
  archive_write_close(a.get());
}

// The files of an app folder that makes a valid install.
inline std::vector<TarEntry> app_tree(const std::string& top, const std::string& marker) {
  // The order is relied on: the top folder is entry 0 and install.json entry 1, and tests insert
  // or erase at `begin() + 1`.
  return {
      folder_entry(top + "/"),
      file_entry(top + "/install.json", R"({"identifier": "com.orvane.quillet"})"),
      file_entry(top + "/quillet", "#!/bin/sh\necho " + marker + "\n", 0755),
      folder_entry(top + "/share/"),
      file_entry(top + "/share/icon.png", "png"),
      link_entry(top + "/share/current", "icon.png"),
  };
}

}  // namespace quillet::testing
