// Run conversions between a code page and UTF-8. Only the runs of bytes of 0x80 and above go through
// the system conversions (to UTF-16 and on to the target); everything else is copied as it is.
#include "host/text_convert.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr int32_t kUtf8 = 65001;

// UTF-16 room for one run: at least as many characters as the run has bytes, plus one. Short runs use
// the stack.
class RunScratch {
public:
    explicit RunScratch(int bytes) {
        size_ = bytes + 1;
        if (size_ > kStackUnits) {
            heap_ = static_cast<char16_t*>(std::malloc(static_cast<size_t>(size_) * sizeof(char16_t)));
            units_ = heap_;
        }
    }
    ~RunScratch() { std::free(heap_); }
    RunScratch(const RunScratch&) = delete;
    RunScratch& operator=(const RunScratch&) = delete;
    char16_t* Units() const { return units_; }
    int Size() const { return size_; }

private:
    static constexpr int kStackUnits = 512;
    char16_t stack_[kStackUnits];
    char16_t* heap_ = nullptr;
    char16_t* units_ = stack_;
    int size_;
};

// Walks the source, copying bytes below 0x80 and converting each run of high bytes from one code page
// to the other through UTF-16. See the header for the answers.
int ConvertRuns(uint32_t from, uint32_t to, const unsigned char* source, int count, char* destination,
                int size) {
    int out = 0;
    int i = 0;
    while (i < count) {
        if (out >= size) return out;
        if (source[i] < 0x80) {
            destination[out++] = static_cast<char>(source[i++]);
            continue;
        }
        int end = i;
        while (end < count && source[end] >= 0x80) ++end;
        const int runLength = end - i;
        RunScratch scratch(runLength);
        if (scratch.Units() == nullptr) return 0;
        const int units = plat::MultiByteToWide(from, 0, reinterpret_cast<const char*>(source + i), runLength,
                                                scratch.Units(), scratch.Size());
        if (units <= 0) return 0;
        const int written =
            plat::WideToMultiByte(to, 0, scratch.Units(), units, destination + out, size - out, nullptr, nullptr);
        if (written <= 0) return 0;
        out += written;
        i = end;
    }
    std::memset(destination + out, 0, static_cast<size_t>(size - out));
    return out;
}

bool Usable(const char* source, int count, const char* destination, int size) {
    return source != nullptr && destination != nullptr && count > 0 && size > 0;
}

}  // namespace

int nCodePageToUtf8(int32_t codePage, const char* source, int count, char* destination, int size) {
    if (!Usable(source, count, destination, size)) return 0;
    if (codePage == kUtf8) {
        // strncpy's bounds, but never reading past the count the caller gave.
        const int limit = count < size ? count : size;
        int n = 0;
        while (n < limit && source[n] != 0) ++n;
        std::memcpy(destination, source, static_cast<size_t>(n));
        std::memset(destination + n, 0, static_cast<size_t>(size - n));
        destination[size - 1] = 0;
        return n < size ? n : size - 1;
    }
    return ConvertRuns(static_cast<uint32_t>(codePage), plat::kCodePageUtf8,
                       reinterpret_cast<const unsigned char*>(source), count, destination, size);
}

int nUtf8ToCodePage(int32_t codePage, const char* source, int count, char* destination, int size) {
    if (!Usable(source, count, destination, size)) return 0;
    if (codePage == kUtf8) {
        if (count < size) {
            std::memcpy(destination, source, static_cast<size_t>(count));
            std::memset(destination + count, 0, static_cast<size_t>(size - count));
            return count;
        }
        std::memcpy(destination, source, static_cast<size_t>(size - 1));
        destination[size - 1] = 0;
        return size - 1;
    }
    return ConvertRuns(plat::kCodePageUtf8, static_cast<uint32_t>(codePage),
                       reinterpret_cast<const unsigned char*>(source), count, destination, size);
}
