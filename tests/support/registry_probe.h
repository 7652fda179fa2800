// Reading what a registration left in the registry store.
#pragma once

#include <string>

#include "platform/registry/registry.h"

namespace snapvue::test {

// Whether root\key can be opened.
bool KeyExists(HKEY root, const std::wstring& key);
// The REG_DWORD "RefCount" under HKCR\key: -1 when the key is missing, 0 when the value is.
long RefCount(const std::wstring& key);

}  // namespace snapvue::test
