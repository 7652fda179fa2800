/*
 * Turns a UTF-8 type library text into a Library. Each line is split into words, and the first
 * word picks a handler; a Parser carries state between lines in m_library and in m_open, the type
 * still open. A "library" line must come before every other non-comment line. Each "enum",
 * "coclass" or "interface" line opens a type that the lines after it fill in until "end". Base
 * interface names and parameter types are checked only after the whole text is read, so a line may
 * name a type declared further down. Any malformed line throws ParseError, which ParseLibrary
 * turns into a null result.
 */
#include "platform/com/typelib_text.h"

#include <cwctype>

#include "platform/base/utf8.h"
#include "platform/base/wide_string.h"

namespace snapvue::typelib {
namespace {

// Thrown for every kind of malformed input; only ParseLibrary catches it, so it never leaves this
// file.
struct ParseError {};

struct Word {
    std::wstring text;
    bool quoted = false;
};

// Whitespace separates words. A word starting with a double quote runs to the next unescaped
// quote, and a backslash takes the next character literally, so `a "b \"c" d` gives a, the quoted
// word b "c, and d. A carriage return left by CRLF text counts as whitespace.
std::vector<Word> SplitLine(std::wstring_view line) {
    std::vector<Word> words;
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && std::iswspace(line[at])) ++at;
        if (at >= line.size()) break;
        Word word;
        if (line[at] == L'"') {
            word.quoted = true;
            ++at;
            while (true) {
                // An unterminated quote, or a backslash at the end of the line, throws rather than
                // yielding a partial word.
                if (at >= line.size()) throw ParseError{};
                wchar_t c = line[at++];
                if (c == L'"') break;
                if (c == L'\\') {
                    if (at >= line.size()) throw ParseError{};
                    c = line[at++];
                }
                word.text += c;
            }
        } else {
            while (at < line.size() && !std::iswspace(line[at])) word.text += line[at++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

GUID Guid(const Word& word) {
    GUID guid{};
    // A GUID must be written unquoted; ParseGuid decides which spellings it accepts.
    if (word.quoted || !ParseGuid(word.text, &guid)) throw ParseError{};
    return guid;
}

LONG Number(const std::wstring& text) {
    try {
        std::size_t used = 0;
        // Base 0 accepts decimal, "0x" hexadecimal and leading-zero octal. Empty or oversized text
        // makes std::stoll throw invalid_argument or out_of_range, and both are caught below as
        // logic_error.
        long long value = std::stoll(text, &used, 0);
        // The range covers both signed LONG and unsigned 32-bit values, so "0xFFFFFFFF" is
        // accepted and wraps to the LONG -1. The used count rejects trailing characters, as in
        // "12abc".
        if (used != text.size() || value < -2147483648LL || value > 0xFFFFFFFFLL) {
            throw ParseError{};
        }
        return static_cast<LONG>(value);
    } catch (const std::logic_error&) {
        throw ParseError{};
    }
}

const std::wstring& Bare(const Word& word) {
    if (word.quoted) throw ParseError{};
    return word.text;
}

// The optional help text at position at, which must be the last word.
std::wstring Help(const std::vector<Word>& words, std::size_t at) {
    // With no word at at, the result is an empty string. Otherwise exactly one word may follow,
    // and it must be quoted, so stray unquoted words at the end of a line are errors.
    if (words.size() == at) return L"";
    if (words.size() != at + 1 || !words[at].quoted) throw ParseError{};
    return words[at].text;
}

USHORT Flags(const std::wstring& text) {
    // "-" spells no flags. Otherwise the text is a comma-separated list: "in,out" yields
    // PARAMFLAG_FIN | PARAMFLAG_FOUT. Repeating a flag changes nothing, since flags are ORed.
    if (text == L"-") return PARAMFLAG_NONE;
    USHORT flags = PARAMFLAG_NONE;
    std::size_t start = 0;
    // Looping while start <= size makes an empty piece count too. An empty text, a trailing comma
    // as in "in,", or a double comma therefore reaches the else branch and throws.
    while (start <= text.size()) {
        std::size_t end = text.find(L',', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring_view flag(text.data() + start, end - start);
        if (flag == L"in") {
            flags |= PARAMFLAG_FIN;
        } else if (flag == L"out") {
            flags |= PARAMFLAG_FOUT;
        } else if (flag == L"retval") {
            flags |= PARAMFLAG_FRETVAL;
        } else if (flag == L"optional") {
            flags |= PARAMFLAG_FOPT;
        } else {
            throw ParseError{};
        }
        start = end + 1;
    }
    return flags;
}

// isMember reports whether keyword names a member kind. For any other keyword the returned
// INVOKE_FUNC means nothing, so callers must test isMember.
INVOKEKIND MemberKind(const std::wstring& keyword, bool* isMember) {
    *isMember = true;
    if (keyword == L"method") return INVOKE_FUNC;
    if (keyword == L"propget") return INVOKE_PROPERTYGET;
    if (keyword == L"propput") return INVOKE_PROPERTYPUT;
    if (keyword == L"propputref") return INVOKE_PROPERTYPUTREF;
    *isMember = false;
    return INVOKE_FUNC;
}

// The automation type of a parameter's type text, once every type of the library is known.
VARTYPE ResolveType(const Library& library, const std::wstring& text) {
    // Trailing stars are counted off the name. "long*" is VT_I4 | VT_BYREF, "IDispatch*" is a
    // plain VT_DISPATCH and "IDispatch**" is VT_DISPATCH | VT_BYREF, while "long**" and a bare
    // "IDispatch" throw.
    std::size_t stars = 0;
    std::wstring base = text;
    while (!base.empty() && base.back() == L'*') {
        base.pop_back();
        ++stars;
    }
    VARTYPE vt = VT_EMPTY;
    bool isInterface = false;
    if (base == L"long" || base == L"BOOL") {
        vt = VT_I4;
    } else if (base == L"VARIANT_BOOL") {
        vt = VT_BOOL;
    } else if (base == L"BSTR") {
        vt = VT_BSTR;
    } else if (base == L"VARIANT") {
        vt = VT_VARIANT;
    } else if (base == L"IDispatch") {
        vt = VT_DISPATCH;
        isInterface = true;
    } else if (base == L"IUnknown") {
        vt = VT_UNKNOWN;
        isInterface = true;
    } else {
        // Names outside the built-in list are looked up case-insensitively among the library's own
        // types. Enums travel as VT_I4, dispatch interfaces as VT_DISPATCH and custom interfaces
        // as VT_UNKNOWN, and a coclass name throws. The built-in names must match case exactly.
        int index = library.Find(base);
        if (index < 0) throw ParseError{};
        const Type& type = library.types[index];
        if (type.kind == TKIND_ENUM) {
            vt = VT_I4;
        } else if (type.kind == TKIND_DISPATCH) {
            vt = VT_DISPATCH;
            isInterface = true;
        } else if (type.kind == TKIND_INTERFACE) {
            vt = VT_UNKNOWN;
            isInterface = true;
        } else {
            throw ParseError{};
        }
    }
    // An interface is passed as a pointer: its first "*" is part of the type.
    if (isInterface) {
        if (stars == 0) throw ParseError{};
        --stars;
    }
    if (stars > 1) throw ParseError{};
    return static_cast<VARTYPE>(vt | (stars == 1 ? VT_BYREF : 0));
}

// One Parser reads one text. m_library points into the Library that Parse returns, and m_open
// points at the type whose body is being read, or is null between types.
class Parser {
public:
    std::shared_ptr<Library> Parse(std::string_view utf8) {
        auto library = std::make_shared<Library>();
        m_library = library.get();
        const std::wstring text = Utf8ToWide(utf8);
        bool haveLibrary = false;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos) end = text.size();
            std::wstring_view line(text.data() + start, end - start);
            start = end + 1;
            std::vector<Word> words = SplitLine(line);
            // Blank lines are skipped, and so are lines whose first unquoted word begins with '#'.
            // An unquoted word is never empty, so text[0] exists.
            if (words.empty() || (!words[0].quoted && words[0].text[0] == L'#')) continue;
            const std::wstring& keyword = Bare(words[0]);
            if (keyword == L"library") {
                // The library line may appear only once and cannot sit inside a type body. It
                // needs a name, libid, version and lcid.
                if (haveLibrary || m_open != nullptr || words.size() < 5) throw ParseError{};
                LibraryLine(words);
                haveLibrary = true;
            } else if (!haveLibrary) {
                throw ParseError{};
            } else if (m_open == nullptr) {
                OpenType(keyword, words);
            } else {
                InsideType(keyword, words);
            }
        }
        // A type left without "end" fails the whole text.
        if (!haveLibrary || m_open != nullptr) throw ParseError{};
        for (Type& type : library->types) {
            // Base names are checked here, not on the interface line, so a base may be declared
            // later in the text. IDispatch and IUnknown need no declaration.
            if (!type.baseName.empty() && type.baseName != L"IDispatch" &&
                type.baseName != L"IUnknown" && library->Find(type.baseName) < 0) {
                throw ParseError{};
            }
            for (Member& member : type.members) {
                // Parameter types are resolved last, when every type name is known; until then
                // each vt holds VT_EMPTY.
                for (Param& param : member.params) param.vt = ResolveType(*library, param.typeText);
            }
        }
        return library;
    }

private:
    // Version text "1.0" splits at the first dot into major 1 and minor 0. Each half goes through
    // Number, so "1" with no dot, or "1." with an empty minor, throws.
    void LibraryLine(const std::vector<Word>& words) {
        m_library->name = Bare(words[1]);
        m_library->libid = Guid(words[2]);
        const std::wstring& version = Bare(words[3]);
        std::size_t dot = version.find(L'.');
        if (dot == std::wstring::npos) throw ParseError{};
        m_library->major = static_cast<WORD>(Number(version.substr(0, dot)));
        m_library->minor = static_cast<WORD>(Number(version.substr(dot + 1)));
        m_library->lcid = static_cast<LCID>(Number(Bare(words[4])));
        m_library->help = Help(words, 5);
    }

    void OpenType(const std::wstring& keyword, const std::vector<Word>& words) {
        // importlib takes exactly one word, quoted or not, stored as written.
        if (keyword == L"importlib") {
            if (words.size() != 2) throw ParseError{};
            m_library->imports.push_back(words[1].text);
            return;
        }
        if (words.size() < 2) throw ParseError{};
        Type type;
        type.name = Bare(words[1]);
        // Type names must be unique without regard to case, matching how Find compares them.
        if (m_library->Find(type.name) >= 0) throw ParseError{};
        if (keyword == L"enum") {
            type.kind = TKIND_ENUM;
            type.help = Help(words, 2);
        } else if (keyword == L"coclass") {
            if (words.size() < 3) throw ParseError{};
            type.kind = TKIND_COCLASS;
            type.guid = Guid(words[2]);
            type.flags = TYPEFLAG_FCANCREATE;
            type.help = Help(words, 3);
        } else if (keyword == L"interface") {
            // The form is: interface Name guid dual|dispatch|custom Base [help]. dual and dispatch
            // make a TKIND_DISPATCH type, and custom makes a TKIND_INTERFACE.
            if (words.size() < 5) throw ParseError{};
            type.guid = Guid(words[2]);
            const std::wstring& kind = Bare(words[3]);
            if (kind == L"dual") {
                type.kind = TKIND_DISPATCH;
                type.flags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION;
            } else if (kind == L"dispatch") {
                type.kind = TKIND_DISPATCH;
                type.flags = TYPEFLAG_FDISPATCHABLE;
            } else if (kind == L"custom") {
                type.kind = TKIND_INTERFACE;
            } else {
                throw ParseError{};
            }
            type.baseName = Bare(words[4]);
            type.help = Help(words, 5);
        } else {
            throw ParseError{};
        }
        m_library->types.push_back(std::move(type));
        // m_open is set only here, right after the push, and no other type is added until "end"
        // clears it. The vector therefore never reallocates while m_open points into it.
        m_open = &m_library->types.back();
    }

    void InsideType(const std::wstring& keyword, const std::vector<Word>& words) {
        if (keyword == L"end") {
            if (words.size() != 1) throw ParseError{};
            m_open = nullptr;
            return;
        }
        bool isMember = false;
        INVOKEKIND kind = MemberKind(keyword, &isMember);
        // Each body line must suit the open type's kind. "const Name value" belongs only in an
        // enum, and "implements Name iid [default] [source]" only in a coclass. Member lines
        // belong only in interfaces, and "param Name type flags" needs at least one member and
        // attaches to the last one read.
        if (m_open->kind == TKIND_ENUM && keyword == L"const" && words.size() == 3) {
            m_open->constants.push_back({Bare(words[1]), Number(Bare(words[2]))});
        } else if (m_open->kind == TKIND_COCLASS && keyword == L"implements" && words.size() >= 3) {
            Implemented implemented{Bare(words[1]), Guid(words[2]), 0};
            for (std::size_t i = 3; i < words.size(); ++i) {
                const std::wstring& flag = Bare(words[i]);
                if (flag == L"default") {
                    implemented.flags |= IMPLTYPEFLAG_FDEFAULT;
                } else if (flag == L"source") {
                    implemented.flags |= IMPLTYPEFLAG_FSOURCE;
                } else {
                    throw ParseError{};
                }
            }
            m_open->implemented.push_back(std::move(implemented));
        } else if (isMember &&
                   (m_open->kind == TKIND_DISPATCH || m_open->kind == TKIND_INTERFACE) &&
                   words.size() >= 3) {
            Member member;
            member.kind = kind;
            // Member ids go through Number, so hexadecimal ids are accepted as well as decimal
            // ones.
            member.id = Number(Bare(words[1]));
            member.name = Bare(words[2]);
            member.help = Help(words, 3);
            m_open->members.push_back(std::move(member));
        } else if (keyword == L"param" && !m_open->members.empty() && words.size() == 4) {
            m_open->members.back().params.push_back(
                {Bare(words[1]), Bare(words[2]), VT_EMPTY, Flags(Bare(words[3]))});
        } else {
            throw ParseError{};
        }
    }

    Library* m_library = nullptr;
    Type* m_open = nullptr;
};

}  // namespace

// A linear scan returns the first case-insensitive match. The parser never stores duplicates,
// because OpenType rejects them.
int Library::Find(std::wstring_view name) const {
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (EqualsIgnoringCase(types[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

std::shared_ptr<const Library> ParseLibrary(std::string_view text) {
    try {
        // Only ParseError becomes null; std::bad_alloc and other exceptions reach the caller.
        return Parser().Parse(text);
    } catch (const ParseError&) {
        return nullptr;
    }
}

}  // namespace snapvue::typelib
