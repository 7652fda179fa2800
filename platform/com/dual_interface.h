// DualInterface<I>: IDispatch for one dual interface I of an object that has several. Each
// DualInterface<I> answers the IDispatch members reached through I's own path from I's table,
// so a late-bound call through the ILoadingStatus pointer of an object whose default interface
// is another dual reaches ILoadingStatus's members. List DualInterface<I> in ComBase in place of
// I, and do not override the IDispatch members in the class itself (that would override them
// for every path). QueryInterface(IID_IDispatch) gives the first listed one.
#pragma once

#include "platform/com/dispatch.h"

namespace snapvue {

template <class I>
class DualInterface : public I {
public:
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        return DispatchGetTypeInfoCount(pctinfo);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
        return DispatchGetTypeInfo(DispatchInfoOf<I>().iid, iTInfo, lcid, ppTInfo);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                            DISPID* rgDispId) override {
        return DispatchGetIDsOfNames(DispatchInfoOf<I>(), riid, rgszNames, cNames, rgDispId);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        IDispatch* self = static_cast<I*>(this);
        return DispatchInvoke(DispatchInfoOf<I>(), self, dispIdMember, riid, wFlags, pDispParams,
                              pVarResult, pExcepInfo, puArgErr);
    }

protected:
    DualInterface() = default;
    ~DualInterface() = default;
};

}  // namespace snapvue
