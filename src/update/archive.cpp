/*
 * Unpacks an in-memory gzip tar into an existing folder with libarchive, one entry at a time. Each
 * entry is written to disk only after its name, link target and type pass entry_name_is_safe,
 * link_target_is_safe and the type check. Both checks split names with components, which drops
 * empty and "." parts, so "a//./b" counts as two parts. Every written path is rebuilt below the
 * canonical destination. The first failure ends the unpack, and entries already written stay on
 * disk.
 */
#include "update/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <vector>

namespace kivo::update {
namespace {

std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") out.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

struct ReadCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
  void operator()(archive* a) const { archive_write_free(a); }
};

std::string archive_error(archive* a, std::string_view what) {
  const char* e = archive_error_string(a);
  return std::string(what) + (e ? std::string(": ") + e : std::string());
}

}  // namespace

bool entry_name_is_safe(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  const auto parts = components(name);
  // A name made only of "." parts and slashes has no components and is refused; the extraction
  // loop skips such a name first only when it is a directory.
  if (parts.empty()) return false;
  for (auto p : parts)
    if (p == "..") return false;
  return true;
}

bool link_target_is_safe(std::string_view name, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // ".." only at the start, where it climbs real folders (nothing is unpacked through a link), and
  // never above the tree; after a link, ".." would climb from wherever that link points.
  long depth = static_cast<long>(components(name).size()) - 1;
  bool climbing = true;
  for (auto p : components(target)) {
    if (p == "..") {
      if (!climbing || --depth < 0) return false;
    } else {
      climbing = false;
    }
  }
  return true;
}

Result<void> extract_tar_gz(std::string_view bytes, const std::filesystem::path& dest) {
  std::unique_ptr<archive, ReadCloser> in(archive_read_new());
  std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
  if (!in || !out) return err("cannot unpack the update: out of memory");
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Names are checked here and written below the real path of `dest`; libarchive refuses to write
  // through a link, and to follow ".." should a check ever miss one.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
  std::error_code ec;
  // canonical resolves links in dest and fails when dest does not exist.
  const std::filesystem::path root = std::filesystem::canonical(dest, ec);
  if (ec) return err("cannot unpack the update into " + dest.string() + ": " + ec.message());
  if (archive_read_open_memory(in.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return err(archive_error(in.get(), "the update is not a .tar.gz archive"));

  archive_entry* entry = nullptr;
  while (true) {
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return err(archive_error(in.get(), "the update archive is damaged"));

    const char* raw_name = archive_entry_pathname(entry);
    const std::string name = raw_name ? raw_name : "";
    // "tar -C dir ." stores the tree's own folder as "./".
    if (components(name).empty() && !name.starts_with('/') && archive_entry_filetype(entry) == AE_IFDIR) continue;
    if (!entry_name_is_safe(name)) return err("the update archive holds an unsafe entry: " + name);
    const auto type = archive_entry_filetype(entry);
    if (const char* hard = archive_entry_hardlink(entry)) {
      if (!entry_name_is_safe(hard)) return err("the update archive holds an unsafe link: " + name);
      // A hard link's target is another entry name; it is moved below root the same way the
      // entry's own path is.
      archive_entry_set_hardlink(entry, (root / hard).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (!target || !link_target_is_safe(name, target))
        return err("the update archive holds a link leaving its tree: " + name);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return err("the update archive holds a special file: " + name);
    }
    archive_entry_set_pathname(entry, (root / name).c_str());
    // Masking with 0777 drops set-user-id, set-group-id and sticky bits and keeps read, write and
    // execute bits.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

    if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
      return err(archive_error(out.get(), "cannot unpack " + name));
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while (true) {
      // Each block is written at the offset it was read from; folders and links have no data and
      // reach EOF at once.
      const int d = archive_read_data_block(in.get(), &block, &size, &offset);
      if (d == ARCHIVE_EOF) break;
      if (d != ARCHIVE_OK) return err(archive_error(in.get(), "the update archive is damaged"));
      if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
        return err(archive_error(out.get(), "cannot unpack " + name));
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
      return err(archive_error(out.get(), "cannot unpack " + name));
  }
  // Closing the writer applies what libarchive defers to the end, such as folder times and modes,
  // so its failure still fails the unpack.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return err(archive_error(out.get(), "cannot unpack the update"));
  return ok();
}

}  // namespace kivo::update
