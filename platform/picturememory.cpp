#include "platform/picturememory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <mutex>
#include <vector>

namespace {

// AddressSanitizer watches heap memory only: under it every picture is an ordinary QImage,
// so that a read or write past a picture's end is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr size_t kHugePage = size_t(2) << 20;

struct Buffer {
    void* data = nullptr;
    size_t bytes = 0;  // as asked for; the mapping is this rounded up to whole huge pages
};

size_t mappedBytes(size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// A mapping aligned to a huge page, so that all of it can be backed by huge pages.
void* mapAligned(size_t bytes) {
    const size_t length = mappedBytes(bytes);
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    // The slack of one huge page is split into a lead (up to the aligned start) and a tail.
    const size_t lead = (kHugePage - reinterpret_cast<uintptr_t>(raw) % kHugePage) % kHugePage;
    if (lead > 0) munmap(raw, lead);
    char* const data = static_cast<char*>(raw) + lead;
    munmap(data + length, kHugePage - lead);
    // Only advice: without transparent huge pages the mapping works with small pages.
    madvise(data, length, MADV_HUGEPAGE);
    return data;
}

class Store {
  public:
    Buffer take(size_t bytes) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The latest released first: its pages are the likeliest to be in the caches.
            for (size_t i = kept_.size(); i-- > 0;)
                if (kept_[i].bytes == bytes) {
                    const Buffer found = kept_[i];
                    kept_.erase(kept_.begin() + ptrdiff_t(i));
                    keptBytes_ -= int64_t(bytes);
                    ++reused_;
                    return found;
                }
            ++mapped_;
        }
        return Buffer{mapAligned(bytes), bytes};
    }

    void give(const Buffer& buffer) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (int64_t(buffer.bytes) <= kKeptPictureBytes) {
                // The oldest kept buffers make room: the newest sizes are the likeliest asked.
                while (!kept_.empty() && keptBytes_ + int64_t(buffer.bytes) > kKeptPictureBytes) {
                    unmap(kept_.front());
                    keptBytes_ -= int64_t(kept_.front().bytes);
                    kept_.erase(kept_.begin());
                }
                kept_.push_back(buffer);
                keptBytes_ += int64_t(buffer.bytes);
                return;
            }
        }
        unmap(buffer);
    }

    PictureMemoryFigures figures() {
        std::lock_guard<std::mutex> lock(mutex_);
        return {keptBytes_, reused_, mapped_};
    }

  private:
    static void unmap(const Buffer& buffer) { munmap(buffer.data, mappedBytes(buffer.bytes)); }

    std::mutex mutex_;
    std::vector<Buffer> kept_;
    int64_t keptBytes_ = 0, reused_ = 0, mapped_ = 0;
};

// Never destroyed: a picture may outlive every static object of the program.
Store& store() {
    static Store* s = new Store;
    return *s;
}

struct Release {
    Buffer buffer;
};

void releasePicture(void* info) {
    auto* release = static_cast<Release*>(info);
    store().give(release->buffer);
    delete release;
}

}  // namespace

QImage newPicture(int width, int height, QImage::Format format) {
    if (width <= 0 || height <= 0) return QImage();
    const QImage probe(1, 1, format);
    if (probe.isNull()) return QImage();
    // Rows padded to 32 bits, as QImage pads its own.
    const int64_t bytesPerLine = (int64_t(width) * probe.depth() + 31) / 32 * 4;
    const int64_t bytes = bytesPerLine * height;
    if (bytes < kLargePictureBytes || kSanitized) return QImage(width, height, format);
    const Buffer buffer = store().take(size_t(bytes));
    if (!buffer.data) return QImage();
    auto* release = new Release{buffer};
    QImage image(static_cast<uchar*>(buffer.data), width, height, qsizetype(bytesPerLine), format,
                 releasePicture, release);
    if (image.isNull()) releasePicture(release);
    return image;
}

PictureMemoryFigures pictureMemoryFigures() {
    return store().figures();
}

void returnFreedMemory() {
    malloc_trim(0);
}
