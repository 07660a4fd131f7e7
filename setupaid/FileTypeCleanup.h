#pragma once
// Removes the wallet file type's registrations that older installations left under their old
// names: the desktop entry "lockvalewin.desktop" (the program's old document type) and the
// shared-MIME package "lockvalewin.xml" (the ".lockvale4" type), then refreshes the desktop's
// caches when it removed anything.

#include <filesystem>

// dataFolder: the installation's share folder ("/usr/share"). Always 0: problems are only logged.
int RemoveOldFileTypeRegistration(const std::filesystem::path& dataFolder);
