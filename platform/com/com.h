// COM and automation in one include: identity, reference counting, BSTR, VARIANT, SAFEARRAY,
// IDispatch, connection points, class factories and activation.
#pragma once

#include "platform/base/guid.h"
#include "platform/base/hresult.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"
#include "platform/com/comptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/memory.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
