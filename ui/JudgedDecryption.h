// Decryptions in the windows: each is judged before it takes the place of anything, and where the
// judgement holds one back the user is asked, with the answer that keeps the data as the default.
#pragma once

#include "files/Batch.h"
#include "files/DecryptionCheck.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace veltrim::ui {

// What follows a single decryption; it sets how doubtful output is met.
enum class AfterDecryption {
    Keep, // the plain file is what the user wanted (the decryption page, the dialog's second mode)
    Open, // it is opened with its program (the dialog's first mode)
    DestroyEncrypted, // the encrypted file is destroyed (the dialog's third mode)
};

struct SingleDecryption {
    std::optional<files::Transformed> copy; // nothing when the user kept every file as it was
    files::DecryptionFindings findings;
    bool beside = false; // put beside a differing plain file, under a name of its own
    // What the user declined when nothing was done: a doubt about the password, after which another
    // password may be tried, or a differing plain file that they kept.
    std::optional<files::Doubt> declined;
};

// Decrypts `encrypted` into `destination` through `decrypt`, which runs the work with its progress and
// the check it is given, asking the user each time the check holds the output back.
using DecryptWork = std::function<files::Transformed(const std::string& destination, const files::OutputCheck& check)>;
SingleDecryption DecryptAsking(QWidget* parent, const std::string& encrypted, const std::string& destination,
                               AfterDecryption after, const DecryptWork& decrypt);

// The message that ends a single decryption of the decryption page or of the dialog's second mode.
QString SingleOutcomeText(const SingleDecryption& done);

// A file of a batch whose decryption was held back.
struct HeldBack {
    std::string source;
    std::string destination;
    files::Doubt doubt;
};

// The user's answers for the files held back: those to decrypt over what is there, those to decrypt
// beside it (source and new name), and how many stay as they are.
struct HeldBackAnswers {
    std::vector<std::string> replace;
    std::vector<std::pair<std::string, std::string>> beside;
    std::size_t kept = 0;
};
HeldBackAnswers AskAboutHeldBack(QWidget* parent, const std::vector<HeldBack>& held);

// What a folder's decryption came to, for its final message.
struct TreeDecryption {
    std::size_t decrypted = 0; // files whose plain copy is there now, those left as they were too
    files::DecryptionTally tally;
    std::size_t beside = 0;
    std::size_t kept = 0;
};
QString TreeOutcomeText(const TreeDecryption& done);

} // namespace veltrim::ui
