/*
 * Parses a registry script into a tree of roots, keys and values, then walks that tree to create
 * or remove registry keys. Lexer turns text into tokens and expands %NAME% replacements as it
 * reads; Parser keeps one token of lookahead and builds ScriptRoot, ScriptKey and ScriptValue by
 * recursive descent, throwing SyntaxError on any bad input. Parse finishes before RegisterKey or
 * UnregisterKey touches the registry. The public entry points turn SyntaxError and bad_alloc into
 * HRESULTs, and the registry walkers stop writing after the first Win32 error.
 */
#include "platform/com/registrar.h"

#include <cwctype>
#include <new>
#include <optional>

#include "platform/base/utf8.h"
#include "platform/base/wide_string.h"
#include "platform/registry/reg_key.h"
#include "platform/win/resource.h"

namespace snapvue {
namespace {

// Plain keys have no prefix keyword; the other three come from NoRemove, ForceRemove or Delete
// written before a key name and change how each mode treats the key.
enum class KeyFlag { Plain, NoRemove, ForceRemove, Delete };

struct ScriptValue {
    std::wstring name;  // empty: the default value
    // A REG_SZ value uses text and a REG_DWORD value uses number; the other field is left at its
    // default.
    DWORD type = REG_SZ;
    std::wstring text;
    DWORD number = 0;
};

struct ScriptKey {
    std::wstring name;
    KeyFlag flag = KeyFlag::Plain;
    std::vector<ScriptValue> values;  // the default value (name "") first when given
    std::vector<ScriptKey> children;
};

struct ScriptRoot {
    // Predefined root chosen by RootKey; keys are created and deleted relative to it, and nothing
    // here deletes the root itself.
    HKEY root;
    std::vector<ScriptKey> keys;
};

// Thrown from anywhere in lexing or parsing and caught only by the public entry points, so one bad
// token abandons the whole parse.
struct SyntaxError {};

// End is what Next returns on every call once the text is used up, and it is what stops
// Parser::Script.
enum class TokenKind { Word, Text, Open, Close, Equals, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::wstring text;
};

// Produces one token per Next call; it holds the script view and the replacement map by reference,
// so both must outlive it.
class Lexer {
public:
    Lexer(std::wstring_view text, const RegistrarReplacements& replacements)
        : m_text(text), m_replacements(replacements) {}

    // White space is skipped first; a quote starts Text, a lone brace or = is punctuation, and
    // anything else is read as a Word, with %NAME% expanded in both Text and Word.
    Token Next() {
        SkipSpace();
        Token token;
        if (m_at >= m_text.size()) return token;
        wchar_t c = m_text[m_at];
        // A brace opens a block only when it does not start a braced word, so {abc} lexes as one
        // Word while {abc def} lexes as Open, Word, Word, Close.
        if (c == L'{' && !BracedWordAhead()) {
            ++m_at;
            token.kind = TokenKind::Open;
        } else if (c == L'}') {
            ++m_at;
            token.kind = TokenKind::Close;
        } else if (c == L'=') {
            ++m_at;
            token.kind = TokenKind::Equals;
        } else if (c == L'\'') {
            token.kind = TokenKind::Text;
            token.text = Replace(QuotedText());
        } else {
            token.kind = TokenKind::Word;
            token.text = Replace(Word());
        }
        return token;
    }

private:
    void SkipSpace() {
        while (m_at < m_text.size() && std::iswspace(m_text[m_at])) ++m_at;
    }

    // "{" starts a word such as {guid} when a "}" follows before any white space or brace.
    bool BracedWordAhead() const {
        for (std::size_t i = m_at + 1; i < m_text.size(); ++i) {
            wchar_t c = m_text[i];
            // An empty {} is not a braced word, so it lexes as Open followed by Close.
            if (c == L'}') return i > m_at + 1;
            if (std::iswspace(c) || c == L'{' || c == L'\'' || c == L'=') return false;
        }
        return false;
    }

