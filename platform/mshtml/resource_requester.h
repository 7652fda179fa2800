// Who fetches what a document's layout found missing: the browser showing the document. Called
// on the document's thread at the end of a layout, with each source as the document wrote it.
#pragma once

#include <string>

namespace snapvue::html {

class ResourceRequester {
public:
    virtual void RequestPicture(const std::wstring& source) = 0;
    virtual void RequestStyleSheet(const std::wstring& href) = 0;

protected:
    ~ResourceRequester() = default;
};

}  // namespace snapvue::html
