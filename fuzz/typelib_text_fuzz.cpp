// libFuzzer target of the text type library reader: any bytes parse or are refused without a
// crash.
#include <cstdint>
#include <string_view>

#include "platform/com/typelib_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    snapvue::typelib::ParseLibrary(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
