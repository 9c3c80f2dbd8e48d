// The folders logging writes into: the user's Logs folder and the product log folder in
// it. Any thread.
#pragma once

#include <filesystem>
#include <string>

// The user's Logs folder; without HOME it lies under the account's home folder.
std::filesystem::path LogsFolderPath();
// "<Logs>/Quorvane": the dumps, "Log.txt" and the device command log.
std::filesystem::path ProductLogFolder();

// Creates the Logs folder and the product log folder (mode 0700) when missing. On failure
// prints the console line naming which folder failed, with errno, and answers false.
bool EnsureLogFolders();
