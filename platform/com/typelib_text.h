// The parsed form of a type library text (see typelib.h for the format), shared by the
// library's ITypeLib and ITypeInfo objects.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/typelib.h"

namespace snapvue::typelib {

struct Param {
    std::wstring name;
    std::wstring typeText;
    VARTYPE vt = VT_EMPTY;
    USHORT flags = PARAMFLAG_NONE;
};

struct Member {
    INVOKEKIND kind = INVOKE_FUNC;
    MEMBERID id = 0;
    std::wstring name;
    std::wstring help;
    std::vector<Param> params;
};

struct Constant {
    std::wstring name;
    LONG value = 0;
};

struct Implemented {
    std::wstring name;
    IID iid{};
    INT flags = 0;
};

struct Type {
    TYPEKIND kind = TKIND_INTERFACE;
    std::wstring name;
    GUID guid{};
    std::wstring help;
    WORD flags = 0;
    std::wstring baseName;  // interfaces
    std::vector<Member> members;
    std::vector<Constant> constants;
    std::vector<Implemented> implemented;  // coclasses
};

struct Library {
    std::wstring name;
    GUID libid{};
    WORD major = 0;
    WORD minor = 0;
    LCID lcid = 0;
    std::wstring help;
    std::vector<std::wstring> imports;
    std::vector<Type> types;

    // The index of the type named name (without regard to case), or -1.
    int Find(std::wstring_view name) const;
};

// Null when the text does not parse. Throws std::bad_alloc.
std::shared_ptr<const Library> ParseLibrary(std::string_view text);

}  // namespace snapvue::typelib
