/*
 * Exercises streams opened by path: incbin:: names read registered bytes in memory, while a path
 * without a protocol opens a file from disk. Both clamp seeks to the range from 0 to the size and
 * refuse writing. The fixture registers its bytes once for the suite, opens a fresh stream for
 * each test, and drops it before flushing pending objects.
 */
#include "streams/stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "streams/embedded.h"

namespace {

const unsigned char ten_bytes[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// A stream over ten registered bytes, "0123456789".
class IncbinStream : public testing::Test {
protected:
    static void SetUpTestSuite() {
        unit_init_stream_protocols();
        register_embedded_file("ten.bin"_s, ten_bytes, 10);
    }
    void SetUp() override {
        stream = open_stream("incbin::ten.bin"_s, true, false);
        ASSERT_NE(stream.get(), NullObject);
    }
    void TearDown() override {
        // The reference goes first, so the flush can dispose of the stream as well.
        stream = NullObject;
        flush_pending(base);
    }

    // Returns just the bytes delivered, so a short read gives a short string. A zero or negative
    // result gives an empty one; count must not exceed the 64-byte buffer.
    std::string read(Int count) {
        char buffer[64] = {};
        const Int got = stream->read(buffer, count);
        return std::string(buffer, static_cast<std::size_t>(got > 0 ? got : 0));
    }

    // Taken while the fixture is constructed, before SetUp() opens the stream, so the flush covers
    // what the test makes.
    Int base = pending_mark();
    Ref<Stream> stream;
};

TEST_F(IncbinStream, ReadsTheRegisteredBytesInPlace) {
    EXPECT_EQ(stream->position(), 0);
    EXPECT_EQ(stream->size(), 10);
    ASSERT_NE(downcast<MemoryStream>(stream), NullObject);
    EXPECT_EQ(downcast<MemoryStream>(stream)->bytes(), ten_bytes);  // no copy
    EXPECT_EQ(read(4), "0123");
    EXPECT_EQ(stream->position(), 4);
}

TEST_F(IncbinStream, ReadsReturnAtMostWhatIsLeft) {
    stream->seek(6);
    EXPECT_EQ(read(50), "6789");
    EXPECT_TRUE(stream->at_end());
    EXPECT_EQ(read(1), "");
    EXPECT_EQ(stream->position(), 10);
    stream->seek(0);
    EXPECT_EQ(read(0), "");
    EXPECT_EQ(read(-5), "");
    EXPECT_EQ(stream->position(), 0);
}

TEST_F(IncbinStream, SeekClampsToTheBytes) {
    const struct {
        Int asked, reached;
    } cases[] = {{3, 3}, {0, 0}, {10, 10}, {-1, 0}, {11, 10}, {INT_MIN, 0}, {INT_MAX, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // Starting from 5, which no case expects, proves that each seek moved the position.
        stream->seek(5);
        EXPECT_EQ(stream->seek(c.asked), c.reached);
        EXPECT_EQ(stream->position(), c.reached);
    }
    stream->seek(-3);
    EXPECT_EQ(read(2), "01");
}

TEST_F(IncbinStream, EachOpenHasItsOwnPosition) {
    Ref<Stream> other = open_stream("incbin::ten.bin"_s, true, false);
    read(7);
    EXPECT_EQ(other->position(), 0);
}

TEST_F(IncbinStream, ReadAllTakesTheRestWithinTheLimit) {
    std::vector<unsigned char> bytes;
    stream->seek(7);
    // Three bytes remain after position 7: a limit of 2 fails, and 3 is an exact fit. The failed
    // call must not use up bytes the second one needs.
    EXPECT_FALSE(read_all(stream, bytes, 2));
    EXPECT_TRUE(read_all(stream, bytes, 3));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "789");
}

TEST_F(IncbinStream, NoStreamForUnknownNamesOrWriting) {
    const struct {
        const char* path;
        bool readable, writeable;
    } cases[] = {
        {"incbin::missing.bin", true, false},
        {"incbin::", true, false},
        {"incbin::ten.bin", true, true},
        {"incbin::ten.bin", false, true},
        {"incbin::ten.bin", false, false},
        {"nosuchprotocol::ten.bin", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(open_stream(string_from_cstring(c.path), c.readable, c.writeable), NullObject);
    }
    EXPECT_EQ(open_stream(NullObject, true, false), NullObject);
}

TEST(FileStream, OpensOtherPathsReadOnly) {
    const Int base = pending_mark();
    // The process id keeps test runs that share the temporary folder apart.
    const std::string path = testing::TempDir() + "stream-test-" + std::to_string(getpid()) + ".txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("file bytes", file);
    std::fclose(file);
    String* name = string_from_cstring(path.c_str());

    {
        // The inner scope releases this reference before the file is removed.
        Ref<Stream> stream = open_stream(name, true, false);
        ASSERT_NE(stream.get(), NullObject);
        EXPECT_EQ(stream->size(), 10);
        EXPECT_EQ(stream->seek(20), 10);
        // Also returns to the start, so read_all() sees the whole file.
        EXPECT_EQ(stream->seek(-2), 0);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(read_all(stream, bytes, 100));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "file bytes");
    }
    EXPECT_EQ(open_stream(name, true, true), NullObject);
    EXPECT_EQ(open_stream(string_concat(name, ".missing"_s), true, false), NullObject);
    std::remove(path.c_str());
    flush_pending(base);
}

}  // namespace
