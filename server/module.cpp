// The module's entry points for class objects and unloading (registration: registration.cpp).
#include "platform/com/class_factory.h"
#include "server/class_table.h"
#include "snapshot/snapshot_registry.h"

extern "C" SNAPVUE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    return snapvue::GetClassObjectFromTable(snapvue::kServerClasses, clsid, riid, object);
}

extern "C" SNAPVUE_EXPORT HRESULT DllCanUnloadNow() {
    return snapvue::CanUnloadModuleNow();
}

// The snapshot registry of this module, for a container or test in the same process that
// publishes snapshots without a viewer (the product's tables and handlers live here).
extern "C" SNAPVUE_EXPORT snapvue::SnapshotRegistry* SnapvueSnapshotRegistry() {
    return &snapvue::ProcessSnapshotRegistry();
}
