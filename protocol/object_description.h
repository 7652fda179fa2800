// Reading an object description: the source index and frame set under which a test step
// recorded an object, from a section of the snapshot's description file.
#pragma once

#include <string>

#include "platform/base/hresult.h"

namespace snapvue {

struct ObjectDescription {
    LONG sourceIndex = 0;
    LONG frameSetIndex = -1;    // -1 when the section names none
    std::wstring frameSetName;  // empty when the section names none
};

// Reads "SourceIndex", "FrameSetName" and "FrameSetIndex" of section in descriptionFile through
// the profile reader component (created by ProgID for this call). E_POINTER for a null
// description; E_UNEXPECTED when the component cannot be created; the reader's failure for a
// missing "SourceIndex"; E_FAIL when a frame-set name is given without an index; else S_OK.
// On failure the fields read so far are kept (the source index as the reader left it).
HRESULT ReadObjectDescription(const std::wstring& section, const std::wstring& descriptionFile,
                              ObjectDescription* description);

}  // namespace snapvue
