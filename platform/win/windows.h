// The Windows base services in one include, as product code expects them: kernel objects and
// waits, threads and processes, message queues, windows and hooks, modules and resources,
// environment, last error, trace and help.
#pragma once

#include "platform/base/hresult.h"
#include "platform/win/critical_section.h"
#include "platform/win/environment.h"
#include "platform/win/handle.h"
#include "platform/win/hook.h"
#include "platform/win/htmlhelp.h"
#include "platform/win/last_error.h"
#include "platform/win/message_queue.h"
#include "platform/win/module.h"
#include "platform/win/process.h"
#include "platform/win/resource.h"
#include "platform/win/sync.h"
#include "platform/win/thread.h"
#include "platform/win/trace.h"
#include "platform/win/wait.h"
#include "platform/win/window.h"
