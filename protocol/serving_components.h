// The outside components a request is served with, made once per thread that starts requests
// and kept until that thread ends: creating them by ProgID costs registry lookups that a
// request should not pay each time. The objects are shared by every request the thread starts;
// the components are safe to use from the requests' workers at the same time.
#pragma once

#include "components/file_components.h"
#include "platform/com/comptr.h"
#include "platform/mlang/multi_language.h"

namespace snapvue {

// The calling thread's path utility ("Tervane.FileSystemObjMng", server contexts), created on
// first use; null while it cannot be created (tried again on the next call).
ComPtr<IPathUtility> ThreadPathUtility();
// The calling thread's file mapper ("Tervane.SnapshotFilesMgrWrapper", server or handler
// contexts); null while it cannot be created.
ComPtr<IFileMapper> ThreadFileMapper();
// The calling thread's multi-language object; null while it cannot be created.
ComPtr<IMultiLanguage> ThreadMultiLanguage();

}  // namespace snapvue
