// CXStreamHolder: owns at most one IXStream and forwards the stream's operations to it.
//
// The holder makes its stream on the first Open (CreateStream) or is given one (Attach); either way it
// holds one reference, dropped by Detach and by the holder's destruction. With no stream held, every
// forwarded operation does nothing and answers 0 (null, or -1 for GetSize and SeekEnd, whose 0 would
// read as an empty file), so a caller
// can use a holder whose open failed without checking first. Value holders load and save their
// values through a holder.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/xstream.h"

class CXStreamHolder {
public:
    CXStreamHolder() = default;
    ~CXStreamHolder() { Detach(); }
    CXStreamHolder(const CXStreamHolder&) = delete;
    CXStreamHolder& operator=(const CXStreamHolder&) = delete;

    // Makes the stream when none is held (0 when memory is short), then opens it.
    int Open(const char16_t* fileName, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags,
             int* created);
    // Holds `stream` (one reference added) after giving up the current one; null only detaches.
    void Attach(IXStream* stream);
    void Detach();
    // A new stream held by this holder; false when memory is short.
    bool CreateStream();
    IXStream* GetStream() const { return stream_; }
    // Whether the held stream was made by this holder rather than attached.
    bool MadeHere() const { return madeHere_; }

    int Close() { return stream_ != nullptr ? stream_->Close() : 0; }
    int Reopen(uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags) {
        return stream_ != nullptr ? stream_->Reopen(access, share, disposition, flags) : 0;
    }
    int Write(const void* bytes, uint32_t n, uint32_t* written) {
        return stream_ != nullptr ? stream_->Write(bytes, n, written) : 0;
    }
    int WriteAt(int64_t position, const void* bytes, uint32_t n, uint32_t* written) {
        return stream_ != nullptr ? stream_->WriteAt(position, bytes, n, written) : 0;
    }
    int Read(void* buffer, uint32_t n, uint32_t* got) { return stream_ != nullptr ? stream_->Read(buffer, n, got) : 0; }
    int ReadAt(int64_t position, void* buffer, uint32_t n, uint32_t* got) {
        return stream_ != nullptr ? stream_->ReadAt(position, buffer, n, got) : 0;
    }
    int Seek(int64_t distance, uint32_t origin) { return stream_ != nullptr ? stream_->Seek(distance, origin) : 0; }
    int64_t GetSize() { return stream_ != nullptr ? stream_->GetSize() : -1; }
    int64_t SeekEnd() { return stream_ != nullptr ? stream_->SeekEnd() : -1; }
    int Flush() { return stream_ != nullptr ? stream_->Flush() : 0; }
    int SetEnd(int64_t position, uint32_t origin) { return stream_ != nullptr ? stream_->SetEnd(position, origin) : 0; }
    int Extend(int64_t n) { return stream_ != nullptr ? stream_->Extend(n) : 0; }
    int PrintfW(const char16_t* format, ...);
    int PrintfA(const char* format, ...);
    int VPrintfW(const char16_t* format, va_list args) {
        return stream_ != nullptr ? stream_->VPrintfW(format, args) : 0;
    }
    int VPrintfA(const char* format, va_list args) { return stream_ != nullptr ? stream_->VPrintfA(format, args) : 0; }
    int ReadLineW(char16_t* buffer, uint32_t size, int* truncated, uint32_t flags) {
        return stream_ != nullptr ? stream_->ReadLineW(buffer, size, truncated, flags) : 0;
    }
    int ReadLineA(char* buffer, uint32_t size, int* truncated, uint32_t flags) {
        return stream_ != nullptr ? stream_->ReadLineA(buffer, size, truncated, flags) : 0;
    }
    int ReadLineWDefault(char16_t* buffer, uint32_t size, int* truncated) { return ReadLineW(buffer, size, truncated, 0); }
    // Copies from this holder's stream to the target holder's stream.
    int CopyTo(CXStreamHolder* target, int64_t n) {
        return stream_ != nullptr && target != nullptr && target->stream_ != nullptr ? stream_->CopyTo(target->stream_, n)
                                                                                    : 0;
    }
    int Lock(uint64_t offset, uint64_t length) { return stream_ != nullptr ? stream_->Lock(offset, length) : 0; }
    int Unlock(uint64_t offset, uint64_t length) { return stream_ != nullptr ? stream_->Unlock(offset, length) : 0; }
    int LockNoError(uint64_t offset, uint64_t length) {
        return stream_ != nullptr ? stream_->LockNoError(offset, length) : 0;
    }
    int UnlockNoError(uint64_t offset, uint64_t length) {
        return stream_ != nullptr ? stream_->UnlockNoError(offset, length) : 0;
    }
    const char16_t* GetPath() const { return stream_ != nullptr ? stream_->GetPath() : nullptr; }
    int64_t GetPosition() const { return stream_ != nullptr ? stream_->GetPosition() : 0; }
    bool IsOpen() const { return stream_ != nullptr && stream_->IsOpen(); }
    CXError* GetError() const { return stream_ != nullptr ? stream_->GetError() : nullptr; }
    uint32_t GetAccess() const { return stream_ != nullptr ? stream_->GetAccess() : 0; }

private:
    IXStream* stream_ = nullptr;
    bool madeHere_ = false;
};
