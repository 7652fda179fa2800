/*
 * Reads INI-style profile files and caches their parsed form per path. Parse decodes the bytes as
 * UTF-8, or as UTF-16 in either byte order when a BOM says so. It keeps the first occurrence of
 * each section and of each key within it, under folded names, and Find folds its arguments the
 * same way. ProfileCache::Get reuses a cached parse while the file's time, size, inode and device
 * match, and otherwise reloads it through Load. Entries are keyed by the UTF-8 path, guarded by
 * m_mutex, and evicted least recently used.
 */
#include "components/profile_file.h"

#include <unistd.h>

#include <cerrno>
#include <limits>
#include <vector>

#include "components/component_support.h"
#include "platform/base/utf8.h"
#include "platform/base/wide_string.h"
#include "platform/registry/key_names.h"

namespace snapvue::components {
namespace {

// CR and LF are left out because Parse has already split lines on them.
constexpr std::wstring_view kBlanks = L" \t\v\f";

std::wstring_view Trim(std::wstring_view text) {
    return TrimCharacters(text, kBlanks);
}

// Only a matching pair of quotes is removed: "\"a\"" gives a, while "\"a'" and a lone "\"" stay as
// they are.
std::wstring_view StripQuotes(std::wstring_view value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == L'"' || value.front() == L'\'')) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

std::wstring DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::wstring text;
    text.reserve(bytes.size() / 2 + 1);
    auto unitAt = [&](std::size_t i) {
        auto a = static_cast<unsigned char>(bytes[i]);
        auto b = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 0x41 0x00 give 'A' when little-endian and U+4100 when big-endian.
        return bigEndian ? static_cast<char32_t>((a << 8) | b)
                         : static_cast<char32_t>((b << 8) | a);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        char32_t unit = unitAt(i);
        // A high surrogate followed by a low one is joined into one character: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                text.push_back(
                    static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
                i += 2;
                continue;
            }
        }
        // Any surrogate left unpaired becomes U+FFFD.
        bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;
        text.push_back(surrogate ? L'\uFFFD' : static_cast<wchar_t>(unit));
    }
    // An odd trailing byte becomes one U+FFFD.
    if (i < bytes.size()) text.push_back(L'\uFFFD');
    return text;
}

std::wstring DecodeText(std::string_view bytes) {
    // A BOM, when present, picks the encoding and is dropped; without one, the bytes are read as
    // UTF-8.
    if (bytes.starts_with("\xEF\xBB\xBF")) return Utf8ToWide(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
    return Utf8ToWide(bytes);
}

}  // namespace

ProfileFile ProfileFile::Parse(std::string_view bytes) {
    ProfileFile profile;
    std::wstring text = DecodeText(bytes);
    std::wstring_view rest = text;
    Section* current = nullptr;
    while (!rest.empty()) {
        std::size_t end = rest.find_first_of(L"\r\n");
        std::wstring_view line = Trim(rest.substr(0, end));
        if (end == std::wstring_view::npos) {
            rest = {};
        } else {
            // CR LF counts as one line break, and a lone CR or a lone LF also ends a line.
            bool crlf = rest[end] == L'\r' && end + 1 < rest.size() && rest[end + 1] == L'\n';
            rest.remove_prefix(end + (crlf ? 2 : 1));
        }
        if (line.empty() || line.front() == L';') continue;
        if (line.front() == L'[') {
            std::size_t close = line.find(L']');
            // Without "]" the rest of the line is the name, so "[abc" names abc; text after "]" is
            // ignored, so "[a]x" names a.
            std::wstring_view name =
                Trim(line.substr(1, close == line.npos ? line.npos : close - 1));
            auto [it, added] = profile.m_sections.try_emplace(registry::FoldName(name));
            // A repeated section stays hidden behind the first one of its name.
            current = added ? &it->second : nullptr;
            continue;
        }
        std::size_t equals = line.find(L'=');
        // Lines without "=", and keys that come before the first section header, are skipped.
        if (equals == line.npos || current == nullptr) continue;
        std::wstring_view key = Trim(line.substr(0, equals));
        if (key.empty()) continue;
        // Only the first "=" splits the line, so "a=b=c" gives key a with value "b=c"; the value
        // may be empty.
        std::wstring_view value = StripQuotes(Trim(line.substr(equals + 1)));
        // try_emplace keeps the first value of a repeated key.
        current->try_emplace(registry::FoldName(key), value);
    }
    return profile;
}

