// Several items selected together in a file manager and handed to one quick dialog: what they hold,
// and which dialog meets them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace veltrim::files {

// A folder is counted as a folder, anything else as a file.
struct SelectionCount {
    std::size_t files = 0;
    std::size_t folders = 0;
};
SelectionCount CountSelection(const std::vector<std::string>& items);

// Whether every item is encrypted: a file whose own name ends in ".ciphered", or a folder all of whose
// files are encrypted. Such a selection is decrypted; any other is encrypted.
bool AllEncrypted(const std::vector<std::string>& items);

// How many encrypted files (named "*.ciphered" in any letter case) an encryption of the items would
// encrypt once more: those in the selected folders, and the selected ones, except a file's earlier
// output selected together with the file itself ("x.ciphered" with "x"), which its new copy replaces.
std::size_t EncryptedAgain(const std::vector<std::string>& items);

} // namespace veltrim::files
