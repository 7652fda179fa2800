/*
 * Implements LoadLibraryW, FreeLibrary, GetProcAddress, GetModuleHandleW and GetModuleFileNameW on
 * top of dlopen, dlsym and the dynamic linker's link maps. Each module is one ModuleRecord in a
 * table that is never destroyed. Records are matched by link_map, so an object opened twice shares
 * one record and one dlopen reference. Handles are table ids shifted left by four, not addresses
 * in the object. LoaderLock is taken before the table mutex around loading, pinning and unloading,
 * and pinned records (the executable and objects found already loaded) are never closed here.
 */
#include "platform/win/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/win/environment.h"

namespace {

struct ModuleRecord {
    void* dlHandle = nullptr;  // the one dlopen reference this layer holds
    // Identifies the object across different dlopen handles; FindByLinkMap and GetProcAddress
    // compare against it.
    link_map* linkMap = nullptr;
    std::string path;     // full path, UTF-8
    LONG loadCount = 0;   // LoadLibraryW references
    bool pinned = false;  // the executable, or found loaded by others: never unloaded here
};

struct ModuleTable {
    std::mutex mutex;
    // Ids start at 1 and only increase, so the handle of a freed module does not come back for
    // another.
    std::map<std::uintptr_t, ModuleRecord> records;
    std::uintptr_t nextId = 1;
    std::uintptr_t executableId = 0;

    // For example, id 1 becomes handle 0x10 and id 2 becomes 0x20; ToId reverses this.
    static HMODULE ToHandle(std::uintptr_t id) { return reinterpret_cast<HMODULE>(id << 4); }
    static std::uintptr_t ToId(HMODULE module) {
        return reinterpret_cast<std::uintptr_t>(module) >> 4;
    }

