// The registrar: registry scripts that describe the keys and values a module registers, run in
// register or unregister mode.
//
// Grammar (keywords without regard to case; white space separates tokens):
//   script  := root*
//   root    := ("HKCR" | "HKLM" | "HKCU" | "HKEY_CLASSES_ROOT" | "HKEY_LOCAL_MACHINE" |
//               "HKEY_CURRENT_USER") "{" key* "}"
//   key     := ["NoRemove" | "ForceRemove" | "Delete"] name ["=" value] ["{" (key | val)* "}"]
//   val     := "val" name "=" value
//   value   := "s" text            a REG_SZ
//            | "d" text            a REG_DWORD, decimal or 0x-hexadecimal
//   name    := word | text
//   text    := '...' with '' for a quote inside
// A word is a run of characters other than white space, braces, quotes and "="; a "{" followed
// by characters up to a "}" without white space is a word too, so {guid} needs no quotes.
// %NAME% in names and texts is replaced from the replacement map (names compare exactly); "%%"
// is a single "%". A name the map does not hold is an error.
//
// Register mode: keys are created (with every key on the way) and their values written. A
// ForceRemove key is first deleted with everything below it, then created afresh. A Delete key
// is deleted with everything below it and not descended into.
// Unregister mode, for keys that exist (missing ones are skipped):
//   - NoRemove: only descended into; the key and its values stay.
//   - ForceRemove: deleted with everything below it.
//   - plain: its script children are handled first; then the key is deleted with its values
//     when it has no subkeys left, else only the values the script names are deleted.
//   - Delete: left alone.
// Root keys are never deleted.
//
// Errors: the whole script is parsed before anything is written, so a syntax error changes
// nothing. DISP_E_EXCEPTION for a syntax error or an unknown %NAME% (the registrar's code for a
// script it cannot run); HRESULT_FROM_WIN32 of the first registry failure (keys written before it
// stay); E_OUTOFMEMORY.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/hresult.h"
#include "platform/win/module.h"

namespace snapvue {

// Replacement variables: name (without the percent signs) -> text.
using RegistrarReplacements = std::vector<std::pair<std::wstring, std::wstring>>;

// Checks a script without running it: S_OK, DISP_E_EXCEPTION or E_OUTOFMEMORY.
HRESULT ParseRegistrarScript(std::wstring_view script, const RegistrarReplacements& replacements);

// Runs a script in register (registering true) or unregister mode.
HRESULT RunRegistrarScript(std::wstring_view script, const RegistrarReplacements& replacements,
                           bool registering);

// The resource type of registry scripts.
inline constexpr const wchar_t* kRegistryResourceType = L"REGISTRY";

// Runs the script stored as resource (type "REGISTRY", integer name resourceId, UTF-8 text) of
// module. HRESULT_FROM_WIN32 of FindResourceW's error when the module has no such resource;
// otherwise as RunRegistrarScript.
HRESULT RunRegistrarResource(HMODULE module, WORD resourceId,
                             const RegistrarReplacements& replacements, bool registering);

}  // namespace snapvue
