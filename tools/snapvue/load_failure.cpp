/*
 * Explains a refused load by examining what the viewer was given. For an --inf load,
 * DescriptionFile resolves the description's name and ReadBytes reads it, accepting regular files
 * only. The bytes are decoded as UTF-16 after a byte-order mark, otherwise as UTF-8. LooksBinary
 * rejects non-text, and Profile parses the sections. DescriptionProblem then checks Total through
 * ParseTotal and the numbered file keys through FilesProblem. LoadFailureMessage returns that
 * problem, or a generic line naming the section, the XML file or the saved page.
 */
#include "tools/snapvue/load_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "platform/base/utf8.h"
#include "platform/base/wide_string.h"

namespace snapvue::tool {
namespace {

// Descriptions are small; anything past this is not read for the explanation.
constexpr size_t kMaxDescriptionBytes = 64 * 1024 * 1024;

// The file's bytes, or the system's reason why they cannot be had. A fifo or a device is
// refused before anything is read: either could block or never end.
std::optional<std::string> ReadBytes(const std::string& path, std::string* reason) {
    // File closes the descriptor on every return path. An fd of -1 from a failed open is skipped.
    struct File {
        int fd;
        ~File() {
            if (fd >= 0) close(fd);
        }
    } file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    if (file.fd < 0 || fstat(file.fd, &info) != 0) {
        *reason = std::strerror(errno);
        return std::nullopt;
    }
    // A directory is reported with the system's EISDIR text, so it reads like the other system
    // reasons.
    if (S_ISDIR(info.st_mode)) {
        *reason = std::strerror(EISDIR);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = "not a regular file";
        return std::nullopt;
    }
    // Once the file is known to be regular, the descriptor is put back to blocking reads.
    fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    std::string bytes;
    char buffer[65536];
    // The limit is checked before each read, so bytes may exceed it by less than one buffer.
    while (bytes.size() < kMaxDescriptionBytes) {
        ssize_t got = read(file.fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *reason = std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
}

// UTF-16 text after its byte-order mark (little endian when littleEndian).
std::wstring DecodeUtf16(std::string_view bytes, bool littleEndian) {
    std::wstring text;
    auto unit = [&](size_t at) {
        unsigned char a = static_cast<unsigned char>(bytes[at]);
        unsigned char b = static_cast<unsigned char>(bytes[at + 1]);
        return littleEndian ? static_cast<char32_t>(a | (b << 8))
                            : static_cast<char32_t>((a << 8) | b);
    };
    // A trailing odd byte is dropped. A high surrogate followed by a low one is combined into one
    // character. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired
    // surrogate is kept as it stands.
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        char32_t c = unit(at);
        // at + 3 < size makes sure both bytes of the following unit exist before it is read.
        if (c >= 0xD800 && c <= 0xDBFF && at + 3 < bytes.size()) {
            char32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        text.push_back(static_cast<wchar_t>(c));
    }
    return text;
}

// Text that a recorder would not write: NUL characters or many other control characters.
bool LooksBinary(std::wstring_view text) {
    size_t controls = 0;
    for (wchar_t c : text) {
        if (c == 0) return true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') ++controls;
    }
    // Example: 100 characters holding 6 counted controls give 6 * 20 = 120 > 100, so binary. With
    // 5 controls, 100 is not greater than 100, so text.
    return controls * 20 > text.size();
}

std::wstring Trimmed(std::wstring_view text) {
    return std::wstring(TrimCharacters(text, L" \t\v\f"));
}

// The sections of a profile file as the viewer's reader sees them: names and keys compared
// without regard to case, the first section and the first key of a name win.
class Profile {
public:
    // Lines break at CR, LF or CRLF, and a CRLF counts as one break. Lines are trimmed, and blank
    // lines or lines starting with ';' are skipped.
    explicit Profile(std::wstring_view text) {
        Section* current = nullptr;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find_first_of(L"\r\n", start);
            if (end == std::wstring_view::npos) end = text.size();
            std::wstring line = Trimmed(text.substr(start, end - start));
            start = end + 1;
            if (end < text.size() && text[end] == '\r' && start < text.size() &&
                text[start] == '\n') {
                ++start;
            }
            if (line.empty() || line[0] == ';') continue;
            if (line[0] == '[') {
                size_t close = line.find(']');
                // Without ']', close is npos and close - 1 spans the rest of the line, so "[abc"
                // names section abc.
                std::wstring name = ToLower(Trimmed(line.substr(1, close - 1)));
                bool fresh = m_sections.find(name) == m_sections.end();
                // A repeated section name sets current to null, so its keys are ignored and the
                // first section of that name wins.
                current = fresh ? &m_sections[name] : nullptr;
                continue;
            }
            size_t equals = line.find('=');
            // Keys before any section, keys in a repeated section and lines without '=' are all
            // dropped.
            if (equals == std::wstring::npos || current == nullptr) continue;
            std::wstring key = ToLower(Trimmed(line.substr(0, equals)));
            if (key.empty()) continue;
            std::wstring value = Trimmed(line.substr(equals + 1));
            // One pair of matching single or double quotes around the value is removed: "a b"
            // becomes a b, but "a b' stays as it is.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            // emplace leaves an existing key alone, so the first value of a repeated key wins.
            current->emplace(std::move(key), std::move(value));
        }
    }

    bool HasSection(const std::wstring& section) const {
        return m_sections.count(ToLower(section)) != 0;
    }
    std::optional<std::wstring> Find(const std::wstring& section, const std::wstring& key) const {
        auto found = m_sections.find(ToLower(section));
        if (found == m_sections.end()) return std::nullopt;
        auto value = found->second.find(ToLower(key));
        if (value == found->second.end()) return std::nullopt;
        return value->second;
    }

private:
    using Section = std::unordered_map<std::wstring, std::wstring>;
    std::unordered_map<std::wstring, Section> m_sections;
};

// A positive Total as the viewer's reader takes it (blanks, a sign, digits up to the first other
// character; it must fit a 32-bit signed integer and not be 0).
std::optional<long long> ParseTotal(const std::wstring& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long long value = 0;
    size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        value = value * 10 + (text[at] - '0');
        // The check after each digit caps the value at 2^31, which also keeps a long run of digits
        // from overflowing. 2147483648 still passes here so that -2147483648 can be accepted.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    if (negative) value = -value;
    // Negative values down to -2147483648 pass; only 0 and values above 2147483647 are refused.
    // Text after the digits is ignored: " -5x" gives -5 and "12abc" gives 12.
    if (value > 2147483647LL || value == 0) return std::nullopt;
    return value;
}

bool IsHtmlName(const std::wstring& name) {
    // The extension is what follows the last dot, but only when that dot comes after the last
    // slash or backslash. So "a.b/page" has none, while "x/PAGE.HTM" counts as HTML.
    size_t slash = name.find_last_of(L"/\\");
    size_t dot = name.rfind('.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
    std::wstring extension = name.substr(dot + 1);
    return EqualsIgnoringCase(extension, L"htm") || EqualsIgnoringCase(extension, L"html");
}

std::wstring Stem(const std::wstring& file) {
    size_t slash = file.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? file : file.substr(slash + 1);
    size_t dot = name.rfind('.');
    // Example: "/s/shop.inf" gives "shop". A name whose only dot leads it, such as ".inf", keeps
    // the whole name.
    return dot == std::wstring::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string Quoted(const std::wstring& text) {
    return "\"" + WideToUtf8(text) + "\"";
}

// What is wrong with section's numbered files, or empty.
std::string FilesProblem(const Profile& profile, const std::wstring& section, long long total,
                         const std::string& where) {
    // A negative Total is a count near 2^32 to the viewer: it reads on to the first gap.
    const unsigned long long count = static_cast<unsigned long long>(total) & 0xFFFFFFFFULL;
    // Example: Total 3 with FileName1 a.htm, URL1 and FileName2 b.htm but no URL2 gives "... has
    // no URL2". If FileName1 is not an .htm or .html name, nothing more is checked.
    for (unsigned long long n = 1; n <= count; ++n) {
        const std::wstring number = std::to_wstring(n);
        std::optional<std::wstring> fileName = profile.Find(section, L"FileName" + number);
        if (!fileName || fileName->empty()) {
            return where + " has no FileName" + std::to_string(n) + " (Total is " +
                   std::to_string(total) + ")";
        }
        if (n == 1 && !IsHtmlName(*fileName)) return {};  // a plain page needs no URL
        std::optional<std::wstring> url = profile.Find(section, L"URL" + number);
        if (!url || url->empty()) return where + " has no URL" + std::to_string(n);
    }
    return {};
}

}  // namespace

std::wstring DescriptionFile(const LoadOptions& options) {
    // A leading '/' marks an absolute name, and an empty path leaves the name as given. Otherwise
    // exactly one '/' joins them: path /s with d.inf gives /s/d.inf, and so does path /s/.
    if (!options.infFile.empty() && options.infFile[0] == '/') return options.infFile;
    if (options.path.empty()) return options.infFile;
    std::wstring joined = options.path;
    if (joined.back() != '/') joined += '/';
    return joined + options.infFile;
}

std::string DescriptionProblem(const std::wstring& file, const std::wstring& section) {
    const std::string name = WideToUtf8(file);
    std::string reason;
    std::optional<std::string> bytes = ReadBytes(name, &reason);
    if (!bytes) return "cannot read the description " + name + ": " + reason;
    if (bytes->empty()) return "the description " + name + " is empty";

    std::string_view content(*bytes);
    std::wstring text;
    // FF FE marks little-endian UTF-16 and FE FF big-endian. Without either, a UTF-8 byte-order
    // mark is dropped and the rest decoded as UTF-8.
    if (content.size() >= 2 && content[0] == '\xFF' && content[1] == '\xFE') {
        text = DecodeUtf16(content.substr(2), true);
    } else if (content.size() >= 2 && content[0] == '\xFE' && content[1] == '\xFF') {
        text = DecodeUtf16(content.substr(2), false);
    } else {
        if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
        text = Utf8ToWide(content);
    }
    if (LooksBinary(text)) {
        return "the description " + name + " holds binary data, not sections of key=value lines";
    }

    const Profile profile(text);
    const std::wstring fallback = Stem(file);
    std::optional<std::wstring> used;
    long long total = 0;
    // The given section is tried first, then the one named after the file's stem. The first whose
    // Total parses is used.
    for (const std::wstring& candidate : {section, fallback}) {
        std::optional<std::wstring> value = profile.Find(candidate, L"Total");
        std::optional<long long> parsed = value ? ParseTotal(*value) : std::nullopt;
        if (parsed) {
            used = candidate;
            total = *parsed;
            break;
        }
    }
    if (!used) {
        // With no usable Total, the report is about the given section when it exists, else the
        // fallback. If neither exists, the message names the fallback only when it differs from
        // the section in more than case.
        std::wstring shown = profile.HasSection(section) ? section : fallback;
        if (!profile.HasSection(shown)) {
            std::string message =
                "the description " + name + " has no section [" + WideToUtf8(section) + "]";
            if (!EqualsIgnoringCase(section, fallback)) {
                message += " (nor [" + WideToUtf8(fallback) + "])";
            }
            return message;
        }
        const std::string where = "section [" + WideToUtf8(shown) + "] of the description " + name;
        std::optional<std::wstring> value = profile.Find(shown, L"Total");
        if (!value) return where + " has no Total";
        // Example: Total = 0 gives "Total "0" is not a number from 1 to 2147483647", because the
        // value is quoted as written.
        return where + ": Total " + Quoted(*value) + " is not a number from 1 to 2147483647";
    }
    return FilesProblem(profile, *used, total,
                        "section [" + WideToUtf8(*used) + "] of the description " + name);
}

std::string LoadFailureMessage(const LoadOptions& options) {
    if (options.UsesXml()) {
        return "the viewer could not load the snapshot of the XML description " +
               WideToUtf8(options.xmlFile);
    }
    if (options.UsesInf()) {
        // This reads the description from disk again, after the viewer's own failed attempt.
        const std::wstring file = DescriptionFile(options);
        std::string problem = DescriptionProblem(file, options.section);
        if (!problem.empty()) return problem;
        return "the viewer could not load section [" + WideToUtf8(options.section) +
               "] of the description " + WideToUtf8(file);
    }
    return "the viewer could not load the saved page " + WideToUtf8(options.file);
}

}  // namespace snapvue::tool
