// The error object: messages, items, copies and the composed text the host reads.
#include "host/xerror.h"

#include <gtest/gtest.h>

#include <string>

#include "base/refcount.h"
#include "host/messages.h"
#include "host/module_error.h"
#include "host/module_names.h"

namespace {

// Builds the expected text from the same message table the error object uses, so the tests check
// which messages are chosen and how they are joined, not their wording. The result of the load is
// ignored.
std::u16string Msg(uint32_t number, const InsertArgs& args = {})
{
    std::u16string text;
    bLoadModuleMessageFormatted(&gModuleErrorDesc, number, text, args);
    return text;
}


TEST(XError, SetErrorTakesTheDefinitionRow)
{
    struct Case {
        uint32_t identifier;
        int32_t state, helpId;
    };
    // The state and the help id come from the definition: 21 gets state 2 where the others get 3,
    // and 18 has the separate help id 28563 where the others repeat their identifier.
    for (const Case& c : {Case{21, 2, 21}, Case{18, 3, 28563}, Case{8, 3, 8}, Case{760101, 3, 760101}}) {
        CModuleError e;
        e.SetError(&gModuleErrorDesc, c.identifier, {u"x"});
        EXPECT_EQ(e.GetIdentifier(), static_cast<int32_t>(c.identifier));
        EXPECT_EQ(e.GetState(), c.state) << c.identifier;
        EXPECT_EQ(e.GetHelpId(), c.helpId) << c.identifier;
        EXPECT_FALSE(std::u16string(e.GetMessage()).empty());
    }
}

TEST(XError, UnknownIdentifierIsStillAnError)
{
    CModuleError e;
    e.SetError(&gModuleErrorDesc, 36);
    // The error state is set although no definition was found, so a caller that tests the state
    // still sees a failure. The identifier stays 0, and the number asked for survives only in the
    // debug text.
    EXPECT_EQ(e.GetState(), 3);
    EXPECT_EQ(e.GetIdentifier(), 0);
    EXPECT_EQ(std::u16string(e.GetMessage()), u"");
    EXPECT_EQ(std::u16string(e.GetDebugText()),
              u"##(CXError)-Pas de definition d'erreur dans gstErrorDef pour l'identifiant <36>##");
}

TEST(XError, MessagesPrependAndAppendInOrder)
{
    CModuleError e;
    e.PrependMessage(&gModuleErrorDesc, 28543, {u"a", u"b"});
    // A prepended message goes before the ones already there, so 28542 ends up ahead of 28543, and
    // the added 28536 comes last. The texts are joined by line breaks, with none after the last.
    e.PrependMessage(&gModuleErrorDesc, 28542, {u"c"});
    e.AddMessage(&gModuleErrorDesc, 28536, {u"d"});
    EXPECT_EQ(e.GetMessageNumbers(), (std::vector<int32_t>{28542, 28543, 28536}));
    EXPECT_EQ(std::u16string(e.GetMessage()),
              Msg(28542, {u"c"}) + u"\r\n" + Msg(28543, {u"a", u"b"}) + u"\r\n" + Msg(28536, {u"d"}));
    // The module is taken on the first message.
    std::u16string full;
    e.GetFullText(kFullTextModule, full);
    EXPECT_EQ(full, Msg(28842, {kDriverModuleFileName, kModuleVersion}) + u"\r\n");

    CModuleError missing;
    // Number 4 has no text to load. The number is recorded all the same, and a debug line tells
    // that the resource was missing.
    missing.AddMessage(&gModuleErrorDesc, 4);
    EXPECT_EQ(missing.GetMessageNumbers(), (std::vector<int32_t>{4}));
    EXPECT_EQ(std::u16string(missing.GetDebugText()), u"##(CXError)-Ressource <4> non charg\u00e9e##");
    // This number and the empty user text below both add nothing, not even a line break, so the
    // message later reads just user.
    missing.AddDebugResource(&gModuleErrorDesc, 0xFFFFFFFFu);
    missing.AddUserText(u"");
    missing.AddUserText(u"user");
    missing.PrependDebugText(u"first");
    EXPECT_EQ(std::u16string(missing.GetMessage()), u"user");
    EXPECT_EQ(std::u16string(missing.GetDebugText()), u"first\r\n##(CXError)-Ressource <4> non charg\u00e9e##");
}

TEST(XError, InformationItems)
{
    CModuleError e;
    e.SetInfoNumber(EIT_NATIVECODE, 5);
    // Setting a kind again replaces its value, and kind 34 is not accepted. That leaves two items:
    // the native code 19 and the client text.
    e.SetInfoNumber(EIT_NATIVECODE, 19);
    e.SetInfoNumber(34, 1);
    e.SetInfoText(EIT_INFOCLIENT, u"client");
    EXPECT_EQ(e.GetInfoCount(), 2u);
    CErrorInfoValue v;
    ASSERT_TRUE(e.GetInfo(EIT_NATIVECODE, &v));
    EXPECT_EQ(v.number, 19);
    EXPECT_FALSE(e.GetInfo(34, &v));
    // A null value changes nothing; it does not remove the item.
    e.SetInfo(EIT_INFOCLIENT, nullptr);
    EXPECT_EQ(std::u16string(e.GetInfoText(EIT_INFOCLIENT)), u"client");
    // An item may be given its own current text.
    e.SetInfoText(EIT_INFOCLIENT, e.GetInfoText(EIT_INFOCLIENT));
    // The source here is the stored string itself, so freeing the old text before copying the new
    // one would read released memory.
    EXPECT_EQ(std::u16string(e.GetInfoText(EIT_INFOCLIENT)), u"client");

    struct Case {
        const char16_t* file;
        const char16_t* item;
        bool hasFile, hasItem;
    };
    // The item name is stored only together with a file name: an empty or null file drops both,
    // while an empty item drops only itself.
    for (const Case& c : {Case{u"", u"item", false, false}, Case{nullptr, u"item", false, false},
                          Case{u"file", u"", true, false}, Case{u"file", u"item", true, true}}) {
        CModuleError f;
        f.SetFileItem(c.file, c.item);
        EXPECT_EQ(f.GetInfoText(EIT_LOGICALTABLENAME) != nullptr, c.hasFile);
        EXPECT_EQ(f.GetInfoText(EIT_ITEMNAME) != nullptr, c.hasItem);
    }

    struct TextCase {
        int32_t kind;
        CErrorInfoValue value;
        const char16_t* expected;
    };
    // An empty item name gives no line at all, whereas an empty error position still prints its
    // brackets. 5000000000 does not fit in 32 bits, so it shows that the whole number is printed.
    const TextCase texts[] = {
        {EIT_LOGICALTABLENAME, {u"T", 0, nullptr}, u"EIT_LOGICALTABLENAME : <T>"},
        {EIT_ITEMNAME, {u"", 0, nullptr}, u""},
        {EIT_RECNUM, {nullptr, 5000000000ll, nullptr}, u"EIT_RECNUM : <5000000000>"},
        {EIT_BASECODE, {nullptr, 1049, nullptr}, u"EIT_BASECODE : <1049>"},
        {EIT_PILEQS, {u"stack", 0, nullptr}, u"EIT_PILEQS :\r\nstack"},
        {EIT_DATEHEURE, {u"now", 0, nullptr}, u"EIT_DATEHEURE : now"},
        {EIT_POSITION_ERREUR, {u"", 0, nullptr}, u"EIT_POSITION_ERREUR : <>"},
        {EIT_POINTER, {nullptr, 0, &e}, u""},
    };
    for (const TextCase& t : texts)
        EXPECT_EQ(CXError::InfoToText(t.kind, t.value), t.expected) << t.kind;
}

TEST(XError, FreshErrorFullTextHoldsIdentifierAndState)
{
    CModuleError e;
    std::u16string full;
    e.GetFullText(kFullTextHost, full);
    // Even an error that was never set yields the identifier line, with 0, and the state line.
    EXPECT_EQ(full, Msg(28851, {int32_t(0)}) + u"\r\n" + Msg(28847) + u"\r\n");
}

TEST(XError, FullTextSectionsAndSubErrors)
{
    CModuleError inner;
    inner.SetError(&gModuleErrorDesc, 8, {u"op"});
    CModuleError e;
    e.SetError(&gModuleErrorDesc, 19, {u"file"});
    e.SetSystemErrorText(5, u"denied");
    e.AddDebugText(u"dbg");
    e.SetInfoNumber(EIT_NATIVECODE, 19);
    // The sub-error's user message is joined to the outer one, so GetMessage gives both texts. The
    // list of message numbers in the full text still names only 28417, the outer one.
    e.AddSubError(inner, false, false);

    const std::u16string crlf = u"\r\n";
    std::u16string user = Msg(28417, {u"file"}) + crlf + Msg(28437, {u"op"});
    EXPECT_EQ(std::u16string(e.GetMessage()), user);
    std::u16string innerText;
    inner.GetFullText(kFullTextHost, innerText);
    // Sections follow a fixed order: user message, identifier and state, system error, module,
    // message numbers, debug text, items, then the sub-errors. Each sub-error has a numbered
    // heading and its own full text, composed with the same flags.
    std::u16string expected = Msg(28857) + crlf + user + crlf +                                   //
                              crlf + Msg(28851, {int32_t(19)}) + crlf + Msg(28849) + crlf +       //
                              crlf + Msg(28853, {int32_t(5)}) + crlf + Msg(28855) + crlf + u"denied" +  //
                              crlf + Msg(28842, {kDriverModuleFileName, kModuleVersion}) + crlf +  //
                              Msg(28863, {int32_t(28417)}) + crlf + Msg(28859) + crlf + u"dbg" + crlf +
                              Msg(28861) + crlf + u"EIT_NATIVECODE : <19>" +                       //
                              crlf + u"\r\n----- " + Msg(28865, {uint32_t(1)}) + u" -----\r\n\r\n" + innerText + crlf;
    std::u16string full;
    e.GetFullText(kFullTextHost, full);
    EXPECT_EQ(full, expected);

    e.GetFullText(kFullTextHost | kFullTextNoUserHeader, full);
    EXPECT_EQ(full.find(Msg(28857)), std::u16string::npos);
    // A search from the end that is limited to position 0 answers 0 only when the text starts with
    // the user message.
    EXPECT_EQ(full.rfind(user, 0), 0u);
}

TEST(XError, CopyKeepsNoStaleSubErrors)
{
    CModuleError source;
    source.SetError(&gModuleErrorDesc, 22, {u"db", int32_t(1049)});
    source.SetInfoText(EIT_INFOSERVEUR, u"server");
    CModuleError sub;
    sub.SetError(&gModuleErrorDesc, 23, {u"MariaDB"});
    source.AddSubError(sub, false, true);

    CModuleError target;
    CModuleError stale;
    stale.SetError(&gModuleErrorDesc, 8);
    // The target is given a sub-error and an item of its own first, so a copy that merged instead
    // of replacing would show two sub-errors or the old item name.
    target.AddSubError(stale, false, false);
    target.SetInfoText(EIT_ITEMNAME, u"old");
    target.CopyFrom(source);
    EXPECT_EQ(target.GetIdentifier(), 22);
    EXPECT_EQ(std::u16string(target.GetMessage()), std::u16string(source.GetMessage()));
    ASSERT_EQ(target.GetSubErrorCount(), 1u);
    EXPECT_EQ(target.GetSubError(0)->GetIdentifier(), 23);
    EXPECT_EQ(target.GetInfoText(EIT_ITEMNAME), nullptr);
    EXPECT_EQ(std::u16string(target.GetInfoText(EIT_INFOSERVEUR)), u"server");
    // Copying an error onto itself must not clear it first, since source and target are the same
    // object.
    target.CopyFrom(target);
    EXPECT_EQ(target.GetSubErrorCount(), 1u);

    CModuleError moved;
    moved.MoveFrom(source);
    EXPECT_EQ(moved.GetIdentifier(), 22);
    EXPECT_EQ(moved.GetSubErrorCount(), 1u);
    // After a move the source is back in the state of an error that was never set, with no
    // sub-errors and no items.
    EXPECT_EQ(source.GetState(), 1);
    EXPECT_EQ(source.GetSubErrorCount(), 0u);
    EXPECT_EQ(source.GetInfoCount(), 0u);
}

TEST(XError, HostCodesAlwaysGiveARealError)
{
    struct Case {
        int32_t code;
        int32_t identifier;
        int32_t state;
    };
    // Codes 102 and 150 share identifier 62, and 100 gives 1. Code 0 leaves the error unset, with
    // state 1.
    const Case cases[] = {{1, 65, 3}, {101, 61, 3}, {104, 66, 3}, {105, 60, 3}, {106, 64, 3},
                          {107, 63, 3}, {102, 62, 3}, {150, 62, 3}, {100, 1, 3}, {0, 0, 1}};
    for (const Case& c : cases) {
        CModuleError e;
        e.SetFromHostCode(c.code, int32_t(4), int32_t(7));
        EXPECT_EQ(e.GetIdentifier(), c.identifier) << c.code;
        EXPECT_EQ(e.GetState(), c.state) << c.code;
    }
    CModuleError oom;
    oom.SetOutOfMemory();
    EXPECT_EQ(oom.GetMessageNumbers(), (std::vector<int32_t>{25193}));
    EXPECT_EQ(oom.GetSystemErrorCode(), 14);
    EXPECT_EQ(std::u16string(oom.GetMessage()), Msg(25193));

    CModuleError unchanged;
    unchanged.SetError(&gModuleErrorDesc, 8);
    // A success code does not clear an error recorded earlier, so identifier 8 remains.
    unchanged.SetFromHostCode(50, int32_t(1), int32_t(2));  // a success code
    EXPECT_EQ(unchanged.GetIdentifier(), 8);
}

TEST(XError, HeapErrorIsReleasedAtZero)
{
    CXError* e = new CModuleError();
    // A new error starts with a count of zero, so its creator must take the first reference.
    EXPECT_EQ(e->AddRef(), 1);
    EXPECT_EQ(e->AddRef(), 2);
    EXPECT_EQ(e->Release(), 1);
    EXPECT_EQ(e->Release(), 0);  // deleted; the sanitizer build catches a leak or double free
}

}  // namespace

