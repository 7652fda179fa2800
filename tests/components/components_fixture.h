// A fixture for the component tests: COM on the test thread, the components module registered
// into the test's own registry store, and creation by ProgID, the way the product creates them.
#pragma once

#include <gtest/gtest.h>

#include "components/component_classes.h"
#include "platform/base/utf8.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "tests/support/components.h"

namespace snapvue::test {

class ComponentsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(RegisterComponents(), S_OK); }

    void SetUp() override { ASSERT_TRUE(SUCCEEDED(m_com.Result())); }

    template <class I>
    static ComPtr<I> Create(const wchar_t* progId) {
        CLSID clsid{};
        ComPtr<I> object;
        EXPECT_EQ(CLSIDFromProgID(progId, &clsid), S_OK) << WideToUtf8(progId);
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(),
                                   reinterpret_cast<void**>(object.GetAddressOf())),
                  S_OK);
        return object;
    }

private:
    ComInitializer m_com;
};

}  // namespace snapvue::test
