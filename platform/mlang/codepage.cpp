/*
 * Maps Windows code-page numbers to ICU converter names, and charset labels found in documents to
 * code-page numbers, each by a linear scan of a constant table. It converts byte strings between
 * any two code pages in the table with ICU's ucnv_convert. ConvertCodePage is the single
 * conversion path: the UTF-8 and wide variants call it with 65001 as the target, and the wide one
 * then widens the UTF-8 result. Each entry point writes its output only after the whole conversion
 * has succeeded.
 */
#include "platform/mlang/codepage.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <new>

#include "platform/base/utf8.h"

namespace snapvue {
namespace {

// One row of kCodePages: a Windows code-page number and the ICU converter name that ucnv_convert
// is given for it.
struct CodePageEntry {
    UINT codePage;
    const char* converter;
};

// ICU's names for the Windows code pages; ICU maps windows-NNN to the same tables Windows uses.
constexpr CodePageEntry kCodePages[] = {
    {437, "ibm-437"},       {850, "ibm-850"},       {852, "ibm-852"},       {866, "ibm-866"},
    {874, "windows-874"},   {932, "windows-932"},   {936, "windows-936"},   {949, "windows-949"},
    {950, "windows-950"},   {1200, "UTF-16LE"},     {1201, "UTF-16BE"},     {1250, "windows-1250"},
    {1251, "windows-1251"}, {1252, "windows-1252"}, {1253, "windows-1253"}, {1254, "windows-1254"},
    {1255, "windows-1255"}, {1256, "windows-1256"}, {1257, "windows-1257"}, {1258, "windows-1258"},
    {10000, "macintosh"},   {20127, "US-ASCII"},    {20866, "KOI8-R"},      {20932, "EUC-JP"},
    {21866, "KOI8-U"},      {28591, "ISO-8859-1"},  {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},  {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},  {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {50220, "ISO-2022-JP"}, {51932, "EUC-JP"},      {51949, "EUC-KR"},      {54936, "GB18030"},
    {65001, "UTF-8"},
};

// One row of kCharsets; labels are stored in lower case because CodePageFromCharset lowers its
// input before comparing.
struct CharsetEntry {
    const char* label;
    UINT codePage;
};

// Labels as documents write them (lower case). Latin-1 and ASCII labels read as windows-1252,
// as browsers do.
constexpr CharsetEntry kCharsets[] = {
    {"utf-8", 65001},       {"utf8", 65001},        {"unicode-1-1-utf-8", 65001},
    {"windows-1252", 1252}, {"cp1252", 1252},       {"iso-8859-1", 1252},
    {"iso8859-1", 1252},    {"latin1", 1252},       {"l1", 1252},
    {"us-ascii", 1252},     {"ascii", 1252},        {"windows-1250", 1250},
    {"windows-1251", 1251}, {"windows-1253", 1253}, {"windows-1254", 1254},
    {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
    {"windows-1258", 1258}, {"windows-874", 874},   {"tis-620", 874},
    {"shift_jis", 932},     {"shift-jis", 932},     {"sjis", 932},
    {"x-sjis", 932},        {"windows-31j", 932},   {"ms_kanji", 932},
    {"euc-jp", 51932},      {"iso-2022-jp", 50220}, {"gb2312", 936},
    {"gbk", 936},           {"x-gbk", 936},         {"gb18030", 54936},
    {"big5", 950},          {"euc-kr", 949},        {"ks_c_5601-1987", 949},
    {"koi8-r", 20866},      {"koi8-u", 21866},      {"iso-8859-2", 28592},
    {"iso-8859-3", 28593},  {"iso-8859-4", 28594},  {"iso-8859-5", 28595},
    {"iso-8859-6", 28596},  {"iso-8859-7", 28597},  {"iso-8859-8", 28598},
    {"iso-8859-9", 28599},  {"iso-8859-13", 28603}, {"iso-8859-15", 28605},
    {"utf-16", 1200},       {"utf-16le", 1200},     {"utf-16be", 1201},
    {"macintosh", 10000},
};

// The blanks trimmed from both ends of a label; other characters such as a vertical tab are kept,
// which leaves the label unknown.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

}  // namespace

// Returns the first match of a linear scan. Code pages 20932 and 51932 share the EUC-JP converter,
// so a converter name does not lead back to a single code page.
const char* IcuConverterForCodePage(UINT codePage) {
    for (const CodePageEntry& entry : kCodePages) {
        if (entry.codePage == codePage) return entry.converter;
    }
    return nullptr;
}

bool IsCodePageSupported(UINT codePage) {
    return IcuConverterForCodePage(codePage) != nullptr;
}

UINT CodePageFromCharset(std::string_view label) {
    while (!label.empty() && IsBlank(label.front())) label.remove_prefix(1);
    while (!label.empty() && IsBlank(label.back())) label.remove_suffix(1);
    // A label made only of blanks counts as empty and gives 0.
    if (label.empty()) return 0;
    std::string lower(label);
    // Each byte goes through std::tolower as an unsigned char, which avoids undefined behaviour
    // for bytes above 0x7F; e.g. "  Shift_JIS\r\n" trims and lowers to "shift_jis" and returns
    // 932.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const CharsetEntry& entry : kCharsets) {
        if (lower == entry.label) return entry.codePage;
    }
    return 0;
}

HRESULT ConvertCodePage(UINT fromCodePage, UINT toCodePage, std::string_view bytes,
                        std::string* out) {
    // The output pointer is checked before the code pages, so a null out gives E_POINTER even when
    // the code pages are unknown.
    if (out == nullptr) return E_POINTER;
    const char* from = IcuConverterForCodePage(fromCodePage);
    const char* to = IcuConverterForCodePage(toCodePage);
    if (from == nullptr || to == nullptr) return E_INVALIDARG;
    // ICU takes lengths as int32_t, so larger input is refused before the cast below could wrap.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return E_OUTOFMEMORY;
    // Empty input skips ICU entirely but still replaces *out rather than appending to it.
    if (bytes.empty()) {
        out->clear();
        return S_OK;
    }
    try {
        const auto length = static_cast<int32_t>(bytes.size());
        UErrorCode status = U_ZERO_ERROR;
        // Preflight: with a null target of capacity 0, ucnv_convert returns the required byte
        // count and sets U_BUFFER_OVERFLOW_ERROR. That status is the expected outcome here, not a
        // failure.
        int32_t needed = ucnv_convert(to, from, nullptr, 0, bytes.data(), length, &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return E_FAIL;
        // One extra byte gives ICU room for its terminating NUL; the resize to written drops it
        // again.
        std::string result(static_cast<std::size_t>(needed) + 1, '\0');
        // Reset because ICU functions do nothing when handed a status that already holds a
        // failure.
        status = U_ZERO_ERROR;
        int32_t written =
            ucnv_convert(to, from, result.data(), needed + 1, bytes.data(), length, &status);
        // An allocation failure inside ICU keeps its own HRESULT; every other ICU error becomes
        // E_FAIL.
        if (U_FAILURE(status)) return status == U_MEMORY_ALLOCATION_ERROR ? E_OUTOFMEMORY : E_FAIL;
        result.resize(static_cast<std::size_t>(written));
        *out = std::move(result);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ConvertCodePageToUtf8(UINT codePage, std::string_view bytes, std::string* utf8) {
    // Goes through the same path as any pair with UTF-8 as the target, so 65001 input is also run
    // through ICU's UTF-8 converter.
    return ConvertCodePage(codePage, kCodePageUtf8, bytes, utf8);
}

HRESULT ConvertCodePageToWide(UINT codePage, std::string_view bytes, std::wstring* wide) {
    // Checked here so that a null wide pointer is refused before any conversion work is done.
    if (wide == nullptr) return E_POINTER;
    std::string utf8;
    HRESULT hr = ConvertCodePageToUtf8(codePage, bytes, &utf8);
    if (FAILED(hr)) return hr;
    // Widening runs only after the UTF-8 step has succeeded, and *wide is assigned in one step, so
    // on any failure the caller's string is unchanged.
    try {
        *wide = Utf8ToWide(utf8);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace snapvue
