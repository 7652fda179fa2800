/*
 * Fills an ObjectDescription from one section of a description file, where SourceIndex is required
 * and the frame set is optional: a frame-set name needs an index, but an index alone is accepted.
 */
#include "protocol/object_description.h"

#include "components/file_components.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"

namespace snapvue {

HRESULT ReadObjectDescription(const std::wstring& section, const std::wstring& descriptionFile,
                              ObjectDescription* description) {
    if (description == nullptr) return E_POINTER;
    try {
        ComPtr<IProfileReader> reader = CreateByProgId<IProfileReader>(
            kProfileReaderProgId,
            CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER);
        if (!reader) return E_UNEXPECTED;
        Bstr sectionText(std::wstring_view{section});
        Bstr file(std::wstring_view{descriptionFile});
        Bstr sourceKey(L"SourceIndex");
        HRESULT hr = reader->ReadInt(sourceKey.Get(), sectionText.Get(), file.Get(),
                                     &description->sourceIndex);
        if (FAILED(hr)) return hr;

        // Reset before the optional reads, so values left in the struct by an earlier call do not
        // survive when this section lacks them.
        description->frameSetIndex = -1;
        description->frameSetName.clear();
        Bstr name;
        if (SUCCEEDED(reader->ReadString(Bstr(L"FrameSetName").Get(), sectionText.Get(), file.Get(),
                                         name.Out()))) {
            description->frameSetName = name.ToWstring();
        }
        // The result is ignored because a missing FrameSetIndex just leaves -1: a name "main"
        // without an index gives E_FAIL below, and an index 2 without a name gives S_OK.
        reader->ReadInt(Bstr(L"FrameSetIndex").Get(), sectionText.Get(), file.Get(),
                        &description->frameSetIndex);
        if (!description->frameSetName.empty() && description->frameSetIndex == -1) return E_FAIL;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace snapvue
