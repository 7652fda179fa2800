// Profile ("inf") files as the Windows private-profile functions read them, and the process-wide
// cache of parsed files that lets a reader ask thousands of keys of one file for one parse.
//
// Syntax
// - Text: a UTF-8 byte-order mark is skipped; a UTF-16 one (little or big endian) makes the
//   file UTF-16. Without a mark the file is UTF-8. Bytes or units that do not decode become
//   U+FFFD. Lines end with CRLF, LF or a lone CR; the last line needs no line end.
// - White space (space, tab, vertical tab, form feed) around section names, keys and values is
//   dropped.
// - A line whose first non-blank character is ";" is a comment. "#" is not a comment marker
//   (Windows tools do not treat it as one): "#key=v" is the key "#key".
// - A line whose first non-blank character is "[" starts a section named by the text up to the
//   next "]" (or the end of the line when there is none); what follows the "]" is ignored.
// - Other lines are key=value at the first "="; lines without "=" or with an empty key are
//   ignored, as are keys before the first section header. Nothing after the value is a comment:
//   "a=1 ; x" has the value "1 ; x".
// - A value enclosed in one matching pair of double or single quotes loses that pair.
// - Section and key names compare without regard to case (Unicode case folding). The first
//   section of a name wins: keys in later sections of the same name are not seen. Within it the
//   first key of a name wins.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/base/hresult.h"

namespace snapvue::components {

class ProfileFile {
public:
    // Parses the bytes of a file; never fails (malformed lines are ignored).
    static ProfileFile Parse(std::string_view bytes);

    // The value of key in section; nullopt when either is missing.
    std::optional<std::wstring_view> Find(std::wstring_view section, std::wstring_view key) const;

private:
    using Section = std::unordered_map<std::string, std::wstring>;
    std::unordered_map<std::string, Section> m_sections;
};

// The integer at the start of a value as GetPrivateProfileInt reads it: optional blanks, an
// optional sign, then decimal digits up to the first other character ("12abc" is 12).
// DISP_E_TYPEMISMATCH when no digit follows; DISP_E_OVERFLOW when the number does not fit a
// 32-bit signed integer; *value is unchanged on failure.
HRESULT ParseProfileInt(std::wstring_view text, std::int32_t* value);

// The parsed form of a file, shared by every reader in the process. A file is parsed again
// when its modification time, size, inode or device changed since it was cached. Thread-safe;
// parsing happens outside the cache lock. At most kCapacity files are kept (least recently
// used goes first).
class ProfileCache {
public:
    static constexpr std::size_t kCapacity = 64;

    static ProfileCache& Instance();

    // The parsed file at path (a POSIX path, UTF-8 encoded for the system). Errors of opening
    // or reading the file as HresultFromErrno maps them; E_INVALIDARG for an empty path;
    // E_OUTOFMEMORY. *profile is left alone on failure.
    HRESULT Get(std::wstring_view path, std::shared_ptr<const ProfileFile>* profile);

    // Forgets every cached file (tests, and memory pressure).
    void Clear();

private:
    struct Stamp {
        std::int64_t mtimeSeconds = 0;
        std::int64_t mtimeNanoseconds = 0;
        std::int64_t size = 0;
        std::uint64_t inode = 0;
        std::uint64_t device = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Stamp stamp;
        std::shared_ptr<const ProfileFile> profile;
        std::uint64_t lastUse = 0;
    };

    static HRESULT Load(std::wstring_view path, Stamp* stamp,
                        std::shared_ptr<const ProfileFile>* profile);
    void EvictIfFull();

    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    std::uint64_t m_clock = 0;
};

}  // namespace snapvue::components
