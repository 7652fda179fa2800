// Every test program runs against a registry store of its own, in a folder removed at exit, so
// that test programs can run in parallel and leave nothing behind.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/mshtml/sanitizer_suppressions.h"
#include "tests/support/temp_dir.h"

SNAPVUE_SANITIZER_SUPPRESSIONS()

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    snapvue::test::TempDir storeDir;
    std::string store = (storeDir.Path() / "registry.db").string();
    setenv("SNAPVUE_REGISTRY", store.c_str(), 1);
    return RUN_ALL_TESTS();
}
