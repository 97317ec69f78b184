/*
 * Opens paths as read-only streams, either over bytes in memory or over a stdio file. A path
 * without "::" goes straight to the file system; otherwise the text before it picks a factory from
 * a process-wide list, which unit_init_stream_protocols must have filled before "incbin" paths can
 * open. Both kinds of stream clamp seeks to 0..size.
 */
#include "streams/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/unit.h"
#include "streams/embedded.h"

const ObjectClass Stream::klass{"Stream", &Object::klass};
const ObjectClass MemoryStream::klass{"MemoryStream", &Stream::klass};

// With size 10 and position 8, a count of 5 copies 2 bytes; at the end, or for a negative count,
// it returns 0 and stays put.
Int MemoryStream::read(void* buffer, Int count) {
    const Int n = std::clamp(count, 0, size_ - position_);
    if (n > 0) std::memcpy(buffer, bytes_ + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

Int MemoryStream::seek(Int position) {
    position_ = std::clamp(position, 0, size_);
    return position_;
}

namespace {

// A read-only stream over a file of the file system.
class FileStream : public Stream {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    // Takes ownership of a file placed at its start; the size is fixed here and not measured
    // again.
    FileStream(std::FILE* file, Int size) : file_(file), size_(size) {}
    ~FileStream() override { std::fclose(file_); }

    Int read(void* buffer, Int count) override {
        if (count <= 0) return 0;
        const std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(count), file_);
        // Counts the bytes that arrived, not those asked for, so a short read keeps the position
        // in step with the file.
        position_ += static_cast<Int>(n);
        return static_cast<Int>(n);
    }
    Int position() const override { return position_; }
    Int size() const override { return size_; }
    Int seek(Int position) override {
        position = std::clamp(position, 0, size_);
        if (std::fseek(file_, position, SEEK_SET) == 0) position_ = position;
        return position_;
    }

private:
    std::FILE* file_;
    Int size_;
    Int position_ = 0;
};

const ObjectClass FileStream::klass{"FileStream", &Stream::klass};

Stream* open_file_stream(String* path, bool readable, bool writeable) {
    if (!readable || writeable) return NullObject;
    std::FILE* file = std::fopen(string_to_cstring(path), "rb");
    if (!file) return NullObject;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    // Sizes are Ints, so a file above 2147483647 bytes is refused. The seek back to 0 matches the
    // new stream's starting position.
    if (size < 0 || size > 0x7FFFFFFF || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return NullObject;
    }
    return new FileStream(file, static_cast<Int>(size));
}

Stream* open_embedded_stream(String* name, bool readable, bool writeable) {
    if (!readable || writeable) return NullObject;
    const EmbeddedFile* file = find_embedded_file(name);
    if (!file) return NullObject;
    return new MemoryStream(file->bytes, file->size);
}

struct Protocol {
    std::string name;
    StreamFactory factory;
};

std::vector<Protocol>& protocols() {
    static auto* list = new std::vector<Protocol>();
    return *list;
}

}  // namespace

void register_stream_factory(const char* protocol, StreamFactory factory) {
    protocols().push_back({protocol, factory});
}

Stream* open_stream(String* path, bool readable, bool writeable) {
    if (!path) return NullObject;
    const std::u16string_view units = path->units();
    // The first "::" splits: "incbin::a::b" asks the "incbin" factory for "a::b".
    const std::size_t separator = units.find(u"::");
    if (separator == std::u16string_view::npos) return open_file_stream(path, readable, writeable);
    std::string protocol;
    for (char16_t unit : units.substr(0, separator)) protocol.push_back(static_cast<char>(unit & 0xFF));
    // The earliest registration of a protocol answers; an unknown protocol does not fall back to
    // the file system.
    for (const Protocol& p : protocols()) {
        if (p.name == protocol) return p.factory(String::make(units.substr(separator + 2)), readable, writeable);
    }
    return NullObject;
}

bool read_all(Stream* stream, std::vector<unsigned char>& bytes, Int limit) {
    bytes.clear();
    // Size 100 at position 40 leaves 60, so a limit of 50 returns false, with `bytes` empty and
    // the stream unmoved.
    const Int left = stream->size() - stream->position();
    if (left > limit) return false;
    bytes.resize(static_cast<std::size_t>(std::max(left, 0)));
    const Int got = stream->read(bytes.data(), left);
    bytes.resize(static_cast<std::size_t>(std::max(got, 0)));
    return true;
}

Int unit_init_stream_protocols() {
    static Int initialised = 0;
    if (!first_unit_call(initialised)) return 0;
    runtime_unit_init();
    register_stream_factory("incbin", open_embedded_stream);
    return 0;
}
