// The registry's store file, for tests and tools.
//
// The store is the SQLite file named by the environment variable SNAPVUE_REGISTRY (its folder
// must exist), read when the store is opened; without it, $XDG_DATA_HOME/snapvue/registry.db
// or ~/.local/share/snapvue/registry.db (the folder is created). The store opens on the first
// registry call and stays open until exit (a forked child opens its own connection).
// Several threads and processes may share one store; every registry call is one transaction.
// The store keeps a write-ahead journal with NORMAL sync: a crash never damages it and a
// process crash loses nothing committed (a power cut may lose the last writes).
#pragma once

#include <string>

namespace snapvue {

// Closes the store; the next registry call opens the store the environment names then.
// Open key handles stay valid: they name keys by their identity in the store, so they keep
// working when the same store is opened again, and answer ERROR_KEY_DELETED when a different
// store is opened. Harmless when the store is not open.
void CloseRegistryStore();

// The path of the open store, or, when it is closed, of the store the next call would open
// (empty when no home folder is known).
std::string RegistryStorePath();

}  // namespace snapvue
