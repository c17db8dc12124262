/*
 * Exercises the driver's root object and its registries against fake host objects, checking what
 * is made, shared, found and destroyed. Most tests build a root with MakeTestRoot, call it
 * directly or through raw table slots, and then read the RootLogs counters. The logs are read
 * after the root has gone, so they must outlive it, and the root itself must not be touched after
 * its last Release. Tests that set the process-wide gpNativeDriver save it first and put it back
 * at the end.
 */
#include "driver/native_driver.h"
#include "driver/parameter.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "driver/exports/driver_state.h"
#include "tests/fakehost/raw_slot.h"
#include "tests/fakehost/sql_layer.h"
#include "tests/unit/root_test_support.h"

namespace {

using fakehost::FakeConnectionDesc;
using fakehost::FakeFileHandle;
using fakehost::FakeHostContext;
using testing_support::FakeFileDesc;
using testing_support::FakeSQLFamily;
using testing_support::FakeTableContext;
using testing_support::MakeTestRoot;
using testing_support::RootLogs;
using testing_support::TestRoot;

// Turns null into an empty text so that both can be compared as strings. A test using it therefore
// cannot tell null from empty.
std::u16string Str(const char16_t* text) { return text != nullptr ? text : u""; }

// Only the password varies, so two descriptions made here differ in that field or not at all.
// Connections keep references to a description, so the caller's object must outlive the root that
// uses it.
FakeConnectionDesc Description(const char16_t* password) {
    FakeConnectionDesc d;
    d.connectionName = u"main";
    d.dataSource = u"srv";
    d.user = u"ann";
    d.password = password;
    return d;
}

TEST(NativeDriverTest, RegistryRemovesOnlyItsOwnEntryAndNeverAnswersAStaleOne) {
    CKeyedRegistry<std::u16string, int> registry;
    // The registry stores plain pointers and does not own what they point to, so locals will do
    // here.
    int first = 1;
    int other = 2;
    ASSERT_TRUE(registry.Insert(u"Key", &first));
    // A key already present is refused and the first entry stays, as the next lookup shows.
    EXPECT_FALSE(registry.Insert(u"Key", &other));
    EXPECT_EQ(registry.Lookup(u"Key"), &first);  // now the cached entry
    EXPECT_EQ(registry.Lookup(u"key"), nullptr);  // exact letter case
    // Removal needs both the key and the pointer to match, so an object that goes late cannot drop
    // another one registered under its key.
    EXPECT_FALSE(registry.RemoveEntry(u"Key", &other));
    EXPECT_EQ(registry.GetCount(), 1u);
    EXPECT_TRUE(registry.RemoveEntry(u"Key", &first));
    // The lookup above left this entry cached. Removal must clear the cache as well, or the old
    // pointer would be answered here.
    EXPECT_EQ(registry.Lookup(u"Key"), nullptr);
    ASSERT_TRUE(registry.Insert(u"Key", &other));
    EXPECT_EQ(registry.Lookup(u"Key"), &other);
    // TakeAll hands over the pointers and leaves the registry empty. The cached entry must go too,
    // which the final lookup checks.
    EXPECT_EQ(registry.TakeAll(), std::vector<int*>{&other});
    EXPECT_EQ(registry.Lookup(u"Key"), nullptr);
}

TEST(NativeDriverTest, RootAndErrorContextSlotsThroughTheRawTable) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    // CallSlot picks a method by its position in the table, so adding or reordering virtual
    // methods breaks these checks even when everything still compiles.
    EXPECT_EQ((CallSlot<int32_t>(root, 0)), 18);
    EXPECT_EQ((CallSlot<int32_t>(root, 1)), 17);
    EXPECT_EQ((CallSlot<int32_t>(root, 2)), -1);
    EXPECT_EQ((CallSlot<int32_t>(root, 3)), -1);
    CallSlot<void>(root, 4);
    CallSlot<void>(root, 5);
    // A new root counts 1, since a single Release ends it in the other tests. Slots 4 and 5
    // together raise that by one, and the two slot 6 calls below bring it to 1 and then 0.
    EXPECT_EQ(root->GetHostCount(), 2);
    EXPECT_EQ((CallSlot<int32_t>(root, 6)), 1);
    EXPECT_EQ((CallSlot<int32_t>(root, 10)), 0);
    EXPECT_EQ((CallSlot<int32_t>(root, 29)), 1);
    EXPECT_EQ((CallSlot<int32_t>(root, 35)), 1);
    EXPECT_EQ((CallSlot<int32_t>(root, 40)), 1);
    EXPECT_EQ((CallSlot<int32_t>(root, 44)), 0);

