/*
 * Serves snapshot files as an asynchronous URL protocol handler. Start matches the request to a
 * file of a registered snapshot, either by its htlfp URL or, for other URLs, by the key kept from
 * an earlier htlfp request on this handler. It then gathers the path, mapper and language
 * components and starts a worker thread. The worker opens the file through the path utility, reads
 * it in chunks, adds a UTF-8 prefix or converts it as the code page requires, publishes the bytes
 * and reports to the sink; Read then hands them out. m_handleLock covers the open handle and the
 * component slots, while m_bufferLock covers the buffer and the stopped flag that Abort and
 * Terminate set.
 */
#include "protocol/mlfp_handler.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/mlang/codepage.h"
#include "platform/mlang/multi_language.h"
#include "platform/win/thread.h"
#include "protocol/content_type.h"
#include "protocol/htlfp_url.h"
#include "protocol/serving_components.h"

namespace snapvue {
namespace {

// Class context of the downloader provider: in-process, local and remote server and the
// in-process handler (23).
constexpr DWORD kServerOrHandlerContext =
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER | CLSCTX_INPROC_HANDLER;
// Open flags the path utility has always been given.
constexpr LONG kOpenFlags = 42;
constexpr BYTE kUtf8Mark[] = {0xEF, 0xBB, 0xBF};

std::mutex g_passThroughMutex;
std::wstring g_passThroughAddress;

// Bytes asked of the path utility at a time: an Abort is noticed between two reads.
constexpr ULONG kReadChunk = 1u << 20;

// What the worker thread is given: the handler and the sink, each with a reference.
struct WorkerStart {
    ComPtr<MLFPHandler> handler;
    ComPtr<IInternetProtocolSink> sink;
};

}  // namespace

MLFPHandler::MLFPHandler() : MLFPHandler(ProcessSnapshotRegistry()) {}

MLFPHandler::MLFPHandler(SnapshotRegistry& registry) : m_registry(registry) {}

// Gives the bytes needed for the served form of a file: the size itself with no code page, three
// more for the UTF-8 mark, and six per input byte plus the mark for other code pages. For example,
// 1000 bytes in another code page need 6003. The sum is computed in 64 bits, so a result above
// 0xFFFFFFFF is refused instead of wrapping.
bool DataBufferCapacity(DWORD codePage, ULONG size, ULONG* capacity) {
    ULONGLONG needed = size;
    if (codePage == kCodePageUtf8) {
        needed += 3;
    } else if (codePage != 0) {
        needed = 6 * needed + 3;
    }
    if (needed > 0xFFFFFFFFull) return false;
    *capacity = static_cast<ULONG>(needed);
    return true;
}

std::wstring PassThroughAddress() {
    std::lock_guard lock(g_passThroughMutex);
    return g_passThroughAddress;
}

void SetPassThroughAddress(const std::wstring& address) {
    // The old address is swapped into this local, which is destroyed after the guard, so its
    // memory is freed once the lock is released.
    std::wstring old;
    std::lock_guard lock(g_passThroughMutex);
    old.swap(g_passThroughAddress);
    g_passThroughAddress = address;
}

// ---- IInternetProtocolRoot -------------------------------------------------------------------

HRESULT MLFPHandler::Start(LPCWSTR szUrl, IInternetProtocolSink* pOIProtSink,
                           IInternetBindInfo* /*pOIBindInfo*/, DWORD /*grfPI*/,
                           HANDLE_PTR /*dwReserved*/) {
    if (szUrl == nullptr || pOIProtSink == nullptr) return E_INVALIDARG;
    try {
        const std::wstring url = szUrl;
        if (IsSnapshotUrl(szUrl)) {
            // An htlfp URL without a file name gets its 404 reported through the sink at once.
            if (IsHtlfpFileNameEmpty(url)) {
                pOIProtSink->ReportResult(S_FALSE, 404, nullptr);
                return S_OK;
            }
            m_fileName = GetHtlfpFileName(url, true);
            m_contentType = GetHtlfpContentType(url, true);
            m_snapshotKey = GetHtlfpKey(url, true);
            SnapshotFileTablePtr table = m_registry.Lookup(m_snapshotKey);
            // For an unknown snapshot key the default handler takes over rather than a 404 being
            // reported.
            if (!table) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
            // Only files of the snapshot are served: the path in the URL is the page's to forge.
            const SnapshotFileEntry* match = table->FindByFilePath(m_fileName);
            if (match == nullptr) {
                pOIProtSink->ReportResult(S_FALSE, 404, nullptr);
                return S_OK;
            }
            // The entry's code page later decides whether the bytes are served as stored, prefixed
            // or converted.
            m_codePage = match->codePage;
        } else {
            {
                std::lock_guard lock(g_passThroughMutex);
                // The pass-through is one-shot: the matching URL goes once to the default handler
                // and the address is cleared, so a repeated request goes through the snapshot
                // lookup.
                if (!g_passThroughAddress.empty() && url == g_passThroughAddress) {
                    g_passThroughAddress.clear();
                    return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
                }
            }
            // Other URLs are served only by a handler that already holds a snapshot key, and only
            // when that snapshot's table lists the URL.
            if (m_snapshotKey.empty()) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
            SnapshotFileTablePtr table = m_registry.Lookup(m_snapshotKey);
            if (!table) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
            const SnapshotFileEntry* entry = table->Find(url);
            if (entry == nullptr) return INET_E_USE_DEFAULT_PROTOCOLHANDLER;
            m_fileName = entry->filePath;
        }

        // Components are taken on the calling thread before the worker starts.
        TakeComponents();
        m_sink = pOIProtSink;
        {
            MutexLock::Guard guard(m_bufferLock);
            // Cleared so that a restart after Abort or Terminate can publish again.
            m_stopped = false;
        }
        // Each ComPtr holds a reference, so the handler and the sink stay alive while the worker
        // runs even if the caller releases them.
        auto* start =
            new WorkerStart{ComPtr<MLFPHandler>(this), ComPtr<IInternetProtocolSink>(pOIProtSink)};
        HANDLE thread = CreateThread(nullptr, 0, &MLFPHandler::WorkerThread, start, 0, nullptr);
        // When no thread can be created, the 404 is reported here and E_PENDING is still returned,
        // because the result has already gone through the sink.
        if (thread == nullptr) {
            delete start;  // drops the worker's references
            ReportNotFound(pOIProtSink);
            return E_PENDING;
        }
        CloseHandle(thread);
        return E_PENDING;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT MLFPHandler::Continue(PROTOCOLDATA* /*pProtocolData*/) {
    return E_PENDING;
}

HRESULT MLFPHandler::Abort(HRESULT /*hrReason*/, DWORD /*dwOptions*/) {
    // The file is closed first, so a worker between two reads sees handle 0 at its next chunk and
    // stops. The buffer is then freed and stopped is set, so PublishBuffer refuses a late result.
    CloseOpenFile();
    {
        MutexLock::Guard guard(m_bufferLock);
        FreeBuffer();
        m_stopped = true;
    }
    // Without the key, later non-htlfp requests on this handler go to the default handler.
    m_snapshotKey.clear();
    return S_OK;
}

HRESULT MLFPHandler::Terminate(DWORD /*dwOptions*/) {
    {
        // Unlike Abort, this does not close the file handle; a running worker keeps it until it
        // finishes.
        MutexLock::Guard guard(m_bufferLock);
        FreeBuffer();
        m_stopped = true;
    }
    m_snapshotKey.clear();
    return S_OK;
}

HRESULT MLFPHandler::Suspend() {
    return E_NOTIMPL;
}

HRESULT MLFPHandler::Resume() {
    return E_NOTIMPL;
}

// ---- IInternetProtocol -----------------------------------------------------------------------

HRESULT MLFPHandler::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead == nullptr) return E_POINTER;
    MutexLock::Guard guard(m_bufferLock);
    if (!m_buffer || m_readPosition == m_dataLength) return S_FALSE;
    if (pv == nullptr && cb > 0) return E_POINTER;
    // Copies at most what remains. For example, with 10 bytes left and cb 4, this call gives 4 and
    // later calls give the other 6.
    ULONG count = std::min(m_dataLength - m_readPosition, cb);
    if (count > 0) std::memcpy(pv, m_buffer.get() + m_readPosition, count);
    *pcbRead = count;
    m_readPosition += count;
    return S_OK;
}

HRESULT MLFPHandler::Seek(LONGLONG, DWORD, ULONGLONG*) {
    return E_FAIL;
}

HRESULT MLFPHandler::LockRequest(DWORD) {
    return S_OK;
}

HRESULT MLFPHandler::UnlockRequest() {
    return S_OK;
}

// ---- IInternetProtocolInfo -------------------------------------------------------------------

HRESULT MLFPHandler::ParseUrl(LPCWSTR pwzUrl, PARSEACTION ParseAction, DWORD /*dwParseFlags*/,
                              LPWSTR pwzResult, DWORD cchResult, DWORD* pcchResult,
                              DWORD /*dwReserved*/) {
    if (pwzUrl == nullptr) return E_POINTER;
    if (ParseAction != PARSE_PATH_FROM_URL && ParseAction != PARSE_SECURITY_DOMAIN) {
        return INET_E_DEFAULT_ACTION;
    }
    if (pwzResult == nullptr || pcchResult == nullptr) return E_POINTER;
    try {
        if (ParseAction == PARSE_PATH_FROM_URL) {
            const std::wstring path = GetCapturedUrl(pwzUrl);
            // The path is copied with its terminator only when the buffer has room for it and one
            // character to spare. Otherwise 0 characters are reported, and S_OK is still returned.
            if (path.size() + 2 < cchResult) {
                std::wmemcpy(pwzResult, path.c_str(), path.size() + 1);
                *pcchResult = static_cast<DWORD>(path.size());
            } else {
                *pcchResult = 0;
            }
            return S_OK;
        }
        const std::wstring domain = GetSecurityDomain(pwzUrl);
        if (domain.empty()) return INET_E_DEFAULT_ACTION;
        // Counted in bytes of two per character: the buffer then always holds the text.
        const ULONGLONG needed = 2ull * domain.size() + 2;
        // For example, "host:80" has 7 characters and needs 16, so a cchResult below 16 gets
        // S_FALSE.
        if (needed > cchResult) return S_FALSE;
        std::wmemcpy(pwzResult, domain.c_str(), domain.size() + 1);
        *pcchResult = static_cast<DWORD>(needed);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MLFPHandler::CompareUrl(LPCWSTR pwzUrl1, LPCWSTR pwzUrl2, DWORD /*dwCompareFlags*/) {
    if (pwzUrl1 == nullptr || pwzUrl2 == nullptr) return E_POINTER;
    // Compares the whole strings exactly, with case mattering.
    return std::wcscmp(pwzUrl1, pwzUrl2) == 0 ? S_OK : S_FALSE;
}

HRESULT MLFPHandler::QueryInfo(LPCWSTR /*pwzUrl*/, QUERYOPTION QueryOption, DWORD /*dwQueryFlags*/,
                               LPVOID pBuffer, DWORD cbBuffer, DWORD* pcbBuf,
                               DWORD /*dwReserved*/) {
    if (QueryOption != QUERY_CAN_NAVIGATE && QueryOption != QUERY_USES_NETWORK) {
        return INET_E_QUERYOPTION_UNKNOWN;
    }
    if (pBuffer == nullptr || pcbBuf == nullptr) return E_POINTER;
    // Both supported options answer the DWORD 1. A buffer too small for one DWORD fails rather
    // than being written short.
    if (cbBuffer < sizeof(DWORD)) return E_FAIL;
    const DWORD one = 1;
    std::memcpy(pBuffer, &one, sizeof(one));
    *pcbBuf = sizeof(DWORD);
    return S_OK;
}

void MLFPHandler::UseFileSystemComponent(IPathUtility* component) {
    if (component == nullptr) return;
    MutexLock::Guard guard(m_handleLock);
    // A component given here is used instead of the thread-cached one TakeComponents would take,
    // and null is ignored so an earlier component stays.
    m_fileSystem = ComPtr<IPathUtility>(component);
}

// ---- The worker ------------------------------------------------------------------------------

DWORD WINAPI MLFPHandler::WorkerThread(LPVOID parameter) {
    // Taking ownership of the start block releases its references on every return path.
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(parameter));
    {
        // The worker runs in its own single-threaded apartment for its whole run.
        ComInitializer com(COINIT_APARTMENTTHREADED);
        start->handler->RunWorker(start->sink.Get());
    }
    return 0;  // the references go after COM: the handler outlives its worker's apartment
}

void MLFPHandler::ReportNotFound(IInternetProtocolSink* sink) {
    sink->ReportResult(S_FALSE, 404, nullptr);
}

void MLFPHandler::TakeComponents() {
    // Made (or found in the thread's cache) before the lock: nothing slow runs under it.
    ComPtr<IPathUtility> fileSystem;
    {
        MutexLock::Guard guard(m_handleLock);
        fileSystem = m_fileSystem;
    }
    if (!fileSystem) fileSystem = ThreadPathUtility();
    ComPtr<IFileMapper> mapper = m_mapper ? m_mapper : ThreadFileMapper();
    ComPtr<IMultiLanguage> language;
    // A language component is needed only when a code page other than 0 and UTF-8 has to be
    // converted.
    if (m_codePage != 0 && m_codePage != kCodePageUtf8) language = ThreadMultiLanguage();
    MutexLock::Guard guard(m_handleLock);
    // Only empty slots are filled, so a component stored by another thread in the meantime is
    // kept.
    if (!m_fileSystem) m_fileSystem = std::move(fileSystem);
    if (!m_mapper) m_mapper = std::move(mapper);
    if (!m_language) m_language = std::move(language);
}

void MLFPHandler::RunWorker(IInternetProtocolSink* sink) {
    // Every failure ends the same way: the file closed, 404, nothing kept.
    auto fail = [&] {
        CloseOpenFile();
        ReportNotFound(sink);
    };
    try {
        if (!m_fileSystem) return fail();
        std::wstring path;
        if (!ResolvePath(&path)) return fail();

        LONG handle = 0;
        if (FAILED(m_fileSystem->OpenFile(Bstr(path).Get(), kOpenFlags, &handle)) || handle == 0) {
            return fail();
        }
        {
            MutexLock::Guard guard(m_handleLock);
            // Stored under the handle lock so that CloseOpenFile can take it from another thread.
            m_fileHandle = handle;
        }
        // An Abort that came before the handle was stored found nothing to close.
        if (Stopped()) return fail();

        // A content type carried in the URL wins. Otherwise it comes from the path's extension,
        // with text/html as the default.
        const std::wstring contentType =
            m_contentType.empty() ? ContentTypeFor(path) : m_contentType;
        sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, contentType.c_str());

        ULONG size = 0;
        // An empty file is treated like a missing one.
        if (FAILED(m_fileSystem->GetSize(handle, &size)) || size == 0) return fail();

        ULONG length = 0;
        std::unique_ptr<BYTE[]> buffer = LoadServedBytes(size, &length);
        if (!buffer) return fail();
        // This fails when Abort or Terminate came in the meantime, and the bytes are then dropped.
        if (!PublishBuffer(std::move(buffer), length)) return fail();
        // The whole file is announced at once, with progress and total both equal to the buffer
        // length.
        sink->ReportData(BSCF_FIRSTDATANOTIFICATION, length, length);

        bool aborted = false;
        {
            MutexLock::Guard guard(m_handleLock);
            // Taking the handle back decides who closes it: 0 means CloseOpenFile already took and
            // closed it, so the worker only reports 404.
            aborted = m_fileHandle == 0;
            m_fileHandle = 0;
        }
        if (aborted) {
            ReportNotFound(sink);
        } else {
            m_fileSystem->CloseFile(handle);
            sink->ReportResult(S_OK, 200, nullptr);
        }
    } catch (...) {
        // Any exception, including one from the sink, ends in the same 404.
        fail();
    }
}

LONG MLFPHandler::CurrentHandle() {
    MutexLock::Guard guard(m_handleLock);
    return m_fileHandle;
}

void MLFPHandler::CloseOpenFile() {
    LONG handle = 0;
    ComPtr<IPathUtility> fileSystem;
    {
        MutexLock::Guard guard(m_handleLock);
        // The swap with 0 happens under the lock, so of concurrent callers only one gets the
        // handle.
        std::swap(handle, m_fileHandle);
        fileSystem = m_fileSystem;
    }
    // Whoever takes the handle closes it: a read still running keeps its own hold on the file.
    if (handle != 0 && fileSystem) fileSystem->CloseFile(handle);
}

// Reads in chunks of at most 1048576 bytes and checks the handle before each one. For example, a
// file of 2621440 bytes takes three reads, and an Abort between them stops at the next check.
bool MLFPHandler::ReadFile(BYTE* destination, ULONG size) {
    ULONG total = 0;
    while (total < size) {
        const LONG handle = CurrentHandle();
        if (handle == 0) return false;  // aborted
        ULONG got = 0;
        const ULONG wanted = std::min(size - total, kReadChunk);
        HRESULT hr = m_fileSystem->ReadBytes(handle, destination + total, wanted, &got);
        // A read that brings nothing before the size is reached would never end.
        if (FAILED(hr) || got == 0 || got > wanted) return false;
        total += got;
    }
    return true;
}

std::unique_ptr<BYTE[]> MLFPHandler::LoadServedBytes(ULONG size, ULONG* length) {
    // A file whose served form would not fit 32 bits is refused before anything is read.
    ULONG capacity = 0;
    if (!DataBufferCapacity(m_codePage, size, &capacity)) return nullptr;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[capacity]);
    if (!buffer) return nullptr;
    // With code page 0 the bytes are served exactly as stored.
    if (m_codePage == 0) {
        if (!ReadFile(buffer.get(), size)) return nullptr;
        *length = size;
        return buffer;
    }
    // Every other code page gets the three-byte mark first, so those bytes are served as UTF-8.
    std::memcpy(buffer.get(), kUtf8Mark, sizeof(kUtf8Mark));
    if (m_codePage == kCodePageUtf8) {
        if (!ReadFile(buffer.get() + 3, size)) return nullptr;
        *length = size + 3;
        return buffer;
    }
    // For other code pages the file is read into its own buffer and converted into the space after
    // the mark.
    std::unique_ptr<BYTE[]> text(new (std::nothrow) BYTE[size]);
    if (!text || !ReadFile(text.get(), size) || !m_language) return nullptr;
    DWORD mode = 0;
    UINT sourceSize = size;
    // The converter is told how much room follows the mark. For example, 1000 bytes give a
    // capacity of 6003, which leaves 6000.
    UINT converted = capacity - 3;
    HRESULT hr = m_language->ConvertString(&mode, m_codePage, kCodePageUtf8, text.get(),
                                           &sourceSize, buffer.get() + 3, &converted);
    // Any result but S_OK, or a reported length beyond the room, refuses the file.
    if (hr != S_OK || converted > capacity - 3) return nullptr;
    *length = 3 + converted;
    return buffer;
}

