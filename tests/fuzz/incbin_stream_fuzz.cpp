// The "incbin::" stream under a sequence of seeks and reads decoded from the
// input, checked against a model of what the stream must do: the position
// stays in 0..size, a seek clamps, a read returns exactly the bytes that are
// left (never more, never past the end), and the bytes are the file's.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_input.h"
#include "runtime/string.h"
#include "streams/embedded.h"
#include "streams/stream.h"

namespace {

// The same file under two names: path goes to open_stream and name to register_embedded_file, so
// path must stay the prefix followed by name.
struct File {
    const char* path;
    const char* name;
    std::vector<unsigned char> bytes;
};

std::vector<File>& files() {
    // Built on the first call and not changed afterwards, so the File references in Checked and
    // the byte pointers given out at registration stay valid from one input to the next.
    static std::vector<File> list = [] {
        std::vector<File> made;
        const struct { const char* path; const char* name; std::size_t size; } table[] = {
            {"incbin::empty", "empty", 0},
            {"incbin::one", "one", 1},
            {"incbin::five", "five", 5},
            {"incbin::page", "page", 4096},
            {"incbin::odd", "odd", 4099},
        };
        for (const auto& entry : table) {
            File file{entry.path, entry.name, std::vector<unsigned char>(entry.size)};
            // The values wrap at 256: 7, 38, 69 and so on, with 255 at index 8 followed by 30. As
            // 31 is odd they repeat only after 256 bytes, so a read from a slightly wrong offset
            // fails the comparison.
            for (std::size_t i = 0; i < entry.size; ++i) file.bytes[i] = static_cast<unsigned char>(i * 31 + 7);
            made.push_back(std::move(file));
        }
        return made;
    }();
    return list;
}

Int clamp_to(std::int64_t value, Int size) { return static_cast<Int>(std::clamp<std::int64_t>(value, 0, size)); }

class Checked {
public:
    explicit Checked(const File& file) : file_(file) { reopen(); }

    void reopen() {
        stream_ = open_stream(String::make(to_units(file_.path)), true, false);
        FUZZ_CHECK(stream_ != NullObject);
        model_ = 0;
        check_position();
    }

    void seek(std::int32_t target) {
        const Int got = stream_->seek(target);
        // On the five-byte file a target of -3 must land on 0 and a target of 9 on 5, the end
        // itself being a valid position.
        model_ = clamp_to(target, size());
        FUZZ_CHECK(got == model_);
        check_position();
    }

    void read(std::int32_t count) {
        const Int left = size() - model_;
        // With 2 bytes left, a count of 10 must give 2 and a count of -4 must give 0. The clamp
        // needs left to be at least 0, which check_position has established.
        const Int expected = std::clamp<Int>(count, 0, left);
        // Exactly as large as the bytes left (at least one byte), so a read
        // that writes past what it may is a heap overflow.
        std::vector<unsigned char> buffer(static_cast<std::size_t>(std::max<Int>(1, std::min<Int>(std::max(count, 0), left))));
        // The raw count is passed on, even when negative or too large, so the limiting has to be
        // done by the stream.
        const Int got = stream_->read(buffer.data(), count);
        FUZZ_CHECK(got == expected);
        // Compares from the position before the read, so model_ may move only after this.
        FUZZ_CHECK(got == 0 || std::memcmp(buffer.data(), file_.bytes.data() + model_, static_cast<std::size_t>(got)) == 0);
        model_ += got;
        check_position();
    }

    void read_rest(std::int32_t limit) {
        std::vector<unsigned char> rest;
        const Int left = size() - model_;
        const bool read = read_all(stream_, rest, limit);
        // The call must succeed exactly when the rest fits: 5 bytes left pass with a limit of 5
        // and are refused with 4, and a negative limit refuses even an empty rest.
        FUZZ_CHECK(read == (left <= limit));
        if (read) {
            FUZZ_CHECK(rest.size() == static_cast<std::size_t>(left));
            FUZZ_CHECK(std::equal(rest.begin(), rest.end(), file_.bytes.begin() + model_));
            model_ = size();
        }
        // After a refusal model_ is unchanged, so this also demands that read_all left the
        // position where it was.
        check_position();
    }

private:
    static std::u16string to_units(const char* text) { return std::u16string(text, text + std::strlen(text)); }

    Int size() const { return static_cast<Int>(file_.bytes.size()); }

    void check_position() {
        FUZZ_CHECK(stream_->size() == size());
        FUZZ_CHECK(stream_->position() == model_);
        FUZZ_CHECK(model_ >= 0 && model_ <= size());
        FUZZ_CHECK(stream_->at_end() == (model_ == size()));
    }

    const File& file_;
    Stream* stream_ = NullObject;
    Int model_ = 0;
};

// Any other name behind the prefix, or a request to write, gives no stream.
void open_other(FuzzInput& in) {
    const std::string name = in.take_text(32);
    std::u16string path = u"incbin::";
    for (unsigned char c : name) path.push_back(c);
    const bool writeable = in.take_byte() & 1;
    Stream* stream = open_stream(String::make(path), true, writeable);
    const File* known = nullptr;
    for (const File& file : files()) {
        // The whole string is compared, so "one" followed by a zero byte is not a known file and
        // must give no stream.
        if (name == file.name) known = &file;
    }
    if (writeable || !known) {
        FUZZ_CHECK(stream == NullObject);
    } else {
        FUZZ_CHECK(stream != NullObject && stream->size() == static_cast<Int>(known->bytes.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unit_init_stream_protocols();
    for (const File& file : files()) {
        const std::u16string name(file.name, file.name + std::strlen(file.name));
        register_embedded_file(String::make(name), file.bytes.data(), static_cast<Int>(file.bytes.size()));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FlushAtEnd flush;
    FuzzInput in(data, size);
    Checked stream(files()[in.take_byte() % files().size()]);
    while (!in.empty()) {
        switch (in.take_byte() % 6) {
        case 0: stream.seek(in.take_int()); break;
        case 1: stream.read(in.take_int()); break;
        // Counts from -4 to 19, small enough for many reads in a row inside the two larger files.
        case 2: stream.read(static_cast<std::int32_t>(in.take_byte() % 24) - 4); break;
        case 3: stream.read_rest(in.take_int()); break;
        case 4: stream.reopen(); break;
        case 5: open_other(in); break;
        }
    }
    return 0;
}
