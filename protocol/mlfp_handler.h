// MLFPHandler: the pluggable protocol handler through which the hosted browser gets every file of
// a loaded snapshot. One class serves two roles:
// - the handler of the "htlfp:" scheme (registered under HKCR\PROTOCOLS\Handler\HTLFP): a request
//   names the snapshot key and the saved file, and is answered from that file;
// - a namespace handler for http, https and ftp while a snapshot with absolute frame addresses is
//   shown: a captured address is answered from the saved file the snapshot maps it to, every
//   other request goes back to the platform (INET_E_USE_DEFAULT_PROTOCOLHANDLER).
//
// Start answers E_PENDING and a worker thread of the request reads the file through the path
// utility component straight into the buffer it serves, picks the content type, converts text
// with a recorded code page to UTF-8 and reports to the sink; Read then hands out the buffer.
// The components come from a cache of the thread that calls Start (serving_components.h), so
// a request creates nothing by ProgID. Two locks, never held together and never held over a
// component call: the handle lock (file handle, components) and the buffer lock (buffer,
// length, position).
//
// Served files are only those of the key's snapshot table: an htlfp URL carries a full path
// that any page could forge, so a path the table does not hold is answered with 404. The table
// finds a path through its index, so a request costs the same in a snapshot of any size.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "components/file_components.h"
#include "host/mutex_lock.h"
#include "platform/mlang/multi_language.h"
#include "platform/urlmon/urlmon.h"
#include "snapshot/snapshot_registry.h"

namespace snapvue {

class MLFPHandler : public ComBase<IInternetProtocol, IInternetProtocolInfo> {
public:
    // Serves the snapshots of the process registry.
    MLFPHandler();
    // Serves the snapshots of registry, which must outlive the handler and its worker.
    explicit MLFPHandler(SnapshotRegistry& registry);

    // ---- IInternetProtocolRoot / IInternetProtocol ----
    // E_INVALIDARG for a null url or sink. Otherwise as described above: S_OK after reporting
    // 404 (an htlfp URL without a file name, or a file the snapshot does not hold),
    // INET_E_USE_DEFAULT_PROTOCOLHANDLER (unknown key, unmapped or passed-through address), or
    // E_PENDING with the worker started (a worker that cannot start reports 404).
    HRESULT STDMETHODCALLTYPE Start(LPCWSTR szUrl, IInternetProtocolSink* pOIProtSink,
                                    IInternetBindInfo* pOIBindInfo, DWORD grfPI,
                                    HANDLE_PTR dwReserved) override;
    // E_PENDING: the handler never switches threads.
    HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA* pProtocolData) override;
    // Closes an open file, frees the buffer and forgets the snapshot key; the worker notices and
    // reports 404. Always S_OK.
    HRESULT STDMETHODCALLTYPE Abort(HRESULT hrReason, DWORD dwOptions) override;
    // Frees the buffer and forgets the snapshot key. Always S_OK.
    HRESULT STDMETHODCALLTYPE Terminate(DWORD dwOptions) override;
    HRESULT STDMETHODCALLTYPE Suspend() override;  // E_NOTIMPL
    HRESULT STDMETHODCALLTYPE Resume() override;   // E_NOTIMPL
    // S_FALSE (bytes read untouched) while there is no buffer or everything was handed out;
    // otherwise up to cb bytes and S_OK. E_POINTER for a null pcbRead, or a null pv with cb > 0.
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT STDMETHODCALLTYPE Seek(LONGLONG dlibMove, DWORD dwOrigin,
                                   ULONGLONG* plibNewPosition) override;  // E_FAIL
    HRESULT STDMETHODCALLTYPE LockRequest(DWORD dwOptions) override;      // S_OK
    HRESULT STDMETHODCALLTYPE UnlockRequest() override;                   // S_OK

