// ShowSource: a copy of the file a frame's document was served from, opened in a program of
// the container's choice (the desktop's opener when none is named), without waiting for it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/base/utf8.h"
#include "platform/com/bstr.h"
#include "platform/win/process.h"
#include "protocol/htlfp_url.h"
#include "viewer/snapshot_viewer.h"

namespace snapvue {

namespace {

// Used when the container names no program: opens the file with the desktop's choice for its
// type.
constexpr wchar_t kDefaultSourceProgram[] = L"xdg-open";

// A new, empty file "TEMP…" in the temporary folder, made exclusively so that nobody else can
// have placed a file or link under that name. Empty on failure.
std::filesystem::path MakeTemporaryFile() {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return {};
    std::string pattern = (folder / "TEMPXXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    close(fd);
    return pattern;
}

}  // namespace

HRESULT SnapshotViewer::ShowSource(VARIANT vtFrameId, BSTR ApplicationName) {
    if (vtFrameId.vt != VT_DISPATCH) return E_INVALIDARG;
    ComPtr<IHTMLDocument2> document;
    if (vtFrameId.pdispVal == nullptr ||
        FAILED(vtFrameId.pdispVal->QueryInterface(
            IID_IHTMLDocument2, reinterpret_cast<void**>(document.GetAddressOf()))))
        return E_FAIL;
    Bstr url;
    if (FAILED(document->get_URL(url.Out()))) return E_FAIL;
    std::wstring source = GetHtlfpFileName(url.ToWstring(), false);
    if (source.empty()) return E_FAIL;

    ComPtr<IFileMapper> mapper;
    if (SUCCEEDED(CreateFileMapperByProgId(mapper.GetAddressOf())) && mapper) {
        Bstr mapped;
        if (SUCCEEDED(mapper->MapFile(Bstr(source).Get(), mapped.Out())) &&
            SysStringLen(mapped.Get()) > 0)
            source = mapped.ToWstring();
    }

    const std::filesystem::path copy = MakeTemporaryFile();
    if (copy.empty()) return E_FAIL;
    std::error_code error;
    std::filesystem::copy_file(WideToUtf8(source), copy,
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::filesystem::remove(copy, error);
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }

    const std::wstring program = SysStringLen(ApplicationName) > 0
                                     ? BstrToWstring(ApplicationName)
                                     : std::wstring(kDefaultSourceProgram);
    std::wstring commandLine = program + L" \"" + Utf8ToWide(copy.string()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return E_FAIL;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return S_OK;
}

}  // namespace snapvue
