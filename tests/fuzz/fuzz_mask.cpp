// The file-name mask of the folder batches, against a slow matcher that tries every split.
#include "FuzzCheck.h"

#include "files/Collection.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

using namespace veltrim;

namespace {

bool sameLetter(char a, char b)
{
    // Only ASCII capitals are folded, 'A' (65) to 'a' (97); other bytes, those of UTF-8 letters
    // included, must be equal.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    return fold(a) == fold(b);
}

// Whether name[n..] matches mask[m..]: a star takes any number of characters, each tried.
bool slowMatch(std::string_view name, std::string_view mask, std::size_t n, std::size_t m,
               std::vector<signed char>& memo)
{
    // One row per n, one column per m: with a three-character mask, n = 2 and m = 1 give entry 2 *
    // 4 + 1 = 9. The reference stays valid through the recursion because memo is never resized.
    signed char& known = memo[n * (mask.size() + 1) + m];
    if (known >= 0) {
        return known != 0;
    }
    bool result = false;
    if (m == mask.size()) {
        result = n == name.size();
    } else if (mask[m] == '*') {
        // k starts at n, where the star takes nothing, and includes name.size(), where it takes
        // the rest.
        for (std::size_t k = n; k <= name.size() && !result; ++k) {
            result = slowMatch(name, mask, k, m + 1, memo);
        }
    } else {
        result = n < name.size() && sameLetter(name[n], mask[m]) && slowMatch(name, mask, n + 1, m + 1, memo);
    }
    known = result ? 1 : 0;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const std::string mask = input.ConsumeRandomLengthString(64);
    const std::string name = input.ConsumeRemainingBytesAsString().substr(0, 256);
    // The extra row and column stand for the ends of name and mask; -1 marks a pair not yet tried.
    std::vector<signed char> memo((name.size() + 1) * (mask.size() + 1), -1);
    fuzz::require(files::MatchesMask(name, mask) == slowMatch(name, mask, 0, 0, memo),
                  "the mask matcher agrees with trying every split");
    return 0;
}
