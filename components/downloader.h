// "Tervane.DownloaderEncapsulatorEx" and the downloaders it gives. There is no network here: a
// downloader "fetches" only what is already local (a path or a file: URL, see local_file.h).
#pragma once

#include "components/file_components.h"
#include "platform/com/object.h"

namespace snapvue::components {

class Downloader : public ComBase<IDownloader> {
public:
    // S_OK with the local path of name when name is a path or a file: URL of an existing,
    // readable regular file. E_POINTER for a null path; E_INVALIDARG for a null or empty name;
    // INET_E_INVALID_URL for a file: URL of another host; INET_E_DOWNLOAD_FAILURE for any other
    // scheme (http, https, ftp...); a missing file HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) or
    // ERROR_PATH_NOT_FOUND; a directory or unreadable file ERROR_ACCESS_DENIED. *path is null on
    // failure.
    HRESULT STDMETHODCALLTYPE Download(BSTR name, BSTR* path) override;
};

class DownloaderProvider : public ComBase<IDownloaderProvider> {
public:
    // A new Downloader (as IUnknown; ask it for IDownloader). E_POINTER for a null downloader,
    // E_OUTOFMEMORY (*downloader null then).
    HRESULT STDMETHODCALLTYPE GetDownloader(IUnknown** downloader) override;
};

}  // namespace snapvue::components
