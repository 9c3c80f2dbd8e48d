// Hands the store core the list operations it calls while it opens, resets and verifies
// the store: viewer discovery, Quick Menu presets and modes, hidden extension
// applications, list verification and the Quick Menu saver.
// Threads: main thread, while the store core's environment is built.
#pragma once

namespace qv::settings {

struct NConfigEnvironment;

void InstallSettingsListServices(NConfigEnvironment& e);

} // namespace qv::settings
