/*
 * Helpers for files the app cannot read and for folder trust checks. They move an unreadable file
 * aside, probe paths through links, and turn a FolderTrust verdict into message text.
 */
#include "platform/files.h"

#include <system_error>

namespace kivo::platform {

Result<void> keep_unreadable(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path beside = file;
  beside += UNREADABLE_SUFFIX;
  // The entry itself moves: a link stays a link, its target untouched.
  std::filesystem::rename(file, beside, ec);
  if (ec) return err(file.string() + ": " + ec.message());
  return ok();
}

bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  // status follows links, so a dangling link reports not_found and gives false; any other error
  // also gives false.
  const auto st = std::filesystem::status(path, ec);
  return !ec && st.type() != std::filesystem::file_type::not_found;
}

bool is_regular_file_followed(const std::filesystem::path& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::is_regular_file(st);
}

std::string_view folder_trust_reason(FolderTrust trust) {
  switch (trust) {
    case FolderTrust::Absent:
    // Absent and Ours carry no problem, so their reason is empty.
    case FolderTrust::Ours: return "";
    case FolderTrust::NotAFolder: return "it is not a folder";
    case FolderTrust::Link: return "it is a link";
    case FolderTrust::OtherOwner: return "it belongs to another account";
    case FolderTrust::WritableByAll: return "every account can write to it";
    case FolderTrust::WritableByGroup: return "other accounts of its group can write to it";
  }
  return "";
}

std::string path_trust_error(const std::filesystem::path& dir, const PathTrust& trust) {
  const std::string reason(folder_trust_reason(trust.trust));
  // When the verdict is about dir itself, the message names only dir. Otherwise it names the
  // folder above, as in "/home (above /home/u/app): it is a link".
  if (trust.folder.empty() || trust.folder == dir) return dir.string() + ": " + reason;
  return trust.folder.string() + " (above " + dir.string() + "): " + reason;
}

// Absent, Ours and NotAFolder give false; the four other verdicts give true.
bool foreign_folder(FolderTrust trust) {
  return trust == FolderTrust::Link || trust == FolderTrust::OtherOwner || trust == FolderTrust::WritableByAll ||
         trust == FolderTrust::WritableByGroup;
}

}  // namespace kivo::platform
