// The factories of the root object. This root makes error contexts and parameters itself; every other product comes
// from a component that replaces the slot (the MariaDB root, the table and SQL components). Until it
// does, the slot answers null and leaves "operation not available" in the error context concerned,
// so the operation that needed the product fails with a reason.

#include "driver/native_driver.h"
#include "driver/parameter.h"
#include "host/error_context.h"
#include "host/module_error.h"

void* CNativeDriver::RaiseFactoryNotAvailable(CErrorContext* context, const char16_t* product, uint32_t slot) {
    RaiseModuleError(ContextOr(context), 7, nullptr, 8, InsertArgs{product}, SRC_ROOT, ROOT_SITE_FACTORY_BASE + slot);
    return nullptr;
}

CParameter* CNativeDriver::NewParameter(CErrorContext* context, CSQLConnection* connection) {
    // The parameter records its own out-of-memory error in this context when it cannot be made.
    return CParameter::Create(ContextOr(context), connection);
}

CNativeTableDesc* CNativeDriver::NewTableDesc(CSQLConnection*, CErrorContext* context) {
    return static_cast<CNativeTableDesc*>(RaiseFactoryNotAvailable(context, u"NewTableDesc", 45));
}

IDataSourceRegistry* CNativeDriver::NewDataSourceRegistry() {
    return static_cast<IDataSourceRegistry*>(RaiseFactoryNotAvailable(nullptr, u"NewDataSourceRegistry", 46));
}

CNativeDataSource* CNativeDriver::NewDataSource(IHostFileDesc*, CSQLConnection*, CErrorContext* context) {
    return static_cast<CNativeDataSource*>(RaiseFactoryNotAvailable(context, u"NewDataSource", 47));
}

CNativeSQLBuilder* CNativeDriver::NewSQLBuilder(CNativeDataSource*) {
    return static_cast<CNativeSQLBuilder*>(RaiseFactoryNotAvailable(nullptr, u"NewSQLBuilder", 48));
}

CNativeColumnValueEx* CNativeDriver::NewColumnValue(CNativeTableDesc*, IHostItemDesc*) {
    return static_cast<CNativeColumnValueEx*>(RaiseFactoryNotAvailable(nullptr, u"NewColumnValue", 49));
}

CSQLQuery* CNativeDriver::NewSQLQuery(CSQLConnection*, CErrorContext* context) {
    return static_cast<CSQLQuery*>(RaiseFactoryNotAvailable(context, u"NewSQLQuery", 50));
}

CErrorContext* CNativeDriver::NewErrorContext() { return CErrorContext::Create(); }

CNextValueQuery* CNativeDriver::NewNextValueQuery() {
    return static_cast<CNextValueQuery*>(RaiseFactoryNotAvailable(nullptr, u"NewNextValueQuery", 52));
}

CNativeTableDesc* CNativeDriver::DescribeTableByName(CSQLConnection* connection, const char16_t*) {
    // The description is made through slot 45 and filled by its own component.
    NewTableDesc(connection, nullptr);
    return nullptr;
}

CSQLMarker* CNativeDriver::NewSQLMarker(const CHostValue*, int32_t, int32_t) {
    return static_cast<CSQLMarker*>(RaiseFactoryNotAvailable(nullptr, u"NewSQLMarker", 54));
}

CItemDesc* CNativeDriver::NewItemDesc() {
    return static_cast<CItemDesc*>(RaiseFactoryNotAvailable(nullptr, u"NewItemDesc", 56));
}

CSQLConnection* CNativeDriver::NewConnection(const CTString&, IHostConnectionDesc*) {
    return static_cast<CSQLConnection*>(RaiseFactoryNotAvailable(nullptr, u"NewConnection", 58));
}

ITableContext* CNativeDriver::NewTableInterface(const CTString&, IHostFileDesc*, CSQLConnection*,
                                                CErrorContext* context) {
    return static_cast<ITableContext*>(RaiseFactoryNotAvailable(context, u"NewTableInterface", 59));
}

ISQLFamily* CNativeDriver::NewSQLInterface(CErrorContext*) {
    // This root has no SQL function family; its callers say what failed.
    return nullptr;
}
