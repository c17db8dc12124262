// The module descriptor, its error definitions, the origin stamp and the one raising procedure.
#include "host/module_error.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/error_context.h"
#include "host/module_names.h"

namespace {

TEST(ModuleError, DescriptorAndDefinitionTable)
{
    EXPECT_EQ(gModuleErrorDesc.errorDefCount, 84u);
    EXPECT_EQ(gModuleErrorDesc.moduleId, 76u);
    EXPECT_EQ(std::u16string(gModuleErrorDesc.versionText), u"20.0.10.0");
    EXPECT_EQ(std::u16string(gModuleErrorDesc.moduleFileName), kDriverModuleFileName);
    std::set<uint32_t> ids;
    for (const CErrorDef& row : gstErrorDef)
        ids.insert(row.identifier);
    // The identifiers have gaps, so a row's index cannot be taken for its identifier.
    EXPECT_EQ(ids.count(3), 0u);
    EXPECT_EQ(ids.count(36), 0u);
    EXPECT_EQ(ids.size(), 83u);  // 29 appears twice
    // Index 83 is the last of the 84 rows.
    EXPECT_EQ(gstErrorDef[83].identifier, 760102u);
    EXPECT_EQ(gstErrorDef[83].messageNumber, 3355u);

    CModuleError e;
    EXPECT_EQ(e.GetModuleId(), 76);
    EXPECT_EQ(e.GetState(), 1);
}

TEST(ModuleError, StampHasTheExactThreeLines)
{
    struct Case {
        uint32_t file, site;
        const char16_t* expected;
    };
    // The expected texts pin the values of the source constants, 100 and 7 here, so renumbering
    // one changes the stamp. Site 0 is printed like any other number.
    for (const Case& c : {Case{12, 3, u"IERIRIDED=12.3\r\nModule=<RIRIDED>\r\nVersion=<20.0.10.0>"},
                          Case{SRC_MARIADB_STATEMENT, 26, u"IERIRIDED=100.26\r\nModule=<RIRIDED>\r\nVersion=<20.0.10.0>"},
                          Case{SRC_VALUE_FILE, 0, u"IERIRIDED=7.0\r\nModule=<RIRIDED>\r\nVersion=<20.0.10.0>"}}) {
        // Each case needs a new error, because a stamp is appended to the debug text already
        // there.
        CModuleError e;
        e.StampErrorOrigin(c.file, c.site);
        EXPECT_EQ(std::u16string(e.GetDebugText()), c.expected);
    }
    CModuleError e;
    // With earlier text present, a line break comes before the stamp. Without it, as in the cases
    // above, the stamp starts the text directly.
    e.AddDebugText(u"before");
    e.StampErrorOrigin(SRC_CONNECTION, 8);
    EXPECT_EQ(std::u16string(e.GetDebugText()), u"before\r\nIERIRIDED=1.8\r\nModule=<RIRIDED>\r\nVersion=<20.0.10.0>");
}

TEST(ModuleError, RaiseRecordsNativeCodeNamesAndStamp)
{
    CErrorContext* context = CErrorContext::Create();
    ASSERT_NE(context, nullptr);
    // This holder keeps the context, and the error read from it, alive until RemoveHolder answers
    // 0 at the end.
    context->AddHolder();
    RaiseModuleError(context, 0, nullptr, 26, {u"T", u"I"}, SRC_TABLE_DESCRIPTION, 2, u"T", u"I");
    CXError* e = context->GetError();
    EXPECT_EQ(context->GetErrorCode(), 26);
    CErrorInfoValue v;
    ASSERT_TRUE(e->GetInfo(EIT_NATIVECODE, &v));
    EXPECT_EQ(v.number, 26);
    EXPECT_EQ(std::u16string(context->GetFileName()), u"T");
    EXPECT_EQ(std::u16string(context->GetItemName()), u"I");
    EXPECT_NE(std::u16string(e->GetDebugText()).find(u"IERIRIDED=8.2\r\n"), std::u16string::npos);

    // A site that adds its own texts finishes through the same procedure.
    CModuleError extended;
    extended.SetError(&gModuleErrorDesc, 22, {u"db", int32_t(1045)});
    // The base code must be set before raising, as it is looked for in the error the context has
    // kept.
    extended.SetInfoNumber(EIT_BASECODE, 1045);
    RaiseModuleError(context, 0, nullptr, extended, SRC_MARIADB_CONNECTION, 4);
    // The context already carries error 26, so the second raise is filed beneath it as a sub-error
    // and does not replace it. That is why the pointer fetched earlier still serves.
    ASSERT_EQ(e->GetSubErrorCount(), 1u);
    EXPECT_TRUE(e->GetSubError(0)->GetInfo(EIT_BASECODE, &v));
    EXPECT_EQ(context->RemoveHolder(), 0);

    RaiseModuleError(nullptr, 0, nullptr, 26, {}, SRC_TABLE_DESCRIPTION, 2);  // no context: dropped
}

}  // namespace