    auto* context = CallSlot<CErrorContext*>(root, 11);
    ASSERT_EQ(context, root->GetErrorContext());
    EXPECT_EQ((CallSlot<int32_t>(context, 0)), 1);
    EXPECT_EQ((CallSlot<int32_t>(context, 1)), 1);

    // Slot 7 with an unknown id answers null and still clears the root's error.
    EXPECT_EQ(root->Unsupported25(), nullptr);
    // The error must be present first, otherwise the 0 read after slot 7 would prove nothing.
    ASSERT_EQ((CallSlot<int32_t>(context, 6)), 8);
    EXPECT_EQ((CallSlot<void*, TestRoot, int32_t>(root, 7, 2)), nullptr);
    EXPECT_EQ((CallSlot<int32_t>(context, 6)), 0);

    // Slot 6 down to 0 destroys the root (slot 39).
    EXPECT_EQ((CallSlot<int32_t>(root, 6)), 0);
    EXPECT_EQ(logs.connections.made, 0);
}

TEST(NativeDriverTest, ProcessWideRootFollowsTheLatestOne) {
    CNativeDriver* saved = gpNativeDriver;
    RootLogs logs;
    TestRoot* first = MakeTestRoot(logs);
    TestRoot* second = MakeTestRoot(logs);
    // The pointer is set by hand to the second root, so the end of the first must leave it alone.
    // Only the root it points to may clear it.
    gpNativeDriver = second;
    first->Release();
    EXPECT_EQ(gpNativeDriver, second);
    second->Release();
    EXPECT_EQ(gpNativeDriver, nullptr);
    gpNativeDriver = saved;
}

TEST(NativeDriverTest, EqualDescriptionsShareOneConnectionAndPasswordCaseDoesNot) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc a = Description(u"Secret");
    FakeConnectionDesc b = Description(u"Secret");
    FakeConnectionDesc c = Description(u"secret");
    ASSERT_EQ(root->Connect(&a), 1);
    // The second description is a different object with equal contents, so the match is made on
    // the contents and not on the address.
    ASSERT_EQ(root->Connect(&b), 1);
    EXPECT_EQ(logs.connections.made, 1);
    EXPECT_EQ(root->GetConnectionCount(), 1u);
    ASSERT_EQ(root->Connect(&c), 1);
    EXPECT_EQ(logs.connections.made, 2);
    EXPECT_EQ(root->GetConnectionCount(), 2u);

    CSQLConnection* found = root->FindConnection(&c);
    ASSERT_NE(found, nullptr);
    CSQLConnection* byNumber = root->FindConnectionByNumber(found->SerialNumber());
    // Each of the two lookups took its own reference on the same connection, hence the two
    // ReleaseConnectionRef calls that follow.
    EXPECT_EQ(byNumber, found);
    root->ReleaseConnectionRef(byNumber);
    root->ReleaseConnectionRef(found);
    EXPECT_EQ(root->FindConnectionByNumber(-5), nullptr);

    // The root's end releases every connection it holds, and they let go of their descriptions.
    EXPECT_EQ(a.Held() + c.Held(), 2);
    root->Release();
    EXPECT_EQ(logs.connections.destroyed, 2);
    EXPECT_EQ(a.Held() + b.Held() + c.Held(), 0);
    // Checked apart from the held counts, so that one release too many is reported in its own
    // right.
    EXPECT_EQ(a.overReleases + b.overReleases + c.overReleases, 0);
}

