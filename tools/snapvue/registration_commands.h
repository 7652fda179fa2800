// The registration commands of the container:
//   snapvue register       DllRegisterServer of the product and platform modules
//   snapvue unregister     DllUnregisterServer of the same modules, in reverse order
//   snapvue reg query KEY  a key's values and subkeys, as the platform's reg tool prints them
// Modules are found by the module search path (SNAPVUE_MODULE_PATH, the program's folder, the
// platform library's folder).
#pragma once

namespace snapvue::tool {

// 0 when every module answered S_OK, 1 otherwise (each failure is printed to stderr).
int RunRegistration(bool registering);

// args: the words after "reg" ("query KEY"). KEY starts with HKCR, HKLM, HKCU or their long
// forms (HKEY_CLASSES_ROOT...). 0 on success; 1 when the key is missing; 2 for bad usage.
int RunReg(int argc, char** argv);

}  // namespace snapvue::tool
