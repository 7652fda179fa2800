// The handlers the platform itself serves when no namespace or registered handler answers:
//   file:   a local file ("file:///path", "file://localhost/path", "file:/path"; %XX decoded)
//   res:    an embedded resource, "res://" + the module's full path (or its file name, when it
//           is loaded) + "/" + the resource name (%XX decoded). The type is RT_HTML unless a
//           further segment names it: "res://<module>/<type>/<name>" with a number "#23" or a
//           string type. The executable is reached by its full path.
//   about:  "about:blank", an empty HTML document.
// Each Start reads the whole content, then reports to the sink on the calling thread, in this
// order: BINDSTATUS_MIMETYPEAVAILABLE (from the name's extension, else sniffed image types,
// else text/html for res: and about:, application/octet-stream for file:),
// BINDSTATUS_CACHEFILENAMEAVAILABLE (file: only, the local path), ReportData(first | last |
// fully available, size, size) and ReportResult(S_OK, 0, null); Start returns S_OK. Content
// that cannot be found makes Start return INET_E_RESOURCE_NOT_FOUND and report nothing; a null
// URL or sink gives E_INVALIDARG. Read hands out the bytes and then S_FALSE; Abort and
// Terminate drop them.
#pragma once

#include <string_view>

#include "platform/urlmon/urlmon.h"

namespace snapvue {

// A new handler object for "file", "res" or "about" (lower case); empty for any other scheme
// or when memory runs out.
ComPtr<IUnknown> CreateBuiltinProtocol(std::wstring_view scheme);

}  // namespace snapvue
