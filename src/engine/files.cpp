/*
 * Reads and writes whole files through C stdio and turns errno into error text that names the
 * file. It also tests a path's type with links followed, reporting every error as false.
 */
#include "engine/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/common/text.h"

namespace kivo::engine {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

Error file_error(const fs::path& file, int e) { return err(file.string() + ": " + std::strerror(e)); }

}  // namespace

Result<TextFile> read_text_file(const fs::path& file) {
  // Cleared first so that a stale errno is not taken for this call's cause; the EIO fallback
  // covers calls that leave it at 0.
  errno = 0;
  FilePtr f(std::fopen(file.c_str(), "rb"));
  if (!f) {
    if (errno == ENOENT) return TextFile{};
    return file_error(file, errno);
  }
  TextFile out{true, {}};
  char buf[16384];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) out.text.append(buf, n);
  if (std::ferror(f.get())) return file_error(file, errno ? errno : EIO);
  if (!platform::is_valid_utf8(out.text)) return err(file.string() + ": not valid UTF-8 text");
  return out;
}

Result<void> write_file(const fs::path& file, std::string_view data) {
  errno = 0;
  FilePtr f(std::fopen(file.c_str(), "wb"));
  if (!f) return file_error(file, errno);
  if (std::fwrite(data.data(), 1, data.size(), f.get()) != data.size()) return file_error(file, errno ? errno : EIO);
  // Released so that fclose's result is checked, since the deleter ignores it; buffered data may
  // fail to reach the file only at close.
  std::FILE* raw = f.release();
  if (std::fclose(raw) != 0) return file_error(file, errno ? errno : EIO);
  return ok();
}

}  // namespace kivo::engine

namespace kivo::engine {

bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  // The error_code overload reports failures instead of throwing.
  const auto st = std::filesystem::status(path, ec);
  return !ec && st.type() != std::filesystem::file_type::not_found;
}

bool is_regular_file_followed(const std::filesystem::path& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(st);
}

}  // namespace kivo::engine
