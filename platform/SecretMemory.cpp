#include "platform/Hardening.h"

#include "platform/SecureZero.h"

#include <mutex>
#include <vector>

namespace veltrim::platform {

namespace {

std::size_t pageSize()
{
    static const std::size_t page = PageSize();
    return page;
}

std::size_t wholePages(std::size_t size)
{
    const std::size_t page = pageSize();
    return size == 0 ? page : (size + page - 1) / page * page;
}

// Single pages freed, kept protected for the next secret: a batch makes a key for every file.
struct FreePages {
    std::mutex mutex;
    std::vector<void*> pages;
};

FreePages& freePages()
{
    static FreePages* instance = new FreePages; // never destroyed: secrets may be freed at exit
    return *instance;
}

} // namespace

void* AllocateSecret(std::size_t size)
{
    const std::size_t bytes = wholePages(size);
    if (bytes == pageSize()) {
        FreePages& kept = freePages();
        const std::lock_guard lock(kept.mutex);
        if (!kept.pages.empty()) {
            void* page = kept.pages.back();
            kept.pages.pop_back();
            return page;
        }
    }
    void* data = ::operator new[](bytes, std::align_val_t{pageSize()});
    ProtectSecretPages(data, bytes);
    return data;
}

void FreeSecret(void* data, std::size_t size) noexcept
{
    if (data == nullptr) {
        return;
    }
    const std::size_t bytes = wholePages(size);
    SecureZero(data, size);
    if (bytes == pageSize()) {
        FreePages& kept = freePages();
        const std::lock_guard lock(kept.mutex);
        try {
            kept.pages.push_back(data);
            return;
        } catch (...) { // no room to keep it: it is freed instead
        }
    }
    ReleaseSecretPages(data, bytes);
    ::operator delete[](data, std::align_val_t{pageSize()});
}

} // namespace veltrim::platform
