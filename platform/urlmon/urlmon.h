// URL monikers: the interfaces of pluggable protocol handlers, of the internet session and of the
// URL security manager, with their published identities, and the constants that travel through
// them. Only the members the product and the browser use are declared.
//
// What lives where:
//   session.h           CoInternetGetSession, namespace handlers, handler lookup for a URL
//   binding.h           a request for a URL driven from a user-interface thread
//   url_info.h          CombineUrl / ParseUrl through a URL's handler, CoInternetCombineUrl...
//   builtin_protocols.h the file:, res: and about: handlers
//   mime_database.h     the content-type database in the registry
//   security_manager.h  the default URL security manager
#pragma once

#include "platform/com/class_factory.h"

using HANDLE_PTR = ULONG_PTR;

// ---- Constants -------------------------------------------------------------------------------

// Binding flags (IInternetBindInfo::GetBindInfo).
inline constexpr DWORD BINDF_ASYNCHRONOUS = 0x00000001;
inline constexpr DWORD BINDF_ASYNCSTORAGE = 0x00000002;
inline constexpr DWORD BINDF_OFFLINEOPERATION = 0x00000008;
inline constexpr DWORD BINDF_PULLDATA = 0x00000080;
inline constexpr DWORD BINDF_NO_UI = 0x00000800;
inline constexpr DWORD BINDF_SILENTOPERATION = 0x00001000;

// Status codes of IInternetProtocolSink::ReportProgress.
inline constexpr ULONG BINDSTATUS_FINDINGRESOURCE = 1;
inline constexpr ULONG BINDSTATUS_CONNECTING = 2;
inline constexpr ULONG BINDSTATUS_BEGINDOWNLOADDATA = 4;
inline constexpr ULONG BINDSTATUS_DOWNLOADINGDATA = 5;
inline constexpr ULONG BINDSTATUS_ENDDOWNLOADDATA = 6;
inline constexpr ULONG BINDSTATUS_MIMETYPEAVAILABLE = 13;
inline constexpr ULONG BINDSTATUS_CACHEFILENAMEAVAILABLE = 14;

// Flags of IInternetProtocolSink::ReportData.
inline constexpr DWORD BSCF_FIRSTDATANOTIFICATION = 0x01;
inline constexpr DWORD BSCF_INTERMEDIATEDATANOTIFICATION = 0x02;
inline constexpr DWORD BSCF_LASTDATANOTIFICATION = 0x04;
inline constexpr DWORD BSCF_DATAFULLYAVAILABLE = 0x08;
inline constexpr DWORD BSCF_AVAILABLEDATASIZEUNKNOWN = 0x10;

enum PARSEACTION : DWORD {
    PARSE_CANONICALIZE = 1,
    PARSE_FRIENDLY = 2,
    PARSE_SECURITY_URL = 3,
    PARSE_ROOTDOCUMENT = 4,
    PARSE_DOCUMENT = 5,
    PARSE_ANCHOR = 6,
    PARSE_ENCODE = 7,
    PARSE_DECODE = 8,
    PARSE_PATH_FROM_URL = 9,
    PARSE_URL_FROM_PATH = 10,
    PARSE_MIME = 11,
    PARSE_SERVER = 12,
    PARSE_SCHEMA = 13,
    PARSE_SITE = 14,
    PARSE_DOMAIN = 15,
    PARSE_LOCATION = 16,
    PARSE_SECURITY_DOMAIN = 17,
};

enum QUERYOPTION : DWORD {
    QUERY_EXPIRATION_DATE = 1,
    QUERY_TIME_OF_LAST_CHANGE = 2,
    QUERY_CONTENT_ENCODING = 3,
    QUERY_CONTENT_TYPE = 4,
    QUERY_REFRESH = 5,
    QUERY_RECOMBINE = 6,
    QUERY_CAN_NAVIGATE = 7,
    QUERY_USES_NETWORK = 8,
    QUERY_IS_CACHED = 9,
    QUERY_IS_INSTALLEDENTRY = 10,
    QUERY_IS_CACHED_OR_MAPPED = 11,
    QUERY_USES_CACHE = 12,
    QUERY_IS_SECURE = 13,
    QUERY_IS_SAFE = 14,
};

enum URLZONE : LONG {
    URLZONE_INVALID = -1,
    URLZONE_LOCAL_MACHINE = 0,
    URLZONE_INTRANET = 1,
    URLZONE_TRUSTED = 2,
    URLZONE_INTERNET = 3,
    URLZONE_UNTRUSTED = 4,
};