std::optional<std::wstring_view> ProfileFile::Find(std::wstring_view section,
                                                   std::wstring_view key) const {
    // The section and key are trimmed and folded as they were at parse time, so lookup is as
    // lenient as storage.
    auto found = m_sections.find(registry::FoldName(Trim(section)));
    if (found == m_sections.end()) return std::nullopt;
    auto value = found->second.find(registry::FoldName(Trim(key)));
    if (value == found->second.end()) return std::nullopt;
    return std::wstring_view(value->second);
}

HRESULT ParseProfileInt(std::wstring_view text, std::int32_t* value) {
    text = Trim(text);
    bool negative = false;
    // Parsing stops at the first non-digit, so "12abc" gives 12. "abc", or a sign on its own, has
    // no digits and gives DISP_E_TYPEMISMATCH.
    if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
        negative = text.front() == L'-';
        text.remove_prefix(1);
    }
    // The magnitude may reach 2^31 for a negative number.
    const std::int64_t limit =
        static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0);
    std::int64_t magnitude = 0;
    std::size_t digits = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        magnitude = magnitude * 10 + (c - L'0');
        // The check runs after every digit, so the int64 never overflows: "2147483648" fails,
        // while "-2147483648" passes.
        if (magnitude > limit) return DISP_E_OVERFLOW;
        ++digits;
    }
    if (digits == 0) return DISP_E_TYPEMISMATCH;
    *value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return S_OK;
}

ProfileCache& ProfileCache::Instance() {
    // The function-local static is created on the first call, and its initialisation is
    // thread-safe.
    static ProfileCache cache;
    return cache;
}

HRESULT ProfileCache::Load(std::wstring_view path, Stamp* stamp,
                           std::shared_ptr<const ProfileFile>* profile) {
    UniqueFd fd;
    struct stat info {};
    // The stamp stored below is taken from the info this call fills, not from Get's earlier stat.
    HRESULT hr = OpenRegularFile(path, &fd, &info);
    if (FAILED(hr)) return hr;
    std::string bytes;
    // st_size is only used to reserve space; the loop reads until end of file, so a file that
    // grows meanwhile is still read to its end.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        ssize_t got = read(fd.Get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return HresultFromErrno(errno);
        if (got == 0) break;
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    *stamp =
        Stamp{info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size, info.st_ino, info.st_dev};
    *profile = std::make_shared<const ProfileFile>(ProfileFile::Parse(bytes));
    return S_OK;
}

HRESULT ProfileCache::Get(std::wstring_view path, std::shared_ptr<const ProfileFile>* profile) {
    // An embedded null would cut the path short when it is passed to stat as a C string.
    if (path.empty() || path.find(L'\0') != std::wstring_view::npos) return E_INVALIDARG;
    std::string key = WideToUtf8(path);
    struct stat info {};
    // A file that can no longer be stat'ed also loses its cache entry, so the parse of a deleted
    // file is not kept.
    if (stat(key.c_str(), &info) != 0) {
        int error = errno;
        std::lock_guard lock(m_mutex);
        m_entries.erase(key);
        return HresultFromErrno(error);
    }
    const Stamp now{info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size, info.st_ino,
                    info.st_dev};
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(key);
        // Any change of time, size, inode or device forces a reload, and this includes a file
        // replaced by rename.
        if (found != m_entries.end() && found->second.stamp == now) {
            found->second.lastUse = ++m_clock;
            *profile = found->second.profile;
            return S_OK;
        }
    }
    Stamp stamp;
    std::shared_ptr<const ProfileFile> loaded;
    // Reading and parsing happen without the lock, so two threads may load the same path at once,
    // and the later store wins.
    HRESULT hr = Load(path, &stamp, &loaded);
    if (FAILED(hr)) return hr;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(key);
        // Eviction runs only when a new key is inserted; refreshing an existing entry leaves the
        // count unchanged.
        if (found == m_entries.end()) {
            EvictIfFull();
            found = m_entries.try_emplace(std::move(key)).first;
        }
        found->second = Entry{stamp, loaded, ++m_clock};
    }
    *profile = std::move(loaded);
    return S_OK;
}

void ProfileCache::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

void ProfileCache::EvictIfFull() {
    if (m_entries.size() < kCapacity) return;
    auto oldest = m_entries.begin();
    // This is a linear scan for the smallest lastUse; m_clock rises on every hit and store, so
    // that entry is the least recently used.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    m_entries.erase(oldest);
}

}  // namespace snapvue::components