TEST(NativeDriverTest, DescriptionLabels) {
    CNativeDriver* saved = gpNativeDriver;
    gpNativeDriver = nullptr;
    // Labels are reached through the process-wide root, so without one there is no text.
    EXPECT_EQ(Str(CNativeDriver::GetLabel(1)), u"");

    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    gpNativeDriver = root;
    struct Case {
        int label;
        std::u16string text;
    };
    // Every label ends with exactly one blank, also those whose text already ended with one.
    const Case cases[] = {
        {1, u"Texte de la requ\u00EAte : "},
        {7, u"Echec de la conversion de la valeur en texte. "},
        {8, u""},
        {10, u""},
        {12, u"Connexion parameters : "},
        {27, u"Connexion Page Code: "},
        {28, u"Native Library : "},
        {0, u""},
        {29, u""},
    };
    // Labels without a text, such as 8 or 0, come back empty with no blank added. Null would pass
    // here as well, because Str folds it into empty.
    for (const Case& c : cases) {
        EXPECT_EQ(Str(CNativeDriver::GetLabel(c.label)), c.text) << c.label;
    }
    root->Release();
    // The root has cleared the pointer itself, so the saved value can only be put back after the
    // release.
    EXPECT_EQ(gpNativeDriver, nullptr);
    gpNativeDriver = saved;
}

TEST(NativeDriverTest, UnnamedColumnNames) {
    // The name is Expr followed by 1000 plus the column index.
    EXPECT_EQ(Str(UnnamedColumnName(0).GetString()), u"Expr1000");
    EXPECT_EQ(Str(UnnamedColumnName(5).GetString()), u"Expr1005");
    // 2147483647 + 1000 does not fit a signed 32-bit integer, so the sum must be formed in a wider
    // or unsigned type.
    EXPECT_EQ(Str(UnnamedColumnName(INT_MAX).GetString()), u"Expr2147484647");
}

TEST(NativeDriverTest, SQLFamilyIsMadeOnceAndDetachedWhenTheRootGoes) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    auto* first = reinterpret_cast<FakeSQLFamily*>(root->QuerySubInterface(1));
    // The same object is answered again, but with a further host reference, so two HostRelease
    // calls are needed in all.
    auto* second = reinterpret_cast<FakeSQLFamily*>(root->QuerySubInterface(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(logs.family.made, 1);
    EXPECT_EQ(reinterpret_cast<FakeSQLFamily*>(root->GetSQLInterface()), first);
    // Answers 1 while the root is there. The same call after the root's end must answer 0.
    EXPECT_EQ(first->GetTypeList(nullptr), 1);
    first->HostRelease();
    root->Release();
    // The host still holds its second reference: the family was detached, not freed, and now fails.
    EXPECT_TRUE(logs.family.detached);
    EXPECT_EQ(logs.family.destroyed, 0);
    EXPECT_EQ(second->GetTypeList(nullptr), 0);
    second->HostRelease();
    EXPECT_EQ(logs.family.destroyed, 1);
}

TEST(NativeDriverTest, WithoutFamilyTheSubInterfaceFailsWithAnError) {
    RootLogs logs;
    logs.withFamily = false;
    TestRoot* root = MakeTestRoot(logs);
    // With no family to be had, the caller gets null and finds the reason, error 8, in the root's
    // context.
    EXPECT_EQ(root->QuerySubInterface(1), nullptr);
    EXPECT_EQ(root->GetErrorContext()->GetErrorCode(), 8);
    root->Release();
}

TEST(NativeDriverTest, TableContextRegistryDropsOnlyItsOwnEntry) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeConnectionDesc d = Description(u"pw");
    FakeFileDesc file;
    CSQLConnection* connection = root->FindOrCreateConnection(&d);
    ASSERT_NE(connection, nullptr);

    // The first call makes and registers the interface, the second finds it. Each adds an internal
    // reference for its caller.
    ITableContext* a = root->FindOrCreateTableInterface(&file, connection);
    ITableContext* b = root->FindOrCreateTableInterface(&file, connection);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(logs.tables.made, 1);
    EXPECT_EQ(root->GetTableInterfaceCount(), 1u);
    auto* fake = static_cast<FakeTableContext*>(a);
    EXPECT_EQ(fake->InternalCount(), 3);  // the registry's and the two lookups'
    root->ReleaseTableContext(b);
    // Dropping one use leaves two references, the registry's and that of the first lookup, so the
    // entry stays.
    EXPECT_EQ(root->GetTableInterfaceCount(), 1u);

    // An unregistered interface under the same key: forgetting it must leave the registered one alone.
    FakeFileHandle handle;
    ITableContext* loose = root->FindOrCreateContextTableInterface(&handle, u"orders", connection, true);
    ASSERT_NE(loose, nullptr);
    // Built with the registered interface's own key but never registered, so a removal that went
    // by key alone would drop the wrong one.
    ITableContext* twin = root->NewTableInterface(a->GetContextKey(), nullptr, connection, nullptr);
    // The interface made here is not yet counted. This reference gives the later
    // ReleaseInternalRef something to bring to zero.
    twin->AddInternalRef();
    root->ForgetTableInterface(twin);
    EXPECT_EQ(root->GetTableInterfaceCount(), 1u);
    // Still the registry's reference and the first lookup's: forgetting the twin took nothing from
    // the registered interface.
    EXPECT_EQ(fake->InternalCount(), 2);
    twin->ReleaseInternalRef();
    loose->ReleaseInternalRef();

    // The last use goes: only the registry's reference is left, so the interface is forgotten.
    root->ReleaseTableContext(a);
    EXPECT_EQ(root->GetTableInterfaceCount(), 0u);
    // The three are the registered interface, the twin and the loose one.
    EXPECT_EQ(logs.tables.destroyed, 3);
    // The use taken by FindOrCreateConnection is given back last, once the table interfaces made
    // with that connection are gone.
    root->ReleaseConnectionUse(connection);
    root->Release();
}

