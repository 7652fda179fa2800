// Finding a document's encoding and turning its bytes into UTF-8 for the parser: a byte-order
// mark wins, then a META charset (either <META charset=...> or the http-equiv Content-Type
// form) within the first 1024 bytes, then windows-1252.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/hresult.h"

namespace snapvue::html {

enum class EncodingSource { ByteOrderMark, MetaCharset, Default, Given };

struct DecodedDocument {
    std::string utf8;  // without the byte-order mark
    UINT codePage = 0;
    EncodingSource source = EncodingSource::Default;
};

// The charset label named by a META element near the start of bytes; empty when none is.
std::string SniffMetaCharset(std::string_view bytes);

// Decodes bytes as described above. A META label that names no known code page is passed over
// (the search goes on); a META naming UTF-16 reads as UTF-8, since a META could not be read in
// UTF-16 bytes. E_POINTER for a null output; E_OUTOFMEMORY; *out unchanged on failure.
HRESULT DecodeDocumentBytes(std::string_view bytes, DecodedDocument* out);

// Decodes bytes in a known code page (a BOM still wins, as browsers let it). E_INVALIDARG for a
// code page the table lacks.
HRESULT DecodeDocumentBytes(std::string_view bytes, UINT codePage, DecodedDocument* out);

}  // namespace snapvue::html
