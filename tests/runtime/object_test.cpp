#include "runtime/object.h"

#include <gtest/gtest.h>

#include <new>

#include "runtime/error.h"
#include "runtime/string.h"
#include "tracked.h"

namespace {

using Names = std::vector<std::string>;

// Every test starts from its own mark and flushes back to it, so objects of one
// test never reach the next.
class Flush : public testing::Test {
protected:
    void TearDown() override { flush_pending(base); }

    Tracked* make(const std::string& name) { return new Tracked(destroyed, name); }

    Names destroyed;
    Int base = pending_mark();
};

TEST_F(Flush, CountFallingToZeroWaitsForTheFlush) {
    Tracked* object = make("a");
    {
        Ref<Tracked> held = object;
        EXPECT_EQ(object->reference_count(), 1);
    }
    EXPECT_EQ(object->reference_count(), 0);
    EXPECT_TRUE(destroyed.empty());

    flush_pending(base);
    EXPECT_EQ(destroyed, Names{"a"});
}

TEST_F(Flush, DestroysOnlyObjectsAboveTheMark) {
    make("below");
    const Int mark = pending_mark();
    make("above");

    flush_pending(mark);
    EXPECT_EQ(destroyed, Names{"above"});
    EXPECT_EQ(pending_mark(), mark);

    flush_pending(base);
    EXPECT_EQ(destroyed, (Names{"above", "below"}));
}

TEST_F(Flush, HeldObjectSurvivesAndReturnsToThePendingListWhenReleased) {
    Ref<Tracked> held = make("held");
    flush_pending(base);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(pending_mark(), base);

    held = NullObject;
    EXPECT_EQ(pending_mark(), base + 1);
    EXPECT_TRUE(destroyed.empty());

    flush_pending(base);
    EXPECT_EQ(destroyed, Names{"held"});
}

TEST_F(Flush, ObjectAlreadyPendingIsListedOnce) {
    Tracked* object = make("a");
    for (int i = 0; i < 3; ++i) {
        Ref<Tracked> held = object;
    }
    EXPECT_EQ(pending_mark(), base + 1);
}

TEST_F(Flush, KeepListSurvivesAndGoesBackOnThePendingList) {
    Tracked* kept = make("kept");
    Tracked* also_held = make("also held");
    Tracked* beyond_count = make("beyond count");
    make("not kept");
    Ref<Tracked> reference = also_held;

    Object* keep[] = {kept, also_held, beyond_count};
    flush_pending_keep(base, 2, keep);

    EXPECT_EQ(destroyed, (Names{"not kept", "beyond count"}));
    EXPECT_EQ(kept->reference_count(), 0);
    EXPECT_EQ(also_held->reference_count(), 1);
    // Only the kept object with no other reference is pending again.
    EXPECT_EQ(pending_mark(), base + 1);

    flush_pending(base);
    EXPECT_EQ(destroyed, (Names{"not kept", "beyond count", "kept"}));
}

TEST_F(Flush, KeepListAcceptsTheNullObject) {
    Tracked* kept = make("kept");
    Object* keep[] = {NullObject, kept};
    flush_pending_keep(base, 2, keep);
    EXPECT_TRUE(destroyed.empty());
}

TEST_F(Flush, ObjectsReleasedByDestructorsDieInTheSameFlush) {
    // Each object is made before the one it holds, so the flush meets the held
    // ones first (still counted) and only finds them unreferenced once their
    // holder has been destroyed.
    Tracked* outer = make("outer");
    Tracked* middle = make("middle");
    Tracked* inner = make("inner");
    outer->field = middle;
    middle->field = inner;

    flush_pending(base);
    EXPECT_EQ(destroyed, (Names{"outer", "middle", "inner"}));
    EXPECT_EQ(pending_mark(), base);
}

TEST_F(Flush, ObjectReleasedDuringFlushBelowTheMarkWaits) {
    Tracked* inner = make("inner");  // still pending, below the mark
    const Int mark = pending_mark();
    Tracked* outer = make("outer");
    outer->field = inner;

    flush_pending(mark);
    EXPECT_EQ(destroyed, Names{"outer"});
    flush_pending(base);
    EXPECT_EQ(destroyed, (Names{"outer", "inner"}));
}

// Its destructor makes a new object, as a to_string() in a destructor would.
class MakesOnDestruction : public Tracked {
public:
    explicit MakesOnDestruction(Names& destroyed) : Tracked(destroyed, "maker"), log_(destroyed) {}
    ~MakesOnDestruction() override { new Tracked(log_, "made"); }

private:
    Names& log_;
};

TEST_F(Flush, ObjectsMadeDuringFlushAreFlushedToo) {
    new MakesOnDestruction(destroyed);
    flush_pending(base);
    EXPECT_EQ(destroyed, (Names{"maker", "made"}));
    EXPECT_EQ(pending_mark(), base);
}

class ConstructorThrowsBadAlloc : public Object {
public:
    ConstructorThrowsBadAlloc() { throw std::bad_alloc(); }
};

class ConstructorThrowsRuntimeError : public Object {
public:
    ConstructorThrowsRuntimeError() { throw_runtime_error("no room"_s); }
};

TEST_F(Flush, ObjectWhoseConstructorThrowsIsNotLeftPending) {
    EXPECT_THROW(new ConstructorThrowsBadAlloc(), std::bad_alloc);
    EXPECT_EQ(pending_mark(), base);

    // Here the error object lies above the half-made one; the flush must step
    // over the freed object (a sanitizer build shows any touch).
    EXPECT_THROW(new ConstructorThrowsRuntimeError(), ThrownObject);
    make("after");
    flush_pending(base);
    EXPECT_EQ(destroyed, Names{"after"});
    EXPECT_EQ(pending_mark(), base);
}

TEST_F(Flush, StaticObjectsAreNeverCountedOrPending) {
    String* literal = "static"_s;
    {
        Ref<String> held = literal;
        EXPECT_EQ(literal->reference_count(), 0);
    }
    EXPECT_EQ(pending_mark(), base);
    EXPECT_TRUE(literal->is_static());
}

// Assignments that hand a reference its own object: the count must not touch
// zero on the way, or the object would be put back on the pending list.
TEST_F(Flush, SelfAssignmentKeepsTheCount) {
    Ref<Tracked> held = make("a");
    flush_pending(base);

    Ref<Tracked>& alias = held;
    held = alias;
    held = alias.get();
    held = std::move(alias);

    ASSERT_NE(held.get(), NullObject);
    EXPECT_EQ(held->reference_count(), 1);
    EXPECT_EQ(pending_mark(), base);
}

TEST_F(Flush, AssigningTheOldObjectsOwnFieldKeepsTheNewObject) {
    Ref<Tracked> held = make("outer");
    held->field = make("inner");
    flush_pending(base);

    held = static_cast<Tracked*>(held->field.get());  // "outer" loses its last reference
    flush_pending(base);
    EXPECT_EQ(destroyed, Names{"outer"});
    ASSERT_NE(held.get(), NullObject);
    EXPECT_EQ(held->reference_count(), 1);
}

TEST_F(Flush, RefConversionAndMoveCountOnce) {
    Ref<Tracked> derived = make("a");
    Ref<Object> base_ref = derived;
    EXPECT_EQ(derived->reference_count(), 2);
    Ref<Object> moved = std::move(base_ref);
    EXPECT_EQ(base_ref.get(), NullObject);
    EXPECT_EQ(derived->reference_count(), 2);
}

// A <- B <- C
class A : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }
};
class B : public A {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }
};
class C : public B {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }
};
const ObjectClass A::klass{"A", &Object::klass};
const ObjectClass B::klass{"B", &A::klass};
const ObjectClass C::klass{"C", &B::klass};

TEST_F(Flush, DowncastFollowsTheClassChain) {
    Object* a = new A();
    Object* b = new B();
    Object* c = new C();

    EXPECT_EQ(downcast<B>(c), c);
    EXPECT_EQ(downcast<A>(c), c);
    EXPECT_EQ(downcast<C>(c), c);
    EXPECT_EQ(downcast<Object>(c), c);
    EXPECT_EQ(downcast<C>(b), NullObject);
    EXPECT_EQ(downcast<B>(a), NullObject);
    EXPECT_EQ(downcast<String>(c), NullObject);
    EXPECT_EQ(downcast<Object>(NullObject), NullObject);
    EXPECT_EQ(downcast<A>(NullObject), NullObject);
}

}  // namespace
