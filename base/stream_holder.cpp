/*
 * Manages the one reference a stream holder keeps: a stream arrives through Attach, directly or by
 * way of CreateStream on a first Open, and leaves through Detach. The variadic printers only
 * unpack their arguments for the va_list forms.
 */
#include "base/stream_holder.h"

int CXStreamHolder::Open(const char16_t* fileName, uint32_t access, uint32_t share, uint32_t disposition,
                         uint32_t flags, int* created) {
    // Cleared first, so a failed stream creation still leaves a defined answer.
    if (created != nullptr) *created = 0;
    if (stream_ == nullptr && !CreateStream()) return 0;
    return stream_->Open(fileName, access, share, disposition, flags, created);
}

void CXStreamHolder::Attach(IXStream* stream) {
    // The new reference comes first, so attaching the stream already held keeps it alive.
    if (stream != nullptr) stream->AddRef();
    Detach();
    stream_ = stream;
}

void CXStreamHolder::Detach() {
    IXStream* held = stream_;
    // Emptied before Release, so the holder never points at a stream already given up.
    stream_ = nullptr;
    madeHere_ = false;
    if (held != nullptr) held->Release();
}

bool CXStreamHolder::CreateStream() {
    IXStream* stream = IXStream::Create();
    if (stream == nullptr) return false;
    Attach(stream);
    // Set after Attach, whose Detach clears the flag.
    madeHere_ = true;
    return true;
}

int CXStreamHolder::PrintfW(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = VPrintfW(format, args);
    va_end(args);
    return result;
}

int CXStreamHolder::PrintfA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = VPrintfA(format, args);
    va_end(args);
    return result;
}
