// The object runtime: reference-counted objects, class identity, and the
// pending list that decides when unreferenced objects are destroyed.
//
// Lifetime model
//   * Every object is made with `new` and starts with a reference count of 0,
//     on the pending list.
//   * Counted references (`Ref<T>`: fields, globals, array elements, the handle
//     table, the embedded-file registry) raise and lower the count. A count that
//     falls to 0 puts the object back on the pending list; nothing is destroyed
//     at that moment.
//   * `flush_pending(mark)` takes objects off the pending list down to `mark`
//     and destroys those whose count is still 0. Objects that become pending
//     while the flush runs (because a destroyed object released its fields) are
//     flushed in the same pass.
//   * Plain `T*` values hold no count: they stay valid until the next flush
//     that reaches below the point where the object became pending.
//
// The NullObject
//   The absence of an object is the `NullObject`, tested by identity
//   (`p == NullObject`). In C++ it is the null pointer of every object type, so
//   a `Ref<Image>` or an `Image*` that holds no image holds the NullObject.
//
// Objects are used by one thread at a time; counts are not synchronised.
#pragma once

#include <cstddef>
#include <utility>

#include "runtime/types.h"

class Object;
class String;

// Class identity: a name and the class it derives from (null for Object).
struct ObjectClass {
    const char* name;
    const ObjectClass* super;
};

// Stands for the absence of an object in every object-typed value.
inline constexpr std::nullptr_t NullObject = nullptr;

class Object {
public:
    static const ObjectClass klass;

    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    virtual const ObjectClass& object_class() const { return klass; }

    // The virtual operations every object has, in slot order.
    virtual String* to_string();            // the class name unless overridden
    virtual Int compare(Object* other);     // by address unless overridden
    virtual Int send_message(Object* message, Object* context);  // returns 0

    void retain() {
        if (!static_) ++references_;
    }
    void release() {
        if (!static_ && --references_ == 0 && !pending_) become_pending();
    }
    Int reference_count() const { return references_; }
    bool is_static() const { return static_; }

    // The tag for objects with static storage (string literals, shared
    // singletons): never pending, never counted, never destroyed.
    struct StaticStorage {};

protected:
    explicit Object(StaticStorage);

private:
    friend void flush_pending(Int mark);
    void become_pending();
    Int references_ = 0;
    bool pending_ = false;
    bool static_ = false;
};

// True when `object`'s class is `cls` or derives from it. False for the NullObject.
bool is_instance_of(const Object* object, const ObjectClass& cls);

// `object` as a T when its class is T's or derives from it, else the NullObject.
template <class T>
T* downcast(Object* object) {
    // An object of exactly T's class needs no walk up the class chain.
    if (object != NullObject && &object->object_class() == &T::klass) return static_cast<T*>(object);
    return is_instance_of(object, T::klass) ? static_cast<T*>(object) : NullObject;
}

// The depth of the pending list, to be given to a later flush.
Int pending_mark();
// Destroys the pending objects above `mark` whose count is 0 (see above).
void flush_pending(Int mark);
// Flushes to `mark` while holding the first `count` objects of `keep` alive:
// each gets one counted reference for the duration of the flush. One left with
// no reference afterwards goes back on the pending list.
void flush_pending_keep(Int mark, Int count, Object* const* keep);

// Memory for objects that are made and flushed in great numbers, such as the
// argument records of script calls. A class opts in with
//
//     static void* operator new(std::size_t size) { return allocate_object_block(size); }
//     static void operator delete(void* block, std::size_t size) noexcept { free_object_block(block, size); }
//
// Blocks of up to 256 bytes, in steps of 16, go back to a free list of the
// thread that frees them (at most 1024 spare blocks per step) and are handed
// out again from there; larger ones, blocks beyond that limit and the spare
// blocks of a thread that ends go back to the global operator delete. For
// classes of no more than the default `new` alignment. Builds with
// AddressSanitizer keep no spare blocks, so the sanitizer sees every block
// freed. Classes that do not opt in keep the global operator new and delete.
void* allocate_object_block(std::size_t size);
void free_object_block(void* block, std::size_t size) noexcept;

// A counted reference. Assignment takes the new reference before it lets the
// old one go, so `field = field` is safe.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : object_(object) { if (object_) object_->retain(); }
    Ref(const Ref& other) : Ref(other.object_) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) : Ref(other.get()) {}
    ~Ref() { if (object_) object_->release(); }

    Ref& operator=(T* object) {
        if (object) object->retain();
        T* old = std::exchange(object_, object);
        if (old) old->release();
        return *this;
    }
    Ref& operator=(const Ref& other) { return *this = other.object_; }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
            if (old) old->release();
        }
        return *this;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    operator T*() const { return object_; }

private:
    T* object_ = nullptr;
};
