// HRESULT and the status codes used across the platform and the product, with their published
// values. Win32 error codes are listed for the functions that return them directly (registry,
// windows) and for HRESULT_FROM_WIN32.
#pragma once

#include "platform/base/wintypes.h"

using HRESULT = std::int32_t;

// Non-negative values succeed, so S_FALSE (1) passes this test as S_OK does. A caller that must
// tell the two apart compares with S_OK or S_FALSE instead.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
// Negative values fail: every code built by MakeHresult with the top bit set lands here.
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// Reinterprets the 32 unsigned bits as the signed HRESULT, so 0x80004005 becomes a negative number
// and FAILED holds for it; codes without the top bit stay positive and count as success.
constexpr HRESULT MakeHresult(DWORD value) {
    return static_cast<HRESULT>(value);
}

// Win32 error codes.
inline constexpr LONG ERROR_SUCCESS = 0;
// NO_ERROR shares the value 0 with ERROR_SUCCESS, so either compares equal to a registry or window
// function's success result.
inline constexpr LONG NO_ERROR = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
// ERROR_NOT_ENOUGH_MEMORY and ERROR_OUTOFMEMORY are different codes: HRESULT_FROM_WIN32 turns 8
// into 0x80070008, and only 14 becomes 0x8007000E, the value of E_OUTOFMEMORY.
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_OUTOFMEMORY = 14;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NOT_OWNER = 288;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;
inline constexpr LONG ERROR_BADKEY = 1010;
inline constexpr LONG ERROR_CANTOPEN = 1011;
inline constexpr LONG ERROR_CANTREAD = 1012;
inline constexpr LONG ERROR_CANTWRITE = 1013;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr LONG ERROR_TLW_WITH_WSCHILD = 1406;
inline constexpr LONG ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr LONG ERROR_WINDOW_OF_OTHER_THREAD = 1408;
inline constexpr LONG ERROR_INVALID_HOOK_HANDLE = 1404;
inline constexpr LONG ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr LONG ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr LONG ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr LONG ERROR_INVALID_INDEX = 1413;
inline constexpr LONG ERROR_INVALID_HOOK_FILTER = 1426;
inline constexpr LONG ERROR_INVALID_THREAD_ID = 1444;
inline constexpr LONG ERROR_NOT_FOUND = 1168;
inline constexpr LONG ERROR_TIMEOUT = 1460;

// Zero and negative arguments pass through unchanged, so ERROR_SUCCESS becomes S_OK and a value
// that is already a failing HRESULT is not wrapped twice. A positive code keeps its low 16 bits
// under 0x80070000: ERROR_INSUFFICIENT_BUFFER, 122 or 0x7A, becomes 0x8007007A. Bits above the low
// 16 are dropped, so 0x10005 gives the same result as 5.
constexpr HRESULT HRESULT_FROM_WIN32(LONG error) {
    return error <= 0 ? static_cast<HRESULT>(error)
                      : MakeHresult((static_cast<DWORD>(error) & 0xFFFF) | 0x80070000u);
}

// Generic codes.
inline constexpr HRESULT S_OK = 0;
// A success code; PaintBrowser returns it when the browser shows no document.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHresult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFF);
inline constexpr HRESULT E_PENDING = MakeHresult(0x8000000A);
// E_ACCESSDENIED, E_HANDLE, E_OUTOFMEMORY and E_INVALIDARG equal HRESULT_FROM_WIN32 of
// ERROR_ACCESS_DENIED (5), ERROR_INVALID_HANDLE (6), ERROR_OUTOFMEMORY (14, 0xE) and
// ERROR_INVALID_PARAMETER (87, 0x57), so a converted Win32 error compares equal to them.
inline constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005);
inline constexpr HRESULT E_HANDLE = MakeHresult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);
// Derived at compile time through HRESULT_FROM_WIN32, so it always compares equal to a conversion
// of ERROR_INSUFFICIENT_BUFFER made anywhere else.
inline constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

// Activation and registration.
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = MakeHresult(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = MakeHresult(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = MakeHresult(0x80040152);
inline constexpr HRESULT REGDB_E_INVALIDVALUE = MakeHresult(0x80040153);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154);
inline constexpr HRESULT REGDB_E_IIDNOTREG = MakeHresult(0x80040155);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0);
// CLSIDFromString returns this for text that is not a braced GUID, while IIDFromString reports the
// same input as E_INVALIDARG.
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9);
inline constexpr HRESULT RPC_E_CHANGED_MODE = MakeHresult(0x80010106);

// Connection points.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHresult(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHresult(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHresult(0x80040202);

// Automation.
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHresult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHresult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHresult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHresult(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHresult(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHresult(0x8002000D);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHresult(0x8002000F);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHresult(0x8002801D);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHresult(0x8002802B);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHresult(0x80029C4A);

// URL monikers.
inline constexpr HRESULT INET_E_INVALID_URL = MakeHresult(0x800C0002);
inline constexpr HRESULT INET_E_NO_SESSION = MakeHresult(0x800C0003);
inline constexpr HRESULT INET_E_CANNOT_CONNECT = MakeHresult(0x800C0004);
inline constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = MakeHresult(0x800C0005);
inline constexpr HRESULT INET_E_OBJECT_NOT_FOUND = MakeHresult(0x800C0006);
inline constexpr HRESULT INET_E_DATA_NOT_AVAILABLE = MakeHresult(0x800C0007);
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = MakeHresult(0x800C0008);
inline constexpr HRESULT INET_E_UNKNOWN_PROTOCOL = MakeHresult(0x800C000D);
inline constexpr HRESULT INET_E_USE_DEFAULT_PROTOCOLHANDLER = MakeHresult(0x800C0011);
// Has the same value as INET_E_USE_DEFAULT_PROTOCOLHANDLER, so a comparison with either name
// matches both, and the two cannot both be case labels of one switch.
inline constexpr HRESULT INET_E_DEFAULT_ACTION = INET_E_USE_DEFAULT_PROTOCOLHANDLER;
inline constexpr HRESULT INET_E_USE_DEFAULT_SETTING = MakeHresult(0x800C0012);
inline constexpr HRESULT INET_E_QUERYOPTION_UNKNOWN = MakeHresult(0x800C0013);
inline constexpr HRESULT INET_E_REDIRECT_FAILED = MakeHresult(0x800C0014);
