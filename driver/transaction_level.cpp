/*
 * Runs a connection's nested transactions as a linked chain: a call enters at one level and walks
 * inward until it reaches the level it concerns. A nested begin opens a level below the innermost
 * active one, while commit and rollback look for a matching name, or take the innermost active
 * level when no name is given. The active flag, not the presence of a deeper object, tells whether
 * a level is open, because level objects outlive their transactions and are used again.
 */
#include "driver/transaction_level.h"

#include "driver/sql_connection.h"
#include "host/error_context.h"
#include "host/module_error.h"
#include "host/source_files.h"

namespace {

constexpr uint32_t kErrorNoSuchTransaction = 9;
constexpr uint32_t kErrorInnerTransactionOpen = 10;

// Error sites of this file.
constexpr uint32_t kSiteCommitInnerOpen = 1;
// Commit and rollback raise the same error number for an unknown name, so the site number tells
// the two apart.
constexpr uint32_t kSiteRollbackNoSuchName = 2;
constexpr uint32_t kSiteCommitNoSuchName = 3;

bool IsEmptyName(const char16_t* name) { return name == nullptr || name[0] == 0; }

}  // namespace

CTransactionLevel::CTransactionLevel(CSQLConnection* owner, int32_t depth) : owner_(owner), depth_(depth) {}

// Each level releases the next, so the chain goes link by link. No statement is sent here, even
// for a level that is still active.
CTransactionLevel::~CTransactionLevel() { ReleaseElement(nullptr, deeper_); }

int32_t CTransactionLevel::StartLevel(CErrorContext* context) {
    return depth_ == 0 ? owner_->ExecuteBegin(context) : owner_->ExecuteSavepoint(context, depth_);
}

int32_t CTransactionLevel::CommitLevel(CErrorContext* context) {
    return depth_ == 0 ? owner_->ExecuteCommit(context) : owner_->ExecuteReleaseSavepoint(context, depth_);
}

int32_t CTransactionLevel::RollbackLevel(CErrorContext* context) {
    return depth_ == 0 ? owner_->ExecuteRollback(context) : owner_->ExecuteRollbackToSavepoint(context, depth_);
}

int32_t CTransactionLevel::Begin(CErrorContext* context, const char16_t* name) {
    name_.Set(name);
    return StartThisLevel(context);
}

int32_t CTransactionLevel::StartThisLevel(CErrorContext* context) {
    // A deeper level whose start fails stays linked but inactive, so the next nested begin tries
    // the same object again.
    active_ = StartLevel(context) != 0 ? 1 : 0;
    return active_;
}

int32_t CTransactionLevel::BeginNested(CErrorContext* context, const char16_t* name) {
    if (HasActiveDeeperLevel()) return deeper_->BeginNested(context, name);
    return NewDeeperLevel(context, name);
}

int32_t CTransactionLevel::NewDeeperLevel(CErrorContext* context, const char16_t* name) {
    if (deeper_ == nullptr) {
        deeper_ = owner_->NewTransactionLevel(depth_ + 1);
        if (deeper_ == nullptr) {
            owner_->RecordOutOfMemory(context);
            return 0;
        }
    }
    return deeper_->Begin(context, name);
}

bool CTransactionLevel::HasActiveDeeperLevel() const { return deeper_ != nullptr && deeper_->IsActive(); }

int32_t CTransactionLevel::CommitThisLevel(CErrorContext* context) {
    active_ = 0;
    return CommitLevel(context);
}

int32_t CTransactionLevel::RollbackThisLevel(CErrorContext* context) {
    if (!IsActive()) return 1;
    active_ = 0;
    return RollbackLevel(context);
}

int32_t CTransactionLevel::CommitByName(CErrorContext* context, const char16_t* name) {
    if (IsEmptyName(name)) {
        if (HasActiveDeeperLevel()) return deeper_->CommitByName(context, nullptr);
        return CommitThisLevel(context);
    }
    // The search runs from the outside in, so when two levels share a name (case ignored) the
    // outer one is found first.
    if (name_.EqualsNoCase(name)) {
        if (HasActiveDeeperLevel()) {
            // The second name is that of the next level down, not the innermost: with A, B and C
            // open, committing A reports A and B.
            RaiseModuleError(context, 0, owner_, kErrorInnerTransactionOpen, {name, deeper_->Name().GetString()},
                             SRC_TRANSACTION, kSiteCommitInnerOpen);
            return 0;
        }
        return CommitThisLevel(context);
    }
    if (HasActiveDeeperLevel()) return deeper_->CommitByName(context, name);
    // A commit that concerns no open level must not fail silently: the host reads the reason back.
    RaiseModuleError(context, 0, owner_, kErrorNoSuchTransaction, {name}, SRC_TRANSACTION, kSiteCommitNoSuchName);
    return 0;
}

int32_t CTransactionLevel::RollbackByName(CErrorContext* context, const char16_t* name) {
    if (IsEmptyName(name)) {
        if (HasActiveDeeperLevel()) return deeper_->RollbackByName(context, nullptr);
        return RollbackThisLevel(context);
    }
    if (name_.EqualsNoCase(name)) {
        if (HasActiveDeeperLevel()) return deeper_->RollbackDeeperLevels(context);
        return RollbackThisLevel(context);
    }
    if (HasActiveDeeperLevel()) return deeper_->RollbackByName(context, name);
    RaiseModuleError(context, 0, owner_, kErrorNoSuchTransaction, {name}, SRC_TRANSACTION, kSiteRollbackNoSuchName);
    return 0;
}

int32_t CTransactionLevel::RollbackDeeperLevels(CErrorContext* context) {
    int32_t inner = 1;
    // Inner levels go first because rolling back to an outer savepoint discards the savepoints set
    // after it, and the inner statements would then name savepoints that are gone. A failure
    // further in does not stop this level's own rollback.
    if (HasActiveDeeperLevel()) inner = deeper_->RollbackDeeperLevels(context);
    const int32_t own = RollbackThisLevel(context);
    return inner != 0 && own != 0 ? 1 : 0;
}
