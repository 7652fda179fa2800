// htlfp URLs: "htlfp:" key "*" file ["<<" content type] "*" scheme "*" rest of the captured
// address. Built and taken apart only by these operations. Every "#" from the prefix to the end
// of the file name is written as "|". "force" treats the input as an htlfp URL without checking
// its prefix; an input is an htlfp URL when it starts with "htlfp:" at position 0.
#pragma once

#include <string>

#include "platform/com/hresult.h"

namespace snapvue {

std::wstring BuildHtlfpUrl(const std::wstring& key, const std::wstring& fileName,
                           const std::wstring& capturedUrl, const std::wstring& contentType);
std::wstring BuildHtlfpUrlForKey(const std::wstring& key, const std::wstring& capturedUrl);
std::wstring GetHtlfpKey(const std::wstring& url, bool force);
std::wstring GetHtlfpFileName(const std::wstring& url, bool force);
std::wstring GetHtlfpContentType(const std::wstring& url, bool force);
std::wstring GetCapturedUrl(const std::wstring& url);
// E_POINTER for a null string; S_OK otherwise.
HRESULT DecodeHtlfpUrl(std::wstring* url);
std::wstring RebuildHtlfpUrl(const std::wstring& url, const std::wstring& contentType, bool force);
std::wstring GetSecurityDomain(const std::wstring& url);
// False for a null url.
bool IsSnapshotUrl(const wchar_t* url);
bool IsHtlfpFileNameEmpty(const std::wstring& url);

}  // namespace snapvue