// Actions of IInternetSecurityManager::ProcessUrlAction, grouped in ranges.
inline constexpr DWORD URLACTION_MIN = 0x00001000;
inline constexpr DWORD URLACTION_DOWNLOAD_MIN = 0x00001000;
inline constexpr DWORD URLACTION_DOWNLOAD_SIGNED_ACTIVEX = 0x00001001;
inline constexpr DWORD URLACTION_DOWNLOAD_UNSIGNED_ACTIVEX = 0x00001004;
inline constexpr DWORD URLACTION_DOWNLOAD_MAX = 0x000011FF;
inline constexpr DWORD URLACTION_ACTIVEX_MIN = 0x00001200;
inline constexpr DWORD URLACTION_ACTIVEX_RUN = 0x00001200;
inline constexpr DWORD URLACTION_ACTIVEX_OVERRIDE_OBJECT_SAFETY = 0x00001201;
inline constexpr DWORD URLACTION_ACTIVEX_OVERRIDE_DATA_SAFETY = 0x00001202;
inline constexpr DWORD URLACTION_ACTIVEX_OVERRIDE_SCRIPT_SAFETY = 0x00001203;
inline constexpr DWORD URLACTION_ACTIVEX_MAX = 0x000013FF;
inline constexpr DWORD URLACTION_SCRIPT_MIN = 0x00001400;
inline constexpr DWORD URLACTION_SCRIPT_RUN = 0x00001400;
inline constexpr DWORD URLACTION_SCRIPT_JAVA_USE = 0x00001402;
inline constexpr DWORD URLACTION_SCRIPT_SAFE_ACTIVEX = 0x00001405;
inline constexpr DWORD URLACTION_SCRIPT_MAX = 0x000015FF;
inline constexpr DWORD URLACTION_HTML_MIN = 0x00001600;
inline constexpr DWORD URLACTION_HTML_SUBMIT_FORMS = 0x00001601;
inline constexpr DWORD URLACTION_HTML_SUBMIT_FORMS_FROM_INTERNET = 0x00001602;
inline constexpr DWORD URLACTION_HTML_SUBMIT_FORMS_TO_INTERNET = 0x00001603;
inline constexpr DWORD URLACTION_HTML_JAVA_RUN = 0x00001605;
inline constexpr DWORD URLACTION_HTML_MAX = 0x000017FF;
inline constexpr DWORD URLACTION_JAVA_MIN = 0x00001C00;
inline constexpr DWORD URLACTION_JAVA_PERMISSIONS = 0x00001C00;
inline constexpr DWORD URLACTION_JAVA_MAX = 0x00001CFF;

inline constexpr DWORD URLPOLICY_ALLOW = 0x00;
inline constexpr DWORD URLPOLICY_QUERY = 0x01;
inline constexpr DWORD URLPOLICY_DISALLOW = 0x03;

// Flags of ProcessUrlAction.
inline constexpr DWORD PUAF_DEFAULT = 0x0;
inline constexpr DWORD PUAF_NOUI = 0x1;

// Longest security identifier GetSecurityId hands out.
inline constexpr DWORD MAX_SIZE_SECURITY_ID = 512;

// ---- Structures ------------------------------------------------------------------------------

// What a protocol handler learns about a request. The caller sets cbSize; GetBindInfo fills the
// fields up to it. Storage media and security attributes are not carried here.
struct BINDINFO {
    ULONG cbSize;
    LPWSTR szExtraInfo;
    DWORD grfBindInfoF;
    DWORD dwBindVerb;
    LPWSTR szCustomVerb;
    DWORD cbstgmedData;
    DWORD dwOptions;
    DWORD dwOptionsFlags;
    DWORD dwCodePage;
    IID iid;
    IUnknown* pUnk;
    DWORD dwReserved;
};

inline constexpr DWORD BINDVERB_GET = 0;

// Handed from a handler's worker through IInternetProtocolSink::Switch to the requesting thread,
// which gives it back to IInternetProtocolRoot::Continue.
struct PROTOCOLDATA {
    DWORD grfFlags;
    DWORD dwState;
    LPVOID pData;
    ULONG cbData;
};

struct IEnumString;

// ---- Interfaces ------------------------------------------------------------------------------

struct IInternetProtocolSink;
struct IInternetBindInfo;

struct IInternetProtocolRoot : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Start(LPCWSTR szUrl, IInternetProtocolSink* pOIProtSink,
                                            IInternetBindInfo* pOIBindInfo, DWORD grfPI,
                                            HANDLE_PTR dwReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE Continue(PROTOCOLDATA* pProtocolData) = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort(HRESULT hrReason, DWORD dwOptions) = 0;
    virtual HRESULT STDMETHODCALLTYPE Terminate(DWORD dwOptions) = 0;
    virtual HRESULT STDMETHODCALLTYPE Suspend() = 0;
    virtual HRESULT STDMETHODCALLTYPE Resume() = 0;
};
SNAPVUE_INTERFACE_ID(IInternetProtocolRoot, IUnknown,
                     {0x79EAC9E3, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}})

struct IInternetProtocol : IInternetProtocolRoot {
    // S_OK with *pcbRead bytes, S_FALSE when no more data is there (now or at all), E_PENDING
    // when more will come.
    virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT STDMETHODCALLTYPE Seek(LONGLONG dlibMove, DWORD dwOrigin,
                                           ULONGLONG* plibNewPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRequest(DWORD dwOptions) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRequest() = 0;
};
SNAPVUE_INTERFACE_ID(IInternetProtocol, IInternetProtocolRoot,
                     {0x79EAC9E4, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}})