    // Caller holds mutex.
    ModuleRecord* Find(HMODULE module) {
        // A handle with any of its low four bits set cannot come from ToHandle, so it is rejected
        // before the lookup.
        if (module == nullptr || (reinterpret_cast<std::uintptr_t>(module) & 0xF) != 0) {
            return nullptr;
        }
        auto it = records.find(ToId(module));
        return it == records.end() ? nullptr : &it->second;
    }
    // Caller holds mutex.
    HMODULE FindByLinkMap(const link_map* map) const {
        // A linear scan over all records.
        for (const auto& [id, record] : records) {
            if (record.linkMap == map) return ToHandle(id);
        }
        return nullptr;
    }
    // Caller holds mutex.
    HMODULE Insert(ModuleRecord record) {
        std::uintptr_t id = nextId++;
        records.emplace(id, std::move(record));
        return ToHandle(id);
    }
};

// readlink neither terminates nor reports truncation, so a result that fills the buffer is retried
// with twice the size. An empty string means failure.
std::string ReadLink(const char* path) {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t length = readlink(path, buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string CanonicalPath(const std::string& path) {
    // With a null buffer realpath returns a malloc'ed string, which is freed after copying. It
    // resolves symlinks and relative parts.
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result(resolved);
    free(resolved);
    return result;
}

// For example, "/a/b.so" gives "/a", "/b.so" gives "/", and a bare name gives an empty string.
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string_view FileNameOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Held while a module is mapped or unmapped, so that one module's load and another's unload
// (and the constructors and destructors they run) never overlap. Recursive: a module's
// constructor may load another module on the same thread. Taken before the table's mutex, never
// after it.
std::recursive_mutex& LoaderLock() {
    static std::recursive_mutex lock;
    return lock;
}

link_map* LinkMapOf(void* dlHandle) {
    link_map* map = nullptr;
    if (dlinfo(dlHandle, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

ModuleTable& Table() {
    // Never destroyed: modules may still call in while the process exits.
    static ModuleTable* table = [] {
        auto* created = new ModuleTable;
        ModuleRecord executable;
        // dlopen(nullptr) gives the main program. Its pinned record becomes executableId, which
        // GetModuleHandleW(nullptr) returns.
        executable.dlHandle = dlopen(nullptr, RTLD_NOW);
        executable.linkMap = executable.dlHandle ? LinkMapOf(executable.dlHandle) : nullptr;
        executable.path = ReadLink("/proc/self/exe");
        executable.pinned = true;
        created->executableId = ModuleTable::ToId(created->Insert(std::move(executable)));
        return created;
    }();
    return *table;
}

// The folder of the object that contains this code, found through the address of this very
// function.
std::string PlatformLibraryFolder() {
    Dl_info info;
    if (dladdr(reinterpret_cast<const void*>(&PlatformLibraryFolder), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    return FolderOf(CanonicalPath(info.dli_fname));
}

// A name containing a slash is taken as a path. A bare name is tried in each SNAPVUE_MODULE_PATH
// folder in order, then in the executable's folder, then in this library's folder, and the first
// regular file wins. For example, "a::b" yields the folders a and b, because empty pieces are
// skipped.
std::string FindModuleFileUtf8(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) {
        return IsRegularFile(name) ? CanonicalPath(name) : std::string();
    }
    std::vector<std::string> folders;
    // Through the environment layer's lock: callers may change the variable meanwhile.
    if (std::optional<std::wstring> value = snapvue::GetEnvironment(L"SNAPVUE_MODULE_PATH")) {
        std::string list = snapvue::WideToUtf8(*value);
        std::string_view rest(list);
        while (!rest.empty()) {
            std::size_t colon = rest.find(':');
            std::string_view folder = rest.substr(0, colon);
            if (!folder.empty()) folders.emplace_back(folder);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    folders.push_back(FolderOf(ReadLink("/proc/self/exe")));
    folders.push_back(PlatformLibraryFolder());
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string candidate = folder + "/" + name;
        if (IsRegularFile(candidate)) return CanonicalPath(candidate);
    }
    return {};
}

// Registers an object that is already loaded (by the dynamic linker or by someone's dlopen) as a
// pinned module; null when it cannot be opened.
HMODULE PinLoadedObject(const char* name) {
    std::lock_guard loader(LoaderLock());
    // RTLD_NOLOAD succeeds only for an object that is already loaded, yet still adds a reference.
    // The new record keeps it, or it is dropped below when a record already exists.
    void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    link_map* map = LinkMapOf(handle);
    if (map == nullptr) {
        dlclose(handle);
        return nullptr;
    }
    ModuleTable& table = Table();
    std::unique_lock lock(table.mutex);
    if (HMODULE existing = table.FindByLinkMap(map)) {
        lock.unlock();
        dlclose(handle);
        return existing;
    }
    ModuleRecord record;
    record.dlHandle = handle;
    record.linkMap = map;
    record.path = CanonicalPath(map->l_name);
    // When the name cannot be resolved, the raw name is stored instead.
    if (record.path.empty()) record.path = map->l_name;
    record.pinned = true;
    return table.Insert(std::move(record));
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    try {
        if (fileName == nullptr || *fileName == L'\0') {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::string path = FindModuleFileUtf8(snapvue::WideToUtf8(fileName));
        if (path.empty()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        std::lock_guard loader(LoaderLock());
        // RTLD_LOCAL keeps the module's symbols out of the global lookup scope.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            SetLastError(ERROR_BAD_EXE_FORMAT);
            return nullptr;
        }
        link_map* map = LinkMapOf(handle);
        ModuleTable& table = Table();
        std::unique_lock lock(table.mutex);
        // dlopen of an object already loaded yields the same link map, so its record is found: the
        // count rises and the extra reference is released.
        if (HMODULE existing = table.FindByLinkMap(map)) {
            ++table.Find(existing)->loadCount;
            lock.unlock();
            dlclose(handle);  // the record already holds one reference
            return existing;
        }
        ModuleRecord record;
        record.dlHandle = handle;
        record.linkMap = map;
        record.path = std::move(path);
        record.loadCount = 1;
        return table.Insert(std::move(record));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL FreeLibrary(HMODULE module) {
    std::lock_guard loader(LoaderLock());
    ModuleTable& table = Table();
    void* toClose = nullptr;
    {
        std::lock_guard lock(table.mutex);
        ModuleRecord* record = table.Find(module);
        if (record == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // A pinned module reports success without any change.
        if (record->pinned) return TRUE;
        // Only the last release closes the module. For example, after two LoadLibraryW calls the
        // first FreeLibrary brings the count to 1 and returns.
        if (--record->loadCount > 0) return TRUE;
        toClose = record->dlHandle;
        // Erased before dlclose, so the handle is already invalid while the module's destructors
        // run.
        table.records.erase(ModuleTable::ToId(module));
    }
    // Outside the table's lock: the module's destructors may call back into this layer.
    dlclose(toClose);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    void* handle = nullptr;
    link_map* map = nullptr;
    {
        ModuleTable& table = Table();
        std::lock_guard lock(table.mutex);
        ModuleRecord* record = table.Find(module);
        if (record == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        handle = record->dlHandle;
        map = record->linkMap;
    }
    // Pointer values below 0x10000 are refused without being read as names; the executable's
    // record may also lack a dlopen handle.
    if (procName == nullptr || reinterpret_cast<std::uintptr_t>(procName) < 0x10000 ||
        handle == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(handle, procName);
    // dlsym also searches the module's dependencies; only the module's own exports count.
    Dl_info info;
    link_map* owner = nullptr;
    if (symbol == nullptr ||
        dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 ||
        owner != map) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// Finds a module without adding a reference: first in the table, then among all objects the
// dynamic linker has loaded, pinning the first match that can be opened. A name with a slash is
// compared as a canonical path, and a bare name against each path's file name.
HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    ModuleTable& table = Table();
    if (moduleName == nullptr) {
        std::lock_guard lock(table.mutex);
        return ModuleTable::ToHandle(table.executableId);
    }
    try {
        std::string name = snapvue::WideToUtf8(moduleName);
        bool byPath = name.find('/') != std::string::npos;
        std::string wanted = byPath ? CanonicalPath(name) : name;
        auto matches = [&](std::string_view path) {
            if (wanted.empty() || path.empty()) return false;
            return byPath ? CanonicalPath(std::string(path)) == wanted : FileNameOf(path) == wanted;
        };
        {
            std::lock_guard lock(table.mutex);
            for (const auto& [id, record] : table.records) {
                if (matches(record.path)) return ModuleTable::ToHandle(id);
            }
        }
        // Loaded by the dynamic linker or by someone else's dlopen.
        std::vector<std::string> loaded;
        // The names are collected first, so PinLoadedObject runs only after the iteration has
        // finished.
        dl_iterate_phdr(
            [](dl_phdr_info* info, std::size_t, void* data) {
                // Entries without a name are skipped.
                if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
                    static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
                }
                return 0;
            },
            &loaded);
        for (const std::string& path : loaded) {
            if (!matches(path)) continue;
            if (HMODULE module = PinLoadedObject(path.c_str())) return module;
        }
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// A null module means the executable. When the path fits, it is copied with its terminator and its
// length returned. Otherwise size - 1 characters and a terminator are written and size is
// returned. For example, with a 20-character path, size 21 returns 20, and size 10 writes 9
// characters and returns 10 with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::wstring path;
    try {
        ModuleTable& table = Table();
        std::lock_guard lock(table.mutex);
        ModuleRecord* record =
            table.Find(module == nullptr ? ModuleTable::ToHandle(table.executableId) : module);
        if (record == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = snapvue::Utf8ToWide(record->path);
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size) {
        std::memcpy(fileName, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
        return static_cast<DWORD>(path.size());
    }
    std::memcpy(fileName, path.data(), (size - 1) * sizeof(wchar_t));
    fileName[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

namespace snapvue {

// Maps any address to the module that holds it. An object not yet in the table is pinned, while
// one without a name gives null.
HMODULE ModuleFromAddress(const void* address) {
    Dl_info info;
    link_map* map = nullptr;
    if (address == nullptr ||
        dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return nullptr;
    }
    ModuleTable& table = Table();
    {
        std::lock_guard lock(table.mutex);
        if (HMODULE known = table.FindByLinkMap(map)) return known;
    }
    if (map->l_name == nullptr || map->l_name[0] == '\0') return nullptr;
    try {
        return PinLoadedObject(map->l_name);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::wstring FindModuleFile(const std::wstring& fileName) {
    return Utf8ToWide(FindModuleFileUtf8(WideToUtf8(fileName)));
}

}  // namespace snapvue
