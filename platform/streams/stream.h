// Streams: sequential, seekable byte sources that the loaders read from.
//
// `open_stream(path, readable, writeable)` asks the registered stream
// factories in turn. A path "<protocol>::<rest>" goes to the factory of that
// protocol ("incbin::" for embedded files); any other path opens a file of the
// file system, read-only. A path that no factory can open yields the NullObject.
#pragma once

#include <vector>

#include "runtime/object.h"
#include "runtime/string.h"

class Stream : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    // Reads up to `count` bytes into `buffer`; returns how many were read.
    virtual Int read(void* buffer, Int count) = 0;
    virtual Int position() const = 0;
    virtual Int size() const = 0;
    // Moves to `position`, clamped to 0..size; returns the new position.
    virtual Int seek(Int position) = 0;

    bool at_end() const { return position() >= size(); }
};

// A read-only stream over bytes that outlive it (embedded files, test data).
class MemoryStream : public Stream {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    MemoryStream(const unsigned char* bytes, Int size) : bytes_(bytes), size_(size) {}

    Int read(void* buffer, Int count) override;
    Int position() const override { return position_; }
    Int size() const override { return size_; }
    Int seek(Int position) override;

    const unsigned char* bytes() const { return bytes_; }

private:
    const unsigned char* bytes_;
    Int size_;
    Int position_ = 0;
};

// Opens a stream for a protocol's part of the path (the text after "::").
// Returns the NullObject when it cannot.
using StreamFactory = Stream* (*)(String* rest, bool readable, bool writeable);

void register_stream_factory(const char* protocol, StreamFactory factory);
Stream* open_stream(String* path, bool readable, bool writeable);

// Reads the rest of a stream. Returns false when `limit` bytes would be
// exceeded, so a loader never allocates without bound.
bool read_all(Stream* stream, std::vector<unsigned char>& bytes, Int limit);

// The stream unit: registers the "incbin::" factory and the file streams.
Int unit_init_stream_protocols();