namespace {

// Counts what the error does with the reference it holds; tells the test when it is destroyed.
class CountedObject : public IXRefCounted {
public:
    // Reports its destruction through a flag owned by the test, which therefore has to outlive the
    // object.
    explicit CountedObject(bool* destroyed) : destroyed_(destroyed) {}
    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }

private:
    // The destructor is private, which rules out a local instance or a plain delete. The friend
    // declaration lets the shared helper destroy the object.
    friend void* DestroySelfAs<CountedObject>(CountedObject*, uint32_t);
    ~CountedObject() { *destroyed_ = true; }
    bool* destroyed_;
};

// Starts with one reference, the test's own. Release only counts and destroys nothing, so the
// object can live on the stack and its count stays readable afterwards.
class ForeignObject : public IXForeignObject {
public:
    void* QueryInterface(const void*) override { return nullptr; }
    uint32_t AddRef() override { return static_cast<uint32_t>(++count); }
    uint32_t Release() override { return static_cast<uint32_t>(--count); }
    int count = 1;
};

}  // namespace

TEST(XError, ObjectItemsHoldTheirReference)
{
    bool destroyed = false;
    auto* counted = new CountedObject(&destroyed);
    // The object begins at zero, so this is the test's own reference. It keeps the object alive
    // until the checks after the block.
    counted->AddRef();
    ForeignObject foreign;
    {
        CXError error(&gModuleErrorDesc);
        CErrorInfoValue access;
        access.pointer = counted;
        CErrorInfoValue exception;
        exception.pointer = &foreign;
        // Storing an object takes one more reference, which moves both counts from 1 to 2.
        error.SetInfo(EIT_DATAACCESS, &access);
        error.SetInfo(EIT_EXCEPTIONDOTNET, &exception);
        EXPECT_EQ(counted->refCount.load(), 2);
        EXPECT_EQ(foreign.count, 2);
        // The same object again keeps the single reference already held.
        error.SetInfo(EIT_DATAACCESS, &access);
        error.SetInfo(EIT_EXCEPTIONDOTNET, &exception);
        EXPECT_EQ(counted->refCount.load(), 2);
        EXPECT_EQ(foreign.count, 2);

        CErrorInfoValue read;
        ASSERT_TRUE(error.GetInfo(EIT_DATAACCESS, &read));
        // Reading hands out the plain pointer without a new reference: the copy made below starts
        // from a count of 2.
        EXPECT_EQ(read.pointer, counted);
        EXPECT_NE(CXError::InfoToText(EIT_DATAACCESS, read).find(u"EIT_DATAACCESS : <"), std::u16string::npos);

        // A copy under the same module takes its own references; another module gets no kind 21.
        CXError sameModule(error.GetModuleId(), error, false);
        EXPECT_EQ(counted->refCount.load(), 3);
        EXPECT_EQ(foreign.count, 3);
        // The kind-21 item is left out here, so that count stays at 3. The foreign one reaches 4:
        // the test, the first error and the two copies.
        CXError otherModule(error.GetModuleId() + 1, error, false);
        EXPECT_FALSE(otherModule.GetInfo(EIT_DATAACCESS, nullptr));
        ASSERT_TRUE(otherModule.GetInfo(EIT_EXCEPTIONDOTNET, &read));
        EXPECT_EQ(read.pointer, &foreign);
        EXPECT_EQ(counted->refCount.load(), 3);
        EXPECT_EQ(foreign.count, 4);

        // A move hands the references over; into another module the kind-21 one is given back.
        CXError moved(sameModule.GetModuleId() + 1, sameModule, true);
        EXPECT_FALSE(moved.GetInfo(EIT_DATAACCESS, nullptr));
        // The count falls from 3 to 2 because the moved error drops the item and the source no
        // longer holds it. The foreign reference only changes owner and stays at 4.
        EXPECT_EQ(counted->refCount.load(), 2);
        EXPECT_EQ(foreign.count, 4);

        otherModule.Clear();
        EXPECT_EQ(foreign.count, 3);
    }
    // The errors made in the block have given their references back by now, which leaves the
    // test's own reference on each object.
    EXPECT_EQ(counted->refCount.load(), 1);
    EXPECT_EQ(foreign.count, 1);
    EXPECT_FALSE(destroyed);
    counted->Release();
    EXPECT_TRUE(destroyed);
}
