// In-memory stand-ins for the outside file components and for the viewer, for the tests of the
// description reader.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "viewer/description_reader.h"

namespace snapvue::test {

// Profile files held in memory: file path -> profile text ("[Section]" lines and key=value
// lines). Records every key asked for.
class FakeProfileReader : public ComBase<IProfileReader> {
public:
    struct Ask {
        std::wstring key, section, file;
    };

    void AddFile(const std::wstring& path, const std::wstring& text);

    HRESULT STDMETHODCALLTYPE ReadInt(BSTR key, BSTR section, BSTR file, LONG* value) override;
    HRESULT STDMETHODCALLTYPE ReadString(BSTR key, BSTR section, BSTR file, BSTR* value) override;

    const std::vector<Ask>& Asks() const { return m_asks; }
    // True when a key starting with prefix was asked for.
    bool Asked(const std::wstring& prefix) const;

private:
    const std::wstring* Find(BSTR key, BSTR section, BSTR file);

    // file -> section -> key -> value
    std::map<std::wstring, std::map<std::wstring, std::map<std::wstring, std::wstring>>> m_files;
    std::vector<Ask> m_asks;
};

// Joins with "/" and splits at the last "/" and ".". Names listed in failBuildPath make
// BuildPath fail with kBuildPathError; names in failSplitPath make SplitPath fail.
class FakePathUtility : public ComBase<IPathUtility> {
public:
    static constexpr HRESULT kBuildPathError = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    static constexpr HRESULT kSplitPathError = HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);

    std::vector<std::wstring> failBuildPath;
    std::vector<std::wstring> failSplitPath;

    HRESULT STDMETHODCALLTYPE OpenFile(BSTR, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CloseFile(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReadBytes(LONG, BYTE*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSize(LONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BuildPath(BSTR directory, BSTR name, BSTR* path) override;
    HRESULT STDMETHODCALLTYPE SplitPath(BSTR path, BSTR* folder, BSTR* directory, BSTR* name,
                                        BSTR* extension) override;
};

// Maps the paths it lists; answers empty for the others. Records what it was asked.
class FakeFileMapper : public ComBase<IFileMapper> {
public:
    std::map<std::wstring, std::wstring> mapping;
    std::vector<std::wstring> asked;

    HRESULT STDMETHODCALLTYPE MapFile(BSTR path, BSTR* mapped) override;
};

// The viewer's side: settings as fields, navigation recorded. Navigate clears the state's
// description path as the viewer's navigation does.
class FakeReaderHost : public DescriptionReaderHost {
public:
    explicit FakeReaderHost(SnapshotLoadState& state) : m_state(state) {}

    LONG allFramesSaved = 1;
    LONG autoScriptsRun = 1;
    LONG webOffLine = 0;
    HRESULT getPropResult = S_OK;
    DWORD flags = 0x710;
    int flagWrites = 0;
    HRESULT navigateResult = S_OK;
    std::vector<std::wstring> navigated;

    LONG AllFramesSavedSetting() override { return allFramesSaved; }
    LONG AutoScriptsRunMode() override { return autoScriptsRun; }
    HRESULT GetProp(LONG prop, LONG* value) override;
    DWORD DownloadControlFlags() override { return flags; }
    void SetDownloadControlFlags(DWORD value) override {
        flags = value;
        ++flagWrites;
    }
    HRESULT Navigate(const std::wstring& url) override;

private:
    SnapshotLoadState& m_state;
};

}  // namespace snapvue::test
