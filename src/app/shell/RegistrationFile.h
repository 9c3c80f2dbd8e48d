// An extension application's registration property list opened with the application: it
// is copied into the registration folder "KYR/Quorvane/Quorvane Manager/Extension" of the
// user's Application Support folder. When a registration of the same base name is there,
// the new one is stored beside it with ".bak" appended (older ".bak" files of that base are
// deleted first); the settings store puts it in place the next time it arranges them.
// Main thread.
#pragma once

#include <filesystem>

namespace qv::app {

// The registration folder.
std::filesystem::path RegistrationFolder();
// application:openFile: true when the file was stored.
bool StoreRegistrationFile(const std::filesystem::path& file, const std::filesystem::path& folder = RegistrationFolder());

} // namespace qv::app