    std::wstring Word() {
        std::size_t start = m_at;
        if (m_text[m_at] == L'{') {
            // Reached only after BracedWordAhead found the closing brace, so find cannot return
            // npos here; the word keeps both braces.
            m_at = m_text.find(L'}', m_at) + 1;
            return std::wstring(m_text.substr(start, m_at - start));
        }
        while (m_at < m_text.size()) {
            wchar_t c = m_text[m_at];
            if (std::iswspace(c) || c == L'{' || c == L'}' || c == L'\'' || c == L'=') break;
            ++m_at;
        }
        return std::wstring(m_text.substr(start, m_at - start));
    }

    std::wstring QuotedText() {
        std::wstring text;
        ++m_at;
        while (true) {
            // A quote with no closing quote is a syntax error instead of text running to the end.
            if (m_at >= m_text.size()) throw SyntaxError{};
            wchar_t c = m_text[m_at++];
            if (c != L'\'') {
                text += c;
            } else if (m_at < m_text.size() && m_text[m_at] == L'\'') {
                text += L'\'';
                ++m_at;
            } else {
                return text;
            }
        }
    }

    // Expands %NAME% pairs left to right; substituted text is appended as is and not scanned
    // again, so a % inside a replacement stays literal.
    std::wstring Replace(const std::wstring& text) const {
        std::wstring result;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != L'%') {
                result += text[i];
                continue;
            }
            std::size_t end = text.find(L'%', i + 1);
            // A lone % without a partner is an error.
            if (end == std::wstring::npos) throw SyntaxError{};
            std::wstring_view name(text.data() + i + 1, end - i - 1);
            if (name.empty()) {
                result += L'%';
            } else {
                const std::wstring* found = nullptr;
                // The loop keeps going after a match, so when a name appears twice in the map the
                // last pair wins.
                for (const auto& [key, value] : m_replacements) {
                    if (key == name) found = &value;
                }
                if (found == nullptr) throw SyntaxError{};
                result += *found;
            }
            // Jumps to the closing % so the loop resumes just after it; with A mapped to 1, the
            // text %A%x becomes 1x.
            i = end;
        }
        return result;
    }

    std::wstring_view m_text;
    const RegistrarReplacements& m_replacements;
    std::size_t m_at = 0;
};

// Recursive-descent parser holding one token of lookahead in m_token; each method starts on the
// token it needs and leaves m_token on the first token after what it consumed.
class Parser {
public:
    Parser(std::wstring_view text, const RegistrarReplacements& replacements)
        : m_lexer(text, replacements) {
        // Primes the lookahead so Script can inspect the first token.
        Advance();
    }

