// The work of a quick dialog on several items selected together: every item in one batch, with one
// progress and one summary that also counts what was refused and why. A batch goes on past a failed
// file; a question asked of one file comes with an answer for the rest.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace veltrim::ui {

class ProgressWindow;

// Encrypts every item, a folder's every regular file; with `destroySources`, the sources of the copies
// that hide their files are destroyed when the user agrees. Encrypted files would be encrypted once
// more only with the user's word: false when they declined to begin.
bool EncryptSelection(QWidget* dialog, ProgressWindow* window, const std::vector<std::string>& items,
                      std::string_view password, bool destroySources);

// Decrypts every encrypted item, a folder's every "*.ciphered" file, each judged before it takes a
// place; with `destroyEncrypted`, the encrypted file of each decryption that looks right, or that the
// user took as it is, is destroyed afterwards.
void DecryptSelection(QWidget* dialog, ProgressWindow* window, const std::vector<std::string>& items,
                      std::string_view password, bool destroyEncrypted);

} // namespace veltrim::ui
