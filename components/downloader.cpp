/*
 * Downloader turns a name into a local file through FindLocalFile and hands back that path as a
 * new BSTR; DownloaderProvider only creates Downloaders.
 */
#include "components/downloader.h"

#include <new>
#include <string>

#include "components/component_support.h"
#include "components/local_file.h"

namespace snapvue::components {

HRESULT Downloader::Download(BSTR name, BSTR* path) {
    if (path == nullptr) return E_POINTER;
    *path = nullptr;
    if (SysStringLen(name) == 0) return E_INVALIDARG;
    try {
        std::wstring local;
        HRESULT hr = FindLocalFile(BstrView(name), &local);
        if (FAILED(hr)) return hr;
        return StoreBstr(local, path);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT DownloaderProvider::GetDownloader(IUnknown** downloader) {
    return CreateComObject<Downloader, IUnknown>(downloader);
}

}  // namespace snapvue::components