TEST(NativeDriverTest, DataSourceRegistriesPerHostContext) {
    RootLogs logs;
    TestRoot* root = MakeTestRoot(logs);
    FakeHostContext context;
    context.number = 42;
    int32_t made = -1;
    IDataSourceRegistry* registry = root->GetDataSourceRegistry(42, &made);
    ASSERT_NE(registry, nullptr);
    // The flag tells a new registry, 1, from one that was found, 0.
    EXPECT_EQ(made, 1);
    EXPECT_EQ(logs.registries.number, 42);
    EXPECT_EQ(root->GetDataSourceRegistry(42, &made), registry);
    EXPECT_EQ(made, 0);
    logs.registries.dataSources = 1;
    // An open data source keeps the registry alive, reported as 2. Once the count is 0, the same
    // call answers 0 and destroys it.
    EXPECT_EQ(root->ReleaseDataSourceRegistry(42, registry), 2);
    logs.registries.dataSources = 0;
    EXPECT_EQ(root->ReleaseDataSourceRegistry(42, registry), 0);
    EXPECT_EQ(logs.registries.destroyed, 1);
    EXPECT_EQ(root->FindDataSourceRegistry(42), nullptr);

    // A name keeps the registry; closing the context closes its data sources and removes it.
    EXPECT_EQ(root->SetHostContextName(&context, u"task"), 1);
    EXPECT_EQ(logs.registries.name, u"task");
    EXPECT_EQ(root->CloseHostContext(&context), 1);
    EXPECT_EQ(logs.registries.closeAll, 1);
    // The first registry went with the release above. Naming the context had made a second one,
    // and closing destroys that.
    EXPECT_EQ(logs.registries.destroyed, 2);
    // Closing again finds no registry and answers 0.
    EXPECT_EQ(root->CloseHostContext(&context), 0);
    root->Release();
}

TEST(NativeDriverTest, GenericFactoriesAnswerNullWithAReason) {
    // The plain class is used here, not the test root, so its own factories answer. The reference
    // and the error context must then be set up by hand.
    CNativeDriver* root = new CNativeDriver;
    root->AddRef();
    ASSERT_TRUE(root->CreateDriverErrorContext());
    FakeConnectionDesc d = Description(u"pw");
    EXPECT_EQ(root->Connect(&d), 0);
    EXPECT_EQ(root->GetErrorContext()->GetErrorCode(), 8);
    // A connect that fails must leave no entry behind in the registry.
    EXPECT_EQ(root->GetConnectionCount(), 0u);
    EXPECT_EQ(root->NewDataSourceRegistry(), nullptr);
    EXPECT_EQ(root->NewSQLInterface(nullptr), nullptr);
    CErrorContext* made = root->NewErrorContext();
    ASSERT_NE(made, nullptr);
    // Taking and dropping a holder is the way to let go of a context nobody holds yet.
    made->AddHolder();
    made->RemoveHolder();
    // Parameters are the root's own product: it makes them without a connection too.
    CParameter* parameter = root->NewParameter(nullptr, nullptr);
    ASSERT_NE(parameter, nullptr);
    AddRefElement(nullptr, parameter);
    ReleaseElement(nullptr, parameter);
    root->Release();
}

}  // namespace
