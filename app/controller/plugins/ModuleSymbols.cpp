/*
 * Lists the functions an ELF module exports by parsing its file, without running any of it.
 * exportedFunctions() goes from the file header to the section table, from there to the dynamic
 * symbols and their names, and checks each count, size and index before relying on it. All reads
 * go through readRange(), which keeps them inside the file, and each refusal leaves through fail()
 * with a reason.
 */
#include "app/controller/plugins/ModuleSymbols.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pgw {

namespace {

// Far beyond what a compiler writes for a plug-in; a file claiming more is
// refused before its tables are read.
constexpr uint64_t kMaxSections = 4096;
// These limits also bound the memory taken: at 24 bytes a symbol, about 24 MiB for the symbols,
// and 16 MiB for their names.
constexpr uint64_t kMaxSymbols = 1u << 20;
constexpr uint64_t kMaxStringBytes = 16u << 20;

// Reads exactly `size` bytes at `offset`, which must lie inside the file.
bool readRange(int fd, uint64_t fileSize, uint64_t offset, uint64_t size, void* into) {
    // Subtracts instead of adding, since offset + size could wrap around. With a file of 100
    // bytes, offset 90 and size 20, only 10 bytes remain and the read is refused.
    if (offset > fileSize || size > fileSize - offset) {
        return false;
    }
    auto* bytes = static_cast<char*>(into);
    uint64_t done = 0;
    while (done < size) {
        // pread may return less than asked, hence the loop, and it leaves the descriptor's own
        // position alone.
        const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended early, for instance because it shrank after its size was
        // taken; going on would loop forever.
        if (n <= 0) {
            return false;
        }
        done += static_cast<uint64_t>(n);
    }
    return true;
}

// The tables are read straight into structs without swapping bytes, so only the byte order of this
// build can be understood.
bool isHostByteOrder(unsigned char data) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return data == ELFDATA2LSB;
#else
    return data == ELFDATA2MSB;
#endif
}

// Writes through `why` unchecked, so callers must pass a real string.
std::optional<std::set<std::string>> fail(std::string* why, const char* reason) {
    *why = reason;
    return std::nullopt;
}

} // namespace

// The descriptor stays open and belongs to the caller. `why` is written only on failure.
std::optional<std::set<std::string>> exportedFunctions(int fd, std::string* why) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return fail(why, "is not a readable file");
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    Elf64_Ehdr header{};
    if (!readRange(fd, fileSize, 0, sizeof header, &header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        return fail(why, "is not an ELF module");
    }
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || !isHostByteOrder(header.e_ident[EI_DATA]) ||
        header.e_type != ET_DYN) {
        return fail(why, "is not a shared module for this machine");
    }
    // The entry size must equal the struct's, because the whole table is read as one array.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shnum > kMaxSections) {
        return fail(why, "has no readable section table");
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!readRange(fd, fileSize, header.e_shoff, sections.size() * sizeof(Elf64_Shdr), sections.data())) {
        return fail(why, "has a section table outside the file");
    }
    // Points into `sections`, which must not be resized from here on.
    const Elf64_Shdr* symbols = nullptr;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_type == SHT_DYNSYM) {
            symbols = &s;
            break;
        }
    }
    // sh_link is the index of the section holding the names, so it is checked before it is used
    // below.
    if (!symbols || symbols->sh_entsize != sizeof(Elf64_Sym) ||
        symbols->sh_size / sizeof(Elf64_Sym) > kMaxSymbols || symbols->sh_link >= sections.size()) {
        return fail(why, "has no readable dynamic symbol table");
    }
    const Elf64_Shdr& strings = sections[symbols->sh_link];
    // An empty name table is refused here, as names.back() below needs at least one byte.
    if (strings.sh_type != SHT_STRTAB || strings.sh_size == 0 || strings.sh_size > kMaxStringBytes) {
        return fail(why, "has no readable dynamic symbol names");
    }
    std::vector<Elf64_Sym> table(symbols->sh_size / sizeof(Elf64_Sym));
    std::vector<char> names(strings.sh_size);
    if (!readRange(fd, fileSize, symbols->sh_offset, table.size() * sizeof(Elf64_Sym), table.data()) ||
        !readRange(fd, fileSize, strings.sh_offset, names.size(), names.data())) {
        return fail(why, "has a dynamic symbol table outside the file");
    }
    // Every name must end inside the table.
    names.back() = '\0';
    std::set<std::string> functions;
    for (const Elf64_Sym& sym : table) {
        const unsigned bind = ELF64_ST_BIND(sym.st_info);
        const unsigned type = ELF64_ST_TYPE(sym.st_info);
        // Skips symbols the module only imports, names starting outside the table, local symbols,
        // data, and anything hidden from other modules.
        if (sym.st_shndx == SHN_UNDEF || sym.st_name >= names.size() ||
            (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) ||
            (type != STT_FUNC && type != STT_GNU_IFUNC) || ELF64_ST_VISIBILITY(sym.st_other) != STV_DEFAULT) {
            continue;
        }
        functions.emplace(names.data() + sym.st_name);
    }
    // May be empty: a readable module that exports no functions is a success, unlike none.
    return functions;
}

} // namespace pgw
