// What every benchmark program sets up the same way: a temporary folder and a registry store of
// its own (both removed at the end), COM on the main thread and the modules it serves from.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "platform/com/activation.h"
#include "platform/com/class_registration.h"

namespace snapvue::bench {

class BenchEnvironment {
public:
    // name tells the programs' folders apart: <temp>/snapvue-bench-<name>-<pid>.
    explicit BenchEnvironment(const std::string& name)
        : m_tag("snapvue-bench-" + name + "-" + std::to_string(getpid())),
          m_folder(std::filesystem::temp_directory_path() / m_tag),
          m_store(std::filesystem::temp_directory_path() / (m_tag + ".db")) {
        std::filesystem::create_directories(m_folder);
        setenv("SNAPVUE_REGISTRY", m_store.c_str(), 1);
    }
    ~BenchEnvironment() {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(m_store.string() + suffix, ignored);
        }
    }
    BenchEnvironment(const BenchEnvironment&) = delete;
    BenchEnvironment& operator=(const BenchEnvironment&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::string m_tag;
    std::filesystem::path m_folder;
    std::filesystem::path m_store;
};

// Registers modules (in order) with COM initialised, then runs the benchmarks the command line
// names. 1 when a module cannot be registered.
inline int RunBenchmarks(int argc, char** argv, std::initializer_list<const wchar_t*> modules) {
    ComInitializer com;
    for (const wchar_t* module : modules) {
        if (FAILED(RegisterServerModule(module))) {
            std::fprintf(stderr, "cannot register %ls\n", module);
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace snapvue::bench