    std::vector<ScriptRoot> Script() {
        std::vector<ScriptRoot> roots;
        // An empty script yields no roots and is accepted.
        while (m_token.kind != TokenKind::End) {
            if (m_token.kind != TokenKind::Word) throw SyntaxError{};
            ScriptRoot root{RootKey(m_token.text), {}};
            Advance();
            Expect(TokenKind::Open);
            while (m_token.kind != TokenKind::Close) root.keys.push_back(Key());
            Advance();
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    // Only the three hives are accepted, in short or long spelling, compared without regard to
    // case.
    static HKEY RootKey(const std::wstring& name) {
        if (EqualsIgnoringCase(name, L"HKCR") || EqualsIgnoringCase(name, L"HKEY_CLASSES_ROOT"))
            return HKEY_CLASSES_ROOT;
        if (EqualsIgnoringCase(name, L"HKLM") || EqualsIgnoringCase(name, L"HKEY_LOCAL_MACHINE"))
            return HKEY_LOCAL_MACHINE;
        if (EqualsIgnoringCase(name, L"HKCU") || EqualsIgnoringCase(name, L"HKEY_CURRENT_USER"))
            return HKEY_CURRENT_USER;
        throw SyntaxError{};
    }

    void Advance() { m_token = m_lexer.Next(); }

    void Expect(TokenKind kind) {
        if (m_token.kind != kind) throw SyntaxError{};
        Advance();
    }

    std::wstring Name() {
        if (m_token.kind != TokenKind::Word && m_token.kind != TokenKind::Text) {
            throw SyntaxError{};
        }
        std::wstring name = m_token.text;
        // Each name is a single path component: a backslash, an empty quoted name '' or more than
        // 255 characters is rejected.
        if (name.empty() || name.size() > 255 || name.find(L'\\') != std::wstring::npos) {
            throw SyntaxError{};
        }
        Advance();
        return name;
    }

    // The caller has already consumed the name; this reads the type word and then requires quoted
    // text, so d '10' is valid but d 10 is not.
    ScriptValue Value(std::wstring name) {
        ScriptValue value;
        value.name = std::move(name);
        if (m_token.kind != TokenKind::Word) throw SyntaxError{};
        const std::wstring kind = m_token.text;
        Advance();
        if (m_token.kind != TokenKind::Text) throw SyntaxError{};
        if (EqualsIgnoringCase(kind, L"s")) {
            value.type = REG_SZ;
            value.text = m_token.text;
        } else if (EqualsIgnoringCase(kind, L"d")) {
            value.type = REG_DWORD;
            value.number = Number(m_token.text);
        } else {
            throw SyntaxError{};
        }
        Advance();
        return value;
    }

    // Accepts only unsigned decimal or 0x/0X hexadecimal digits; signs, spaces and empty text are
    // errors. 0x1F gives 31, while 0x alone is too short for the prefix and then fails on the x.
    static DWORD Number(const std::wstring& text) {
        int base = 10;
        std::size_t at = 0;
        if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
            base = 16;
            at = 2;
        }
        if (at >= text.size()) throw SyntaxError{};
        unsigned long long number = 0;
        for (; at < text.size(); ++at) {
            wchar_t c = text[at];
            int digit = -1;
            if (c >= L'0' && c <= L'9') digit = c - L'0';
            if (base == 16 && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
            if (base == 16 && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
            if (digit < 0) throw SyntaxError{};
            number = number * base + digit;
            // Checked after every digit, so 4294967295 is accepted and 4294967296 throws before
            // the value can wrap.
            if (number > 0xFFFFFFFFull) throw SyntaxError{};
        }
        return static_cast<DWORD>(number);
    }

    ScriptKey Key() {
        ScriptKey key;
        // A modifier keyword is consumed only when it matches; any other word is the key name. A
        // quoted 'Delete' is a plain name, because Text tokens skip this check.
        if (m_token.kind == TokenKind::Word) {
            if (EqualsIgnoringCase(m_token.text, L"NoRemove")) {
                key.flag = KeyFlag::NoRemove;
            } else if (EqualsIgnoringCase(m_token.text, L"ForceRemove")) {
                key.flag = KeyFlag::ForceRemove;
            } else if (EqualsIgnoringCase(m_token.text, L"Delete")) {
                key.flag = KeyFlag::Delete;
            }
            if (key.flag != KeyFlag::Plain) Advance();
        }
        key.name = Name();
        if (m_token.kind == TokenKind::Equals) {
            Advance();
            // The = form sets the default value, which is why it is pushed before any val entries.
            key.values.push_back(Value(L""));
        }
        // A key without braces has only its optional default value and no children.
        if (m_token.kind != TokenKind::Open) return key;
        Advance();
        while (m_token.kind != TokenKind::Close) {
            // A val entry names a value of this key; any other token starts a nested key.
            if (m_token.kind == TokenKind::Word && EqualsIgnoringCase(m_token.text, L"val")) {
                Advance();
                std::wstring name = Name();
                Expect(TokenKind::Equals);
                key.values.push_back(Value(std::move(name)));
            } else {
                key.children.push_back(Key());
            }
        }
        Advance();
        return key;
    }

    Lexer m_lexer;
    Token m_token;
};

// The Parser is a temporary, while the returned tree owns copies of every string it needs.
std::vector<ScriptRoot> Parse(std::wstring_view script, const RegistrarReplacements& replacements) {
    return Parser(script, replacements).Script();
}

// Removes name and everything below it from parent; ERROR_FILE_NOT_FOUND from either step counts
// as success, so deleting an absent key is not an error.
LONG DeleteTree(HKEY parent, const std::wstring& name) {
    LONG error = RegDeleteTreeW(parent, name.c_str());
    if (error == ERROR_SUCCESS) error = RegDeleteKeyW(parent, name.c_str());
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

LONG WriteValue(const RegKey& key, const ScriptValue& value) {
    // An empty name becomes null, which addresses the key's default value.
    const wchar_t* name = value.name.empty() ? nullptr : value.name.c_str();
    if (value.type == REG_DWORD) return key.SetDword(name, value.number);
    return key.SetString(name, value.text);
}

// Values are written before children are created under the open key. Once error is set the loops
// keep running but do no work, so the first failure is the one returned.
LONG RegisterKey(HKEY parent, const ScriptKey& node) {
    // A Delete key returns here, so any values or children the script gives it are never written.
    if (node.flag == KeyFlag::Delete) return DeleteTree(parent, node.name);
    if (node.flag == KeyFlag::ForceRemove) {
        LONG error = DeleteTree(parent, node.name);
        if (error != ERROR_SUCCESS) return error;
    }
    RegKey key;
    // A create failure leaves error set, so no value or child is attempted.
    LONG error = key.Create(parent, node.name.c_str());
    for (const ScriptValue& value : node.values) {
        if (error == ERROR_SUCCESS) error = WriteValue(key, value);
    }
    for (const ScriptKey& child : node.children) {
        if (error == ERROR_SUCCESS) error = RegisterKey(key.Get(), child);
    }
    return error;
}

// Works bottom-up: children are unregistered first, so a key they leave empty can itself be
// deleted further down.
LONG UnregisterKey(HKEY parent, const ScriptKey& node) {
    if (node.flag == KeyFlag::Delete) return ERROR_SUCCESS;
    if (node.flag == KeyFlag::ForceRemove) return DeleteTree(parent, node.name);
    RegKey key;
    LONG error = key.Open(parent, node.name.c_str());
    // A key that is absent is skipped with its whole script subtree, without error.
    if (error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    for (const ScriptKey& child : node.children) {
        if (error == ERROR_SUCCESS) error = UnregisterKey(key.Get(), child);
    }
    // NoRemove keys stop after their children, and their own values are kept as well.
    if (error != ERROR_SUCCESS || node.flag == KeyFlag::NoRemove) return error;
    DWORD subKeys = 0;
    error = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) return error;
    // Only a key with no subkeys left is deleted; its own handle is closed first, the delete goes
    // through parent, and not-found counts as success.
    if (subKeys == 0) {
        key.Close();
        error = RegDeleteKeyW(parent, node.name.c_str());
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    // A key that still has subkeys is kept; only the values the script names are removed, and
    // values already missing are ignored.
    for (const ScriptValue& value : node.values) {
        error = key.DeleteValue(value.name.empty() ? nullptr : value.name.c_str());
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return error;
    }
    return ERROR_SUCCESS;
}

}  // namespace

// Runs the full parse and discards the tree, so it reports the same syntax and replacement errors
// RunRegistrarScript would, without touching the registry.
HRESULT ParseRegistrarScript(std::wstring_view script, const RegistrarReplacements& replacements) {
    try {
        Parse(script, replacements);
        return S_OK;
    } catch (const SyntaxError&) {
        return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RunRegistrarScript(std::wstring_view script, const RegistrarReplacements& replacements,
                           bool registering) {
    try {
        // The whole tree is built first, so a syntax error returns before any key is written.
        const std::vector<ScriptRoot> roots = Parse(script, replacements);
        for (const ScriptRoot& root : roots) {
            for (const ScriptKey& key : root.keys) {
                LONG error =
                    registering ? RegisterKey(root.root, key) : UnregisterKey(root.root, key);
                // Stops at the first failing top-level key; changes made for earlier keys stay.
                if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
            }
        }
        return S_OK;
    } catch (const SyntaxError&) {
        return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RunRegistrarResource(HMODULE module, WORD resourceId,
                             const RegistrarReplacements& replacements, bool registering) {
    // The script is looked up under the REGISTRY type with an integer identifier.
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(resourceId), kRegistryResourceType);
    if (resource == nullptr) return HRESULT_FROM_WIN32(static_cast<LONG>(GetLastError()));
    HGLOBAL data = LoadResource(module, resource);
    if (data == nullptr) return HRESULT_FROM_WIN32(static_cast<LONG>(GetLastError()));
    const char* bytes = static_cast<const char*>(LockResource(data));
    try {
        // The length comes from SizeofResource, so the UTF-8 text needs no terminating null.
        const std::wstring script =
            Utf8ToWide(std::string_view(bytes, SizeofResource(module, resource)));
        return RunRegistrarScript(script, replacements, registering);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue
