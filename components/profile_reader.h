// "Tervane.VirtualPrivateProfileFunc": reads keys of profile files (syntax in profile_file.h)
// through the process-wide cache of parsed files. Stateless; any thread may call it.
#pragma once

#include "components/file_components.h"
#include "platform/com/object.h"

namespace snapvue::components {

class ProfileReader : public ComBase<IProfileReader> {
public:
    // Null or empty file, section or key: E_INVALIDARG. Null value: E_POINTER. A file that
    // cannot be read: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND /
    // ERROR_ACCESS_DENIED) or E_FAIL. Section or key missing: HRESULT_FROM_WIN32(ERROR_NOT_FOUND).
    // A value without leading digits: DISP_E_TYPEMISMATCH; out of the 32-bit range:
    // DISP_E_OVERFLOW. *value changes only on S_OK.
    HRESULT STDMETHODCALLTYPE ReadInt(BSTR key, BSTR section, BSTR file, LONG* value) override;
    // Errors as ReadInt (an empty value is a value: S_OK). Whenever value is not null, *value
    // is set: the value on S_OK, an empty (non-null) string on failure, null only when even
    // that cannot be allocated (E_OUTOFMEMORY).
    HRESULT STDMETHODCALLTYPE ReadString(BSTR key, BSTR section, BSTR file, BSTR* value) override;

private:
    static HRESULT Find(BSTR key, BSTR section, BSTR file, std::wstring* value);
};

}  // namespace snapvue::components
