/*
 * Seeds the registry's content-type store with common types and answers type lookups from it, with
 * a few byte-signature checks for images. EnsureMimeDatabase writes two mappings per seed entry:
 * type to extension under the database key, and extension to type under HKCR\.<ext>. It never
 * overwrites a value that is already there. The extension and file-name lookups run the seeding
 * once per process through EnsureOnce before they read, and fall back from the per-extension key
 * to a scan of the database. ContentTypeFromData reads no registry and only matches leading magic
 * bytes.
 */
#include "platform/urlmon/mime_database.h"

#include <cstring>
#include <cwctype>
#include <mutex>

#include "platform/base/wide_string.h"
#include "platform/registry/reg_key.h"

namespace snapvue {
namespace {

constexpr wchar_t kDatabaseKey[] = L"MIME\\Database\\Content Type";

// One seeded type: the extension is written both ways, and each alias only as HKCR\.<alias>
// pointing back to the type.
struct SeedType {
    const wchar_t* type;
    const wchar_t* extension;  // the database's "Extension"
    const wchar_t* aliases;    // further extensions, ' '-separated, for HKCR\.<ext>
};

constexpr SeedType kSeed[] = {
    {L"text/html", L".htm", L".html .hta"},
    {L"text/plain", L".txt", L".text .log .ini"},
    {L"text/css", L".css", L""},
    {L"text/xml", L".xml", L".xsl .xsd"},
    {L"application/x-javascript", L".js", L""},
    {L"image/gif", L".gif", L""},
    {L"image/jpeg", L".jpg", L".jpeg .jpe"},
    {L"image/png", L".png", L""},
    {L"image/bmp", L".bmp", L""},
    {L"image/x-icon", L".ico", L""},
    {L"image/tiff", L".tif", L".tiff"},
    {L"application/pdf", L".pdf", L""},
    {L"application/x-shockwave-flash", L".swf", L""},
    {L"application/java-archive", L".jar", L""},
    {L"application/x-zip-compressed", L".zip", L""},
    {L"audio/wav", L".wav", L""},
    {L"video/avi", L".avi", L""},
};

// Sets name to value under HKCR\subKey unless a value of that name is there already.
bool SeedValue(const std::wstring& subKey, const wchar_t* name, const wchar_t* value) {
    // Create opens the key or makes it, so a missing HKCR\<subKey> is not a failure.
    RegKey key;
    if (key.Create(HKEY_CLASSES_ROOT, subKey.c_str()) != ERROR_SUCCESS) return false;
    std::wstring existing;
    // An existing value counts as success, which keeps any mapping already present in place.
    if (key.QueryString(name, existing) == ERROR_SUCCESS) return true;
    return key.SetString(name, value) == ERROR_SUCCESS;
}

// Seeding runs at most once per process, and concurrent first callers wait for it. Its result is
// dropped, so a failed write never blocks a lookup.
void EnsureOnce() {
    static std::once_flag once;
    std::call_once(once, [] { EnsureMimeDatabase(); });
}

}  // namespace

bool EnsureMimeDatabase() {
    bool ok = true;
    for (const SeedType& seed : kSeed) {
        std::wstring typeKey = std::wstring(kDatabaseKey) + L"\\" + seed.type;
        // The call sits before "&& ok" so that every seed write is still tried after an earlier
        // one failed.
        ok = SeedValue(typeKey, L"Extension", seed.extension) && ok;
        ok = SeedValue(seed.extension, L"Content Type", seed.type) && ok;
        // Splits on single spaces: ".jpeg .jpe" gives ".jpeg" then ".jpe". The last piece has no
        // space, so npos drops the rest of the view and ends the loop.
        std::wstring_view aliases = seed.aliases;
        while (!aliases.empty()) {
            size_t space = aliases.find(L' ');
            std::wstring alias(aliases.substr(0, space));
            aliases.remove_prefix(space == std::wstring_view::npos ? aliases.size() : space + 1);
            // Skips empty pieces, which come from doubled or trailing spaces.
            if (!alias.empty()) ok = SeedValue(alias, L"Content Type", seed.type) && ok;
        }
    }
    return ok;
}

std::wstring ContentTypeFromExtension(std::wstring_view extension) {
    if (!extension.empty() && extension.front() == L'.') extension.remove_prefix(1);
    // A backslash would turn ".<ext>" into a registry path with subkeys, so such input is refused
    // before any key is opened.
    if (extension.empty() || extension.find(L'\\') != std::wstring_view::npos) return {};
    EnsureOnce();
    std::wstring dotted = L"." + std::wstring(extension);

    std::wstring type;
    RegKey byExtension;
    if (byExtension.Open(HKEY_CLASSES_ROOT, dotted.c_str()) == ERROR_SUCCESS &&
        byExtension.QueryString(L"Content Type", type) == ERROR_SUCCESS && !type.empty()) {
        return type;
    }

    // Fallback scan: each subkey of the database is a type name, and the first whose "Extension"
    // matches ".ext" without regard to case wins.
    RegKey database;
    if (database.Open(HKEY_CLASSES_ROOT, kDatabaseKey) != ERROR_SUCCESS) return {};
    for (DWORD index = 0;; ++index) {
        wchar_t name[1024];
        DWORD nameChars = 1024;
        LONG status = RegEnumKeyExW(database.Get(), index, name, &nameChars, nullptr, nullptr,
                                    nullptr, nullptr);
        // A name longer than the 1024-character buffer is skipped and the scan goes on to the next
        // index, instead of ending.
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) break;
        RegKey typeKey;
        std::wstring value;
        if (typeKey.Open(database.Get(), name) == ERROR_SUCCESS &&
            typeKey.QueryString(L"Extension", value) == ERROR_SUCCESS &&
            EqualsIgnoringCase(value, dotted)) {
            // nameChars now holds the length written, without the terminator.
            return std::wstring(name, nameChars);
        }
    }
    return {};
}

std::wstring ContentTypeFromFileName(std::wstring_view name) {
    size_t slash = name.find_last_of(L"/\\");
    if (slash != std::wstring_view::npos) name.remove_prefix(slash + 1);
    // Only the last component is searched: "dir.d\page.Html" gives "Html", while "notes" or
    // "dir.d\notes" give empty. A trailing dot leaves an empty extension, which the lookup
    // rejects.
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos) return {};
    return ContentTypeFromExtension(name.substr(dot + 1));
}

std::wstring ContentTypeFromData(const void* data, size_t size) {
    if (data == nullptr) return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    auto startsWith = [&](const char* magic, size_t length) {
        return size >= length && std::memcmp(bytes, magic, length) == 0;
    };
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6)) return L"image/gif";
    if (startsWith("\x89PNG\r\n\x1a\n", 8)) return L"image/png";
    if (startsWith("\xFF\xD8\xFF", 3)) return L"image/jpeg";
    // Besides the "BM" prefix, at least 14 bytes are needed, so a two-byte "BM" buffer is not
    // taken as a bitmap.
    if (startsWith("BM", 2) && size >= 14) return L"image/bmp";
    return {};
}

}  // namespace snapvue
