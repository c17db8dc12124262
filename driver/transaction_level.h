// CTransactionLevel: one named level of a connection's chain of nested transactions.
//
// The connection holds the outermost level; each level holds the next inner one, made at the first
// nested begin and reused afterwards. The chain decides which levels a named commit or rollback concerns;
// each level then sends its own statement through its connection:
// - the outermost level (depth 0) sends BEGIN, COMMIT and ROLLBACK;
// - a deeper level sends SAVEPOINT, RELEASE SAVEPOINT and ROLLBACK TO SAVEPOINT with a savepoint name the
//   driver makes from the depth. A second BEGIN would silently commit the open transaction on the server,
//   so an inner rollback would then undo nothing; savepoints keep each level's work its own.
// The host's transaction names only select levels: they never reach the server.
//
// Ownership: a level holds no reference on its owner (the owner outlives its chain) and one reference on
// its deeper level, released with it. Levels are used only under the driver's process-wide lock.
#pragma once

#include <cstdint>

#include "base/refcount.h"
#include "base/tstring.h"

class CErrorContext;
class CSQLConnection;

class CTransactionLevel final : public CNativeObject {
public:
    // A level at `depth` (0 for the outermost) of the owner's chain, inactive, with no name.
    CTransactionLevel(CSQLConnection* owner, int32_t depth);
    ~CTransactionLevel();
    CTransactionLevel(const CTransactionLevel&) = delete;
    CTransactionLevel& operator=(const CTransactionLevel&) = delete;

    void* DeletingDestructor(uint32_t flags) override { return DestroySelfAs(this, flags); }
    virtual int32_t Reserved2() { return 1; }
    virtual int32_t Reserved3() { return 1; }
    virtual int32_t Reserved4() { return 1; }
    // The statements of this level, through the owner.
    virtual int32_t StartLevel(CErrorContext* context);
    virtual int32_t CommitLevel(CErrorContext* context);
    virtual int32_t RollbackLevel(CErrorContext* context);

    // Stores the name and starts this level.
    int32_t Begin(CErrorContext* context, const char16_t* name);
    // Starts this level; the result becomes the active flag.
    int32_t StartThisLevel(CErrorContext* context);
    // Begins a level below the innermost active one.
    int32_t BeginNested(CErrorContext* context, const char16_t* name);
    int32_t NewDeeperLevel(CErrorContext* context, const char16_t* name);
    bool HasActiveDeeperLevel() const;
    // Clears the active flag, then commits.
    int32_t CommitThisLevel(CErrorContext* context);
    // An inactive level answers 1 and sends nothing; else clears the active flag, then rolls back.
    int32_t RollbackThisLevel(CErrorContext* context);

    // An empty or null name concerns the innermost active level.
    int32_t CommitByName(CErrorContext* context, const char16_t* name);
    int32_t RollbackByName(CErrorContext* context, const char16_t* name);
    // Rolls back this level and every active level below it, innermost first.
    int32_t RollbackDeeperLevels(CErrorContext* context);

    bool IsActive() const { return active_ != 0; }
    const CTString& Name() const { return name_; }
    int32_t Depth() const { return depth_; }
    // The next inner level, or null; not a reference.
    CTransactionLevel* DeeperLevel() const { return deeper_; }

private:
    CSQLConnection* owner_;
    CTString name_;
    CTransactionLevel* deeper_ = nullptr;
    int32_t active_ = 0;
    int32_t depth_;
};