struct IInternetProtocolSink : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Switch(PROTOCOLDATA* pProtocolData) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReportProgress(ULONG ulStatusCode, LPCWSTR szStatusText) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReportData(DWORD grfBSCF, ULONG ulProgress,
                                                 ULONG ulProgressMax) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReportResult(HRESULT hrResult, DWORD dwError,
                                                   LPCWSTR szResult) = 0;
};
SNAPVUE_INTERFACE_ID(IInternetProtocolSink, IUnknown,
                     {0x79EAC9E5, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}})

struct IInternetBindInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBindString(ULONG ulStringType, LPOLESTR* ppwzStr,
                                                    ULONG cEl, ULONG* pcElFetched) = 0;
};
SNAPVUE_INTERFACE_ID(IInternetBindInfo, IUnknown,
                     {0x79EAC9E1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}})

// Result sizes are in characters (buffers of wchar_t), except where a handler says otherwise.
// INET_E_DEFAULT_ACTION asks the platform to do the default.
struct IInternetProtocolInfo : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE ParseUrl(LPCWSTR pwzUrl, PARSEACTION ParseAction,
                                               DWORD dwParseFlags, LPWSTR pwzResult,
                                               DWORD cchResult, DWORD* pcchResult,
                                               DWORD dwReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE CombineUrl(LPCWSTR pwzBaseUrl, LPCWSTR pwzRelativeUrl,
                                                 DWORD dwCombineFlags, LPWSTR pwzResult,
                                                 DWORD cchResult, DWORD* pcchResult,
                                                 DWORD dwReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompareUrl(LPCWSTR pwzUrl1, LPCWSTR pwzUrl2,
                                                 DWORD dwCompareFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryInfo(LPCWSTR pwzUrl, QUERYOPTION QueryOption,
                                                DWORD dwQueryFlags, LPVOID pBuffer, DWORD cbBuffer,
                                                DWORD* pcbBuf, DWORD dwReserved) = 0;
};
SNAPVUE_INTERFACE_ID(IInternetProtocolInfo, IUnknown,
                     {0x79EAC9EC, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}})

struct IInternetSession : IUnknown {
    // Makes pCF's class the first handler asked for URLs of the scheme pwzProtocol (compared
    // without case). With patterns, only URLs beginning with one of them (without case).
    virtual HRESULT STDMETHODCALLTYPE RegisterNameSpace(IClassFactory* pCF, REFCLSID rclsid,
                                                        LPCWSTR pwzProtocol, ULONG cPatterns,
                                                        const LPCWSTR* ppwzPatterns,
                                                        DWORD dwReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterNameSpace(IClassFactory* pCF,
                                                          LPCWSTR pszProtocol) = 0;
};
SNAPVUE_INTERFACE_ID(IInternetSession, IUnknown,
                     {0x79EAC9E7, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}})

struct IInternetSecurityMgrSite : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) = 0;
};
SNAPVUE_INTERFACE_ID(IInternetSecurityMgrSite, IUnknown,
                     {0x79EAC9ED, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}})

struct IInternetSecurityManager : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite* pSite) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite** ppSite) = 0;
    virtual HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR pwszUrl, DWORD* pdwZone,
                                                   DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR pwszUrl, BYTE* pbSecurityId,
                                                    DWORD* pcbSecurityId, DWORD_PTR dwReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR pwszUrl, DWORD dwAction,
                                                       BYTE* pPolicy, DWORD cbPolicy,
                                                       BYTE* pContext, DWORD cbContext,
                                                       DWORD dwFlags, DWORD dwReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR pwszUrl, REFGUID guidKey,
                                                        BYTE** ppPolicy, DWORD* pcbPolicy,
                                                        BYTE* pContext, DWORD cbContext,
                                                        DWORD dwReserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD dwZone, LPCWSTR lpszPattern,
                                                     DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD dwZone, IEnumString** ppenumString,
                                                      DWORD dwFlags) = 0;
};
SNAPVUE_INTERFACE_ID(IInternetSecurityManager, IUnknown,
                     {0x79EAC9EE, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}})

struct IServiceProvider : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryService(REFGUID guidService, REFIID riid,
                                                   void** ppvObject) = 0;
};
SNAPVUE_INTERFACE_ID(IServiceProvider, IUnknown,
                     {0x6D5140C1, 0x7436, 0x11CE, {0x80, 0x34, 0x00, 0xAA, 0x00, 0x60, 0x09, 0xFA}})

struct IAuthenticate : IUnknown {
    // The strings are allocated with CoTaskMemAlloc and freed by the caller.
    virtual HRESULT STDMETHODCALLTYPE Authenticate(HWND* phwnd, LPWSTR* pszUsername,
                                                   LPWSTR* pszPassword) = 0;
};
SNAPVUE_INTERFACE_ID(IAuthenticate, IUnknown,
                     {0x79EAC9D0, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}})

// The service under which a site offers its own security manager.
inline constexpr GUID SID_SInternetSecurityManager = IID_IInternetSecurityManager;

// The platform's default URL security manager (security_manager.h).
inline constexpr CLSID CLSID_InternetSecurityManager = {
    0x7B8A2D94, 0x0AC9, 0x11D1, {0x89, 0x6C, 0x00, 0xC0, 0x4F, 0xB6, 0xBF, 0xC4}};

