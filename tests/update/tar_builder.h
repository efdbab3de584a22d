/*
 * Builds gzip-compressed pax tar archives from a list of TarEntry values. The file, dir, symlink,
 * hardlink and fifo helpers each fill one entry with a fitting mode. tar_gz writes the entries in
 * list order, so tests control names, link targets and entry kinds exactly.
 */
#pragma once
// Writes .tar.gz archives in memory for the update tests, bad entries included.
#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <vector>

namespace kivo::update::testing {

struct TarEntry {
  enum class Kind { File, Dir, Symlink, Hardlink, Fifo };
  Kind kind = Kind::File;
  std::string name;
  std::string content;  // File
  std::string target;   // Symlink, Hardlink
  // Used only as the permission bits; the file type comes from kind.
  int mode = 0644;
};

inline TarEntry file(std::string name, std::string content, int mode = 0644) {
  return {TarEntry::Kind::File, std::move(name), std::move(content), {}, mode};
}
inline TarEntry dir(std::string name) { return {TarEntry::Kind::Dir, std::move(name), {}, {}, 0755}; }
inline TarEntry symlink(std::string name, std::string target) {
  return {TarEntry::Kind::Symlink, std::move(name), {}, std::move(target), 0777};
}
inline TarEntry hardlink(std::string name, std::string target) {
  return {TarEntry::Kind::Hardlink, std::move(name), {}, std::move(target), 0644};
}
inline TarEntry fifo(std::string name) { return {TarEntry::Kind::Fifo, std::move(name), {}, {}, 0644}; }

inline std::string tar_gz(const std::vector<TarEntry>& entries) {
  // A fixed 4 MiB buffer that archive_write_open_memory writes into, recording the length in used;
  // each compressed archive built here must fit in it.
  std::string out(4 << 20, '\0');
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_perm(entry, e.mode);
    // A fixed modification time keeps the entries independent of the clock.
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (e.kind) {
      case TarEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case TarEntry::Kind::Dir: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case TarEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.target.c_str());
        break;
      case TarEntry::Kind::Hardlink:
        // A hardlink gets a regular-file header with a link target and no data, because only File
        // entries have content written below.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.target.c_str());
        break;
      case TarEntry::Kind::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
    }
    archive_write_header(a, entry);
    if (e.kind == TarEntry::Kind::File) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  // Trims the buffer to the length libarchive reported, which is final only after the close above.
  out.resize(used);
  return out;
}

}  // namespace kivo::update::testing