    // ---- IInternetProtocolInfo ----
    // PARSE_PATH_FROM_URL gives the captured address (S_OK; the result size is its length in
    // characters without the terminator, or 0 when it does not fit in cchResult - 2 characters);
    // PARSE_SECURITY_DOMAIN gives "host:port" with sizes in bytes (S_FALSE when it does not fit;
    // INET_E_DEFAULT_ACTION when there is none); every other action INET_E_DEFAULT_ACTION.
    // E_POINTER for a null url, or a null buffer or result size for the two actions it answers.
    HRESULT STDMETHODCALLTYPE ParseUrl(LPCWSTR pwzUrl, PARSEACTION ParseAction, DWORD dwParseFlags,
                                       LPWSTR pwzResult, DWORD cchResult, DWORD* pcchResult,
                                       DWORD dwReserved) override;
    // Maps a link of a snapshot page to the htlfp URL of its saved file, or to the plain
    // combined address (empty when the snapshot was loaded offline); sizes in bytes (2 per
    // character and the terminator, as the handler has always counted them). S_FALSE when the
    // result does not fit, E_POINTER for null arguments, E_FAIL when the addresses cannot be
    // combined, E_OUTOFMEMORY.
    HRESULT STDMETHODCALLTYPE CombineUrl(LPCWSTR pwzBaseUrl, LPCWSTR pwzRelativeUrl,
                                         DWORD dwCombineFlags, LPWSTR pwzResult, DWORD cchResult,
                                         DWORD* pcchResult, DWORD dwReserved) override;
    // S_OK for equal strings (case matters), S_FALSE otherwise; E_POINTER for a null one.
    HRESULT STDMETHODCALLTYPE CompareUrl(LPCWSTR pwzUrl1, LPCWSTR pwzUrl2,
                                         DWORD dwCompareFlags) override;
    // QUERY_CAN_NAVIGATE and QUERY_USES_NETWORK: the DWORD 1 (E_POINTER for a null buffer or
    // size, E_FAIL when cbBuffer < 4); everything else INET_E_QUERYOPTION_UNKNOWN.
    HRESULT STDMETHODCALLTYPE QueryInfo(LPCWSTR pwzUrl, QUERYOPTION QueryOption, DWORD dwQueryFlags,
                                        LPVOID pBuffer, DWORD cbBuffer, DWORD* pcbBuf,
                                        DWORD dwReserved) override;

    // Presets the path utility the handler would otherwise take from the thread's cache (null
    // is ignored). Only before the first Start.
    void UseFileSystemComponent(IPathUtility* component);
    // The snapshot key this object has learnt (from Start or CombineUrl).
    std::wstring SnapshotKey() const { return m_snapshotKey; }

private:
    ~MLFPHandler() override = default;

    static DWORD WINAPI WorkerThread(LPVOID parameter);
    // Takes what the request needs from the calling thread's component cache.
    void TakeComponents();
    void RunWorker(IInternetProtocolSink* sink);
    // The worker's end after a failure: 404 to the sink.
    static void ReportNotFound(IInternetProtocolSink* sink);
    // The path of the file to open (the mapped file name, or what the downloader gives); false
    // when the file cannot be had.
    bool ResolvePath(std::wstring* path);
    std::wstring ContentTypeFor(const std::wstring& path);
    // The open file's handle, or 0 once Abort closed it.
    LONG CurrentHandle();
    // Takes the open file's handle (0 when there is none) and closes it outside the lock.
    void CloseOpenFile();
    // Reads size bytes of the open file to destination; false when it was aborted or a read
    // failed or stalled.
    bool ReadFile(BYTE* destination, ULONG size);
    // The served form of the file's size bytes: read straight into the buffer for code pages 0
    // and 65001, converted through the multi-language object for the others. Null on failure.
    std::unique_ptr<BYTE[]> LoadServedBytes(ULONG size, ULONG* length);
    // Hands the complete buffer to Read; false when Abort or Terminate came first.
    bool PublishBuffer(std::unique_ptr<BYTE[]> buffer, ULONG length);
    bool Stopped();
    void FreeBuffer();

    SnapshotRegistry& m_registry;
    std::wstring m_fileName;
    std::wstring m_contentType;
    DWORD m_codePage = 0;
    std::wstring m_snapshotKey;
    IInternetProtocolSink* m_sink = nullptr;  // no reference of its own (the worker holds one)

    // Guards the five below. The components are set by Start before the worker runs and are
    // then only read.
    MutexLock m_handleLock;
    LONG m_fileHandle = 0;
    ComPtr<IPathUtility> m_fileSystem;
    ComPtr<IFileMapper> m_mapper;
    ComPtr<IMultiLanguage> m_language;
    ComPtr<IDownloader> m_downloader;

    MutexLock m_bufferLock;  // guards the four below
    std::unique_ptr<BYTE[]> m_buffer;
    ULONG m_dataLength = 0;
    ULONG m_readPosition = 0;
    bool m_stopped = false;  // Abort or Terminate came: the worker must not fill the buffer
};

// The capacity of the data buffer for a file of size bytes written in codePage: the bytes
// themselves for 0, a byte-order mark more for 65001, 6 x size + 3 for every other code page
// (enough for any conversion to UTF-8). False when it does not fit in 32 bits: such a file is
// too large to serve.
bool DataBufferCapacity(DWORD codePage, ULONG size, ULONG* capacity);

// The process-wide pass-through address: an address CombineUrl found to be the page itself,
// handed to the platform's own handler by the next namespace Start for exactly it.
std::wstring PassThroughAddress();
void SetPassThroughAddress(const std::wstring& address);

}  // namespace snapvue
