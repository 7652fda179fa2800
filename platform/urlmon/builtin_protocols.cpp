/*
 * Built-in handlers for the file, res and about schemes. Each is a MemoryProtocol: Start calls the
 * subclass's Load to collect the whole content and stores the bytes. It then reports the content
 * type, the cache file when there is one, one data notice covering every byte and S_OK, all before
 * Start returns. Read then serves the stored bytes under a mutex, and Abort or Terminate free
 * them. CreateBuiltinProtocol picks the handler by scheme.
 */
#include "platform/urlmon/builtin_protocols.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/base/wide_string.h"
#include "platform/urlmon/mime_database.h"
#include "platform/urlmon/url_parts.h"
#include "platform/win/resource.h"
#include "platform/wininet/url_text.h"

namespace snapvue {
namespace {

struct Content {
    std::vector<BYTE> bytes;
    std::wstring contentType;
    std::wstring cacheFile;  // reported when not empty
};

// Loads the whole content at Start and serves it from memory.
class MemoryProtocol : public ComBase<IInternetProtocol> {
public:
    HRESULT STDMETHODCALLTYPE Start(LPCWSTR szUrl, IInternetProtocolSink* sink,
                                    IInternetBindInfo* /*bindInfo*/, DWORD /*grfPI*/,
                                    HANDLE_PTR /*reserved*/) override {
        if (szUrl == nullptr || sink == nullptr) return E_INVALIDARG;
        Content content;
        try {
            // A Load failure returns its code before anything is reported to the sink.
            HRESULT hr = Load(szUrl, &content);
            if (FAILED(hr)) return hr;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        // Taken before the bytes are moved into m_data.
        ULONG size = static_cast<ULONG>(content.bytes.size());
        {
            // Stored before the sink hears of data, so a Read it triggers finds the content.
            std::lock_guard lock(m_mutex);
            m_data = std::move(content.bytes);
            m_position = 0;
        }
        sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, content.contentType.c_str());
        if (!content.cacheFile.empty()) {
            sink->ReportProgress(BINDSTATUS_CACHEFILENAMEAVAILABLE, content.cacheFile.c_str());
        }
        sink->ReportData(
            BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, size,
            size);
        sink->ReportResult(S_OK, 0, nullptr);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Abort(HRESULT, DWORD) override {
        Drop();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Terminate(DWORD) override {
        Drop();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        if (pcbRead != nullptr) *pcbRead = 0;
        // A null buffer is accepted only when zero bytes are asked for.
        if (pv == nullptr && cb > 0) return E_POINTER;
        std::lock_guard lock(m_mutex);
        size_t left = m_data.size() - m_position;
        // S_FALSE once every byte is served; an empty content such as about:blank answers S_FALSE
        // at the first Read. Example: a 102400-byte file read with cb 65536 gives 65536 and S_OK,
        // then 36864 and S_OK, then S_FALSE.
        if (left == 0) return S_FALSE;
        size_t count = std::min<size_t>(left, cb);
        if (count > 0) std::memcpy(pv, m_data.data() + m_position, count);
        m_position += count;
        if (pcbRead != nullptr) *pcbRead = static_cast<ULONG>(count);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LONGLONG, DWORD, ULONGLONG*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE LockRequest(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnlockRequest() override { return S_OK; }

protected:
    virtual HRESULT Load(std::wstring_view url, Content* content) = 0;

private:
    void Drop() {
        std::lock_guard lock(m_mutex);
        m_data.clear();
        // shrink_to_fit releases the memory, not just the size; a later Read gets S_FALSE.
        m_data.shrink_to_fit();
        m_position = 0;
    }

    std::mutex m_mutex;
    std::vector<BYTE> m_data;
    size_t m_position = 0;
};

class FileProtocol : public MemoryProtocol {
protected:
    HRESULT Load(std::wstring_view url, Content* content) override {
        std::wstring path;
        // A URL that does not name a local file path counts as not found.
        if (!FileUrlToPath(url, &path)) return INET_E_RESOURCE_NOT_FOUND;
        std::filesystem::path file(WideToUtf8(path));
        std::error_code error;
        // The error_code form does not throw; directories and missing files count as not found.
        if (!std::filesystem::is_regular_file(file, error)) return INET_E_RESOURCE_NOT_FOUND;
        std::ifstream stream(file, std::ios::binary);
        if (!stream) return INET_E_RESOURCE_NOT_FOUND;
        content->bytes.assign(std::istreambuf_iterator<char>(stream),
                              std::istreambuf_iterator<char>());
        // A read that failed part-way gives a download failure rather than short content.
        if (stream.bad()) return INET_E_DOWNLOAD_FAILURE;
        // The type comes from the file name, then from sniffing the bytes, then falls back to a
        // generic binary type.
        content->contentType = ContentTypeFromFileName(path);
        if (content->contentType.empty()) {
            content->contentType =
                ContentTypeFromData(content->bytes.data(), content->bytes.size());
        }
        if (content->contentType.empty()) content->contentType = L"application/octet-stream";
        // The file itself is reported as the cache file.
        content->cacheFile = path;
        return S_OK;
    }
};

// Copies a resource of module (null: the executable) into content; false when it is missing.
bool CopyResource(HMODULE module, const std::wstring& name, LPCWSTR type, Content* content) {
    HRSRC resource = FindResourceW(module, name.c_str(), type);
    if (resource == nullptr) return false;
    HGLOBAL data = LoadResource(module, resource);
    const auto* bytes = static_cast<const BYTE*>(LockResource(data));
    if (bytes == nullptr) return false;
    // Copied so the content stays valid after a module loaded just for this is freed.
    content->bytes.assign(bytes, bytes + SizeofResource(module, resource));
    return true;
}

class ResProtocol : public MemoryProtocol {
protected:
    HRESULT Load(std::wstring_view url, Content* content) override {
        // The scheme was already matched when this class was chosen; only the "//" after "res:" is
        // checked.
        if (url.size() < 6 || url.substr(4, 2) != L"//") return INET_E_RESOURCE_NOT_FOUND;
        std::wstring_view raw = url.substr(6);
        // Query and fragment are cut off before percent-decoding.
        std::wstring rest = PercentDecode(raw.substr(0, raw.find_first_of(L"?#")));
        size_t slash = rest.rfind(L'/');
        if (slash == std::wstring::npos || slash == 0 || slash + 1 == rest.size()) {
            return INET_E_RESOURCE_NOT_FOUND;
        }
        std::wstring name = rest.substr(slash + 1);
        std::wstring modulePath = rest.substr(0, slash);
        bool found = Find(modulePath, name, RT_HTML, content);
        if (!found) {
            // "res://<module>/<type>/<name>"
            size_t typeSlash = modulePath.rfind(L'/');
            if (typeSlash != std::wstring::npos && typeSlash > 0) {
                std::wstring type = modulePath.substr(typeSlash + 1);
                found = Find(modulePath.substr(0, typeSlash), name, type.c_str(), content);
            }
        }
        if (!found) return INET_E_RESOURCE_NOT_FOUND;
        content->contentType = ContentTypeFromFileName(name);
        if (content->contentType.empty()) {
            content->contentType =
                ContentTypeFromData(content->bytes.data(), content->bytes.size());
        }
        // The type comes from the name, then from the bytes, and is text/html otherwise.
        if (content->contentType.empty()) content->contentType = L"text/html";
        return S_OK;
    }

private:
    static bool Find(const std::wstring& modulePath, const std::wstring& name, LPCWSTR type,
                     Content* content) {
        wchar_t executable[4096];
        DWORD length = GetModuleFileNameW(nullptr, executable, 4096);
        // A length of 4096 may mean a truncated name, so only a complete path equal to modulePath
        // selects the executable's own resources.
        if (length > 0 && length < 4096 && modulePath == executable) {
            return CopyResource(nullptr, name, type, content);
        }
        if (HMODULE loaded = GetModuleHandleW(modulePath.c_str())) {
            return CopyResource(loaded, name, type, content);
        }
        // Not loaded: load it for the copy only, by full path (a bare name would search).
        if (modulePath.empty() || modulePath.front() != L'/') return false;
        HMODULE module = LoadLibraryW(modulePath.c_str());
        if (module == nullptr) return false;
        bool found = CopyResource(module, name, type, content);
        // Freed right away; the bytes were already copied.
        FreeLibrary(module);
        return found;
    }
};

class AboutProtocol : public MemoryProtocol {
protected:
    HRESULT Load(std::wstring_view url, Content* content) override {
        // Skips "about:"; only blank exists (any case, query or fragment ignored), with no bytes
        // and type text/html.
        std::wstring_view page = url.substr(6);
        page = page.substr(0, page.find_first_of(L"?#"));
        if (ToLower(page) != L"blank") return INET_E_RESOURCE_NOT_FOUND;
        content->contentType = L"text/html";
        return S_OK;
    }
};

}  // namespace

ComPtr<IUnknown> CreateBuiltinProtocol(std::wstring_view scheme) {
    ComPtr<IInternetProtocol> protocol;
    // Scheme names are compared exactly; any other scheme gets a null pointer.
    if (scheme == L"file") {
        protocol = MakeComObject<FileProtocol>();
    } else if (scheme == L"res") {
        protocol = MakeComObject<ResProtocol>();
    } else if (scheme == L"about") {
        protocol = MakeComObject<AboutProtocol>();
    }
    return ComPtr<IUnknown>(protocol);
}

}  // namespace snapvue
