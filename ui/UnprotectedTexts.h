// What the windows say after an encryption where the format left a copy readable (see
// files::LeftReadable): such a file is never called encrypted, and its source is never offered for
// destruction.
#pragma once

#include "files/Batch.h"
#include "files/CipherFile.h"

#include <QString>

#include <optional>

namespace veltrim::ui {

// The box after one file whose copy protects nothing; with `sourceKept` where its source was to be
// destroyed.
QString UnprotectedFileBox(const files::Transformed& copy, bool sourceKept);

// After a folder's encryption: "Шифрование закончено.", and what the format left readable; with
// `sourcesKept` where the sources were to be destroyed and none was.
QString FolderEncryptedText(const files::Batch& batch, bool sourcesKept);
// After a folder's encryption and the destruction of the sources that may go.
QString FolderSourcesWipedText(const files::Batch& batch);
// The question before the sources of a folder's copies are destroyed, naming those that stay; nothing
// when no copy hides its file and there is nothing to ask.
std::optional<QString> WipeSourcesQuestion(const files::Batch& batch);
// What the format left readable in a batch, with its way out; with `sourcesKept` where the sources
// were to be destroyed. Empty when every copy hides its file.
QString UnprotectedFilesText(const files::Batch& batch, bool sourcesKept);

} // namespace veltrim::ui
