// htlfp URLs: "htlfp:" key "*" file ["<<" content type] "*" scheme "*" rest of the captured
// address. Built and taken apart only by these operations. Every "#" from the prefix to the end
// of the file name is written as "|", every "%", "*" and "<" of the file name as "%25", "%2A"
// and "%3C" (the file name is decoded once when read, after its field is found). File names
// holding "|" cannot be carried (a "|" reads back as "#"). "force" treats the input as an htlfp
// URL without checking its prefix; an input is an htlfp URL when it starts with "htlfp:" at
// position 0 (case matters). None of these fails on malformed input: a missing field comes back
// empty.
#pragma once

#include <string>

#include "platform/base/hresult.h"

namespace snapvue {

// The captured address is first decoded until a pass changes its length no more (as it is when
// it does not fit 8192 characters), then split at its first "://" (else its first ":") into
// scheme and rest; the rest loses everything from its last "#".
std::wstring BuildHtlfpUrl(const std::wstring& key, const std::wstring& fileName,
                           const std::wstring& capturedUrl, const std::wstring& contentType);
// BuildHtlfpUrl with an empty file name and no content type.
std::wstring BuildHtlfpUrlForKey(const std::wstring& key, const std::wstring& capturedUrl);
// The raw text from position 6 to the first "*" (to the end when there is none); empty for
// non-htlfp input (unless forced) and for input of 6 characters or fewer.
std::wstring GetHtlfpKey(const std::wstring& url, bool force);
// The file name, percent-decoded once with "|" turned back into "#"; for non-htlfp input
// (unless forced) the decoded input itself (undecoded when decoding fails). The field is found
// in the URL as written, before decoding. Empty when the key has no "*" after it or the file
// field is closed neither by "<<" nor by "*". A "<<" counts only before the "*" that ends the
// field, never one inside the captured address.
std::wstring GetHtlfpFileName(const std::wstring& url, bool force);
// The raw text after the "<<" of the file field up to the next "*" (or the end); empty for
// non-htlfp input (unless forced) and when the field has no "<<".
std::wstring GetHtlfpContentType(const std::wstring& url, bool force);
// The captured address (DecodeHtlfpUrl); non-htlfp input unchanged.
std::wstring GetCapturedUrl(const std::wstring& url);
// Turns an htlfp URL into its captured address: the text after the second "*" with every "*"
// written as "://"; empty when the URL has fewer than two "*". A "file://" result that ends in
// "/" or "\" loses that separator when the path after "file://" (decoded, without the
// separator, a POSIX path: "file:///tmp/x/" names "/tmp/x") is an existing non-directory.
// Non-htlfp input is left unchanged. E_POINTER for a null string; S_OK otherwise.
HRESULT DecodeHtlfpUrl(std::wstring* url);
// The URL built again from its key, file name and captured address with contentType (empty
// removes it); empty for non-htlfp input unless forced.
std::wstring RebuildHtlfpUrl(const std::wstring& url, const std::wstring& contentType, bool force);
// "host:port" of the captured address (the scheme's default port when it names none),
// "localhost:0" for file addresses, empty when the address has no host or cannot be cracked.
std::wstring GetSecurityDomain(const std::wstring& url);
// True for an htlfp URL with a non-empty key; false for a null url.
bool IsSnapshotUrl(const wchar_t* url);
// True when GetHtlfpFileName(url, false) is empty.
bool IsHtlfpFileNameEmpty(const std::wstring& url);

}  // namespace snapvue
