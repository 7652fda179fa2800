// libFuzzer target of the viewer's file-list load: file names and property tables of any shape,
// bounds and element types built from the input. Every call ends in a code, never a crash, and
// a refused call leaves no snapshot published.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "viewer/file_list_loader.h"

namespace {

using snapvue::Variant;
using snapvue::fuzz::FuzzInput;

class NavigationStub : public snapvue::FileListLoaderHost {
public:
    LONG WebOffLine() override { return 1; }
    HRESULT Navigate(const std::wstring&) override { return S_OK; }
};

// One element: text (often a property name), a number, nothing, or an array.
Variant Element(FuzzInput& input, int depth) {
    switch (input.Below(8)) {
        case 0:
            return Variant(static_cast<LONG>(input.Byte()));
        case 1: {
            Variant empty;
            empty.vt = VT_NULL;
            return empty;
        }
        case 2:
            if (depth < 1) {
                SAFEARRAY* inner = SafeArrayCreateVector(VT_VARIANT, 0, input.Below(3));
                return Variant::FromSafeArray(inner);
            }
            return Variant();
        case 3:
            return Variant(L"url");
        case 4:
            return Variant(L"FrameName");
        case 5:
            return Variant(L"FrameIndex");
        default:
            return Variant(std::wstring_view(input.Text()));
    }
}

// An array of VARIANTs of 1 to 3 dimensions with sizes and lower bounds from the input.
Variant Table(FuzzInput& input, int depth) {
    UINT dims = 1 + static_cast<UINT>(input.Below(3));
    std::vector<SAFEARRAYBOUND> bounds(dims);
    size_t count = 1;
    for (auto& bound : bounds) {
        bound.cElements = static_cast<ULONG>(input.Below(4));
        bound.lLbound = static_cast<LONG>(input.Below(5)) - 2;
        count *= bound.cElements;
    }
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, dims, bounds.data());
    if (array == nullptr) return Variant();
    std::vector<LONG> index(dims);
    for (size_t n = 0; n < count; ++n) {
        size_t rest = n;
        for (UINT d = 0; d < dims; ++d) {
            index[d] = bounds[d].lLbound + static_cast<LONG>(rest % bounds[d].cElements);
            rest /= bounds[d].cElements;
        }
        Variant value = Element(input, depth + 1);
        SafeArrayPutElement(array, index.data(), &value);
    }
    return Variant::FromSafeArray(array);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    Variant fileName =
        input.Byte() & 1 ? Table(input, 0) : Variant(std::wstring_view(input.Text()));
    Variant properties = Table(input, 0);

    NavigationStub host;
    snapvue::SnapshotRegistry registry;
    snapvue::FileListLoader loader(host, registry);
    snapvue::SnapshotLoadState state;
    HRESULT hr = loader.Load(fileName, properties, state);
    if (hr == E_INVALIDARG && !state.snapshotKey.empty()) abort();
    if (SUCCEEDED(hr) && state.startUrl.empty()) abort();
    if (!state.snapshotKey.empty()) registry.Remove(state.snapshotKey);
    return 0;
}
