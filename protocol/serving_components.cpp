/*
 * Hands out per-thread COM components: each accessor checks its slot in the calling thread's
 * ThreadComponents, creates the object on the first call and returns a ComPtr copy holding its own
 * reference. A failed creation leaves the slot null, so the next call on that thread tries again.
 * The cached references are released when the thread ends and its thread_local is destroyed.
 */
#include "protocol/serving_components.h"

#include "platform/com/activation.h"

namespace snapvue {
namespace {

// Class contexts the components are created with: in-process, local and remote server (21);
// the same and the in-process handler (23).
constexpr DWORD kServerContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD kServerOrHandlerContext = kServerContext | CLSCTX_INPROC_HANDLER;

struct ThreadComponents {
    ComPtr<IPathUtility> pathUtility;
    ComPtr<IFileMapper> fileMapper;
    ComPtr<IMultiLanguage> language;
};

ThreadComponents& Components() {
    // One instance per thread, built on that thread's first call; no lock is needed because only
    // its own thread touches it.
    thread_local ThreadComponents components;
    return components;
}

}  // namespace

ComPtr<IPathUtility> ThreadPathUtility() {
    ThreadComponents& components = Components();
    if (!components.pathUtility) {
        components.pathUtility = CreateByProgId<IPathUtility>(kPathUtilityProgId, kServerContext);
    }
    return components.pathUtility;
}

ComPtr<IFileMapper> ThreadFileMapper() {
    ThreadComponents& components = Components();
    if (!components.fileMapper) {
        components.fileMapper =
            CreateByProgId<IFileMapper>(kFileMapperProgId, kServerOrHandlerContext);
    }
    return components.fileMapper;
}

ComPtr<IMultiLanguage> ThreadMultiLanguage() {
    ThreadComponents& components = Components();
    if (!components.language) {
        CoCreateInstance(CLSID_CMultiLanguage, nullptr, kServerOrHandlerContext, IID_IMultiLanguage,
                         reinterpret_cast<void**>(components.language.GetAddressOf()));
    }
    return components.language;
}

}  // namespace snapvue