bool MLFPHandler::PublishBuffer(std::unique_ptr<BYTE[]> buffer, ULONG length) {
    MutexLock::Guard guard(m_bufferLock);
    if (m_stopped) return false;  // aborted or terminated: nobody reads this any more
    m_buffer = std::move(buffer);
    m_dataLength = length;
    m_readPosition = 0;
    return true;
}

bool MLFPHandler::Stopped() {
    MutexLock::Guard guard(m_bufferLock);
    return m_stopped;
}

bool MLFPHandler::ResolvePath(std::wstring* path) {
    // Resolution order: the mapper's result, else the file name. Only when both are empty are the
    // preparer and the downloader tried, and the file name is the last fallback.
    if (m_mapper) {
        Bstr mapped;
        if (SUCCEEDED(m_mapper->MapFile(Bstr(m_fileName).Get(), mapped.Out()))) {
            *path = mapped.ToWstring();
        }
    }
    if (path->empty()) *path = m_fileName;
    if (path->empty()) {
        ComPtr<IFilePreparer> preparer;
        // A path utility that can also prepare files gets the name first, and a failed preparation
        // ends the request.
        if (SUCCEEDED(m_fileSystem->QueryInterface(
                IID_IFilePreparer, reinterpret_cast<void**>(preparer.GetAddressOf())))) {
            if (FAILED(preparer->Prepare(Bstr(m_fileName).Get()))) return false;
        }
        ComPtr<IDownloader> downloader;
        {
            MutexLock::Guard guard(m_handleLock);
            downloader = m_downloader;
        }
        // The downloader is created outside the lock and kept only if no other thread stored one
        // first.
        if (!downloader) {
            ComPtr<IDownloaderProvider> provider = CreateByProgId<IDownloaderProvider>(
                kDownloaderProviderProgId, kServerOrHandlerContext);
            ComPtr<IUnknown> given;
            if (provider && SUCCEEDED(provider->GetDownloader(given.GetAddressOf())) && given) {
                given->QueryInterface(IID_IDownloader,
                                      reinterpret_cast<void**>(downloader.GetAddressOf()));
            }
            MutexLock::Guard guard(m_handleLock);
            if (!m_downloader) m_downloader = downloader;
        }
        if (downloader) {
            Bstr downloaded;
            if (SUCCEEDED(downloader->Download(Bstr(m_fileName).Get(), downloaded.Out()))) {
                *path = downloaded.ToWstring();
            }
        }
    }
    if (path->empty()) *path = m_fileName;
    return true;
}

std::wstring MLFPHandler::ContentTypeFor(const std::wstring& path) {
    Bstr extension;
    std::wstring type;
    // Only the extension part of SplitPath is requested.
    if (SUCCEEDED(m_fileSystem->SplitPath(Bstr(path).Get(), nullptr, nullptr, nullptr,
                                          extension.Out()))) {
        type = ContentTypeFromMimeDatabase(extension.ToWstring());
    }
    return type.empty() ? L"text/html" : type;
}

// Both callers hold m_bufferLock when they call this.
void MLFPHandler::FreeBuffer() {
    m_buffer.reset();
    m_dataLength = 0;
    m_readPosition = 0;
}

}  // namespace snapvue
