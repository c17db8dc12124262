// Expands the inserts of a message template (%1 ... %99, optionally %1!d!, %2!08X!, %3!hs!) from a
// counted list of typed arguments.
//
// The arguments carry their own type, so nothing is ever read past the list and no insert can take a
// text pointer from an integer: a missing argument expands to nothing, and a conversion that does not
// fit the argument's type prints the argument in its own natural form. Escapes as message templates
// know them: %% percent, %n line break (CR LF), %r CR, %t tab, %. period, %! exclamation mark, %space
// space, %0 ends the output; any other character after % stands for itself. Line breaks written in the
// template are kept as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// One argument of a message. Built implicitly from the value it holds, so a call site can write
// InsertArgs{u"name", 42}. A text argument keeps the caller's pointer, not a copy: the text must
// outlive the formatting. A null text prints nothing.
class CInsertArg {
public:
    enum class Kind { Text16, Text8, Int32, UInt32, Int64, UInt64, Pointer, Real };

    CInsertArg(const char16_t* text) : kind_(Kind::Text16) { value_.text16 = text; }
    CInsertArg(const char* text) : kind_(Kind::Text8) { value_.text8 = text; }
    CInsertArg(int32_t v) : kind_(Kind::Int32) { value_.i = v; }
    CInsertArg(uint32_t v) : kind_(Kind::UInt32) { value_.u = v; }
    CInsertArg(long v) : kind_(sizeof(long) == 8 ? Kind::Int64 : Kind::Int32) { value_.i = v; }
    CInsertArg(unsigned long v) : kind_(sizeof(long) == 8 ? Kind::UInt64 : Kind::UInt32) { value_.u = v; }
    CInsertArg(long long v) : kind_(Kind::Int64) { value_.i = v; }
    CInsertArg(unsigned long long v) : kind_(Kind::UInt64) { value_.u = v; }
    CInsertArg(const void* p) : kind_(Kind::Pointer) { value_.p = p; }
    CInsertArg(double v) : kind_(Kind::Real) { value_.d = v; }

    Kind kind() const { return kind_; }
    const char16_t* text16() const { return value_.text16; }
    const char* text8() const { return value_.text8; }
    int64_t int64() const { return value_.i; }
    uint64_t uint64() const { return value_.u; }
    const void* pointer() const { return value_.p; }
    double real() const { return value_.d; }

private:
    Kind kind_;
    union {
        const char16_t* text16;
        const char* text8;
        int64_t i;
        uint64_t u;
        const void* p;
        double d;
    } value_;
};

// A counted list of arguments, %1 being the first. It holds copies of the arguments, so it may be
// kept in a variable and passed on; texts still point at the caller's text.
class InsertArgs {
public:
    InsertArgs() = default;
    InsertArgs(std::initializer_list<CInsertArg> list) : items_(list) {}
    InsertArgs(const CInsertArg* items, size_t count) : items_(items, items + (items ? count : 0)) {}

    size_t size() const { return items_.size(); }
    // Null when `index` is past the end.
    const CInsertArg* at(size_t index) const { return index < items_.size() ? &items_[index] : nullptr; }

private:
    std::vector<CInsertArg> items_;
};

// Replaces `out` by the expansion of `templ` (null counts as empty) and answers its length.
size_t FormatInserts(const char16_t* templ, const InsertArgs& args, std::u16string& out);
