// Loads the shell module beside the executable.
#include "platform/shell_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace kivo::platform {
namespace {

// Writes straight to descriptor 2 and leaves with _exit, so no atexit handler or static destructor
// runs.
[[noreturn]] void fail(const std::string& why) {
  const std::string text = "Kivo cannot start: " + why + "\n";
  (void)!::write(2, text.data(), text.size());
  _exit(1);
}

// pread is repeated until `size` bytes have arrived; end of file (0) or an error gives false, so a
// partial read is never reported as success.
bool read_at(int fd, void* to, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, static_cast<char*>(to) + done, size - done, static_cast<off_t>(offset + done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<std::string> shell_module_version(int fd) {
  Elf64_Ehdr header;
  // Accepted only for a 64-bit ELF whose section header size matches Elf64_Shdr, with 1 to 4096
  // sections and a name-table index among them. The cap bounds the vector allocated next.
  if (!read_at(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 ||
      header.e_shnum > 4096 || header.e_shstrndx >= header.e_shnum)
    return std::nullopt;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!read_at(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) return std::nullopt;
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  // The name table is capped at 1 MiB (1u << 20) before a string of its size is allocated.
  if (names.sh_size > (1u << 20)) return std::nullopt;
  std::string name_table(names.sh_size, '\0');
  if (!read_at(fd, name_table.data(), name_table.size(), names.sh_offset)) return std::nullopt;
  for (const auto& section : sections) {
    // A name offset outside the table is skipped. c_str adds a terminating NUL even when the
    // table's last name lacks one, so strcmp stays inside the string.
    if (section.sh_name >= name_table.size() ||
        std::strcmp(name_table.c_str() + section.sh_name, SHELL_MODULE_VERSION_SECTION) != 0)
      continue;
    // Only the first section with the name counts: an SHT_NOBITS section, or one over 256 bytes,
    // ends the search with no version.
    if (section.sh_type == SHT_NOBITS || section.sh_size > 256) return std::nullopt;
    std::string text(section.sh_size, '\0');
    if (!read_at(fd, text.data(), text.size(), section.sh_offset)) return std::nullopt;
    // Cut at the first NUL, so padding is dropped: the tag followed by "1.2\0\0" gives "1.2"
    // below.
    text.resize(std::strlen(text.c_str()));
    if (!text.starts_with(SHELL_MODULE_VERSION_TAG)) return std::nullopt;
    return text.substr(SHELL_MODULE_VERSION_TAG.size());
  }
  return std::nullopt;
}

void enter_shell_module(int argc, char** argv, std::string_view version) {
  const auto exe = current_exe_path();
  if (!exe) fail("its program file cannot be found");
  const std::string file = (exe->parent_path() / SHELL_MODULE_FILE).string();
  // The file checked is the one loaded: it is loaded through the descriptor it was read from.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot load " + file + ": " + std::strerror(errno));
  const auto found = shell_module_version(fd);
  if (!found) fail(file + " is of no known version, and this program is of version " + std::string(version));
  if (*found != version)
    fail(file + " is of version " + *found + ", and this program is of version " + std::string(version));
  // dlopen through /proc/self/fd maps the very file just checked, even if the path now names
  // another file.
  const std::string through = "/proc/self/fd/" + std::to_string(fd);
  void* module = ::dlopen(through.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) fail("cannot load " + file + ": " + ::dlerror());
  ::close(fd);
  // The descriptor is closed only after dlopen has mapped the module.
  auto entry = reinterpret_cast<ShellModuleEntry>(::dlsym(module, SHELL_MODULE_ENTRY));
  if (entry == nullptr) fail(file + " has no entry " + SHELL_MODULE_ENTRY);
  entry(argc, argv);
  // If the entry returns anyway, the process ends with 0 through exit, which does run atexit
  // handlers.
  std::exit(0);
}

}  // namespace kivo::platform
