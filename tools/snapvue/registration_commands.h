// The registration commands of the container:
//   snapvue register       DllRegisterServer of the product and platform modules
//   snapvue unregister     DllUnregisterServer of the same modules, in reverse order
//   snapvue reg query KEY  a key's values and subkeys, as the platform's reg tool prints them
// Modules are found by the module search path (SNAPVUE_MODULE_PATH, the program's folder, the
// platform library's folder).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace snapvue::tool {

// 0 when every module answered S_OK, 1 otherwise (each failure is written to err).
int RunRegistration(bool registering, std::ostream& out, std::ostream& err);

// args: the words after "reg" ("query KEY"). KEY starts with HKCR, HKLM, HKCU or their long
// forms (HKEY_CLASSES_ROOT...). Writes an empty line, the key's full name, one line per value
// ("    name    REG_TYPE    data": "(Default)" for the unnamed value, DWORDs as 0x..., binary
// data as hex), an empty line and the full name of each subkey. 0 on success; 1 when the key
// is missing; 2 for bad usage or an unknown root (messages to err).
int RunReg(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace snapvue::tool
