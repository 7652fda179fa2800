// libFuzzer target of the registrar script grammar: any text is checked without a crash, and a
// script the check accepts is accepted again (the check keeps no state between calls).
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "platform/com/registrar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    snapvue::fuzz::FuzzInput input(data, size);
    std::wstring script = input.Rest();
    const snapvue::RegistrarReplacements replacements = {
        {L"MODULE", L"snapvue.so"}, {L"CLSID", L"{00000000-0000-0000-0000-000000000001}"}};
    HRESULT first = snapvue::ParseRegistrarScript(script, replacements);
    if (first != S_OK && first != DISP_E_EXCEPTION && first != E_OUTOFMEMORY) abort();
    if (first == S_OK && snapvue::ParseRegistrarScript(script, replacements) != S_OK) abort();
    return 0;
}
