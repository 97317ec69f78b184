// The files that embed_files() compiled into this test, against the files
// themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "stream_fixtures.h"
#include "streams/embedded.h"
#include "streams/stream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads in binary through stream buffer iterators, which skip no whitespace, so the vector holds
// the exact bytes. An empty file gives an empty vector.
Bytes file_bytes(const std::string& name) {
    std::ifstream file(std::string(STREAM_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct EmbeddedCase {
    const char* file;
    const unsigned char* bytes;
    unsigned long long size;
};

TEST(EmbedFiles, BytesAndLengthAreTheFilesOwn) {
    const EmbeddedCase cases[] = {
        {"sample-bytes.bin", embedded_sample_bytes_bin, embedded_sample_bytes_bin_size},
        {"2-empty.dat", embedded_2_empty_dat, embedded_2_empty_dat_size},
    };
    for (const EmbeddedCase& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes expected = file_bytes(c.file);
        // Stops here on a length mismatch, before the range below is built from a size the file
        // does not confirm.
        ASSERT_EQ(c.size, expected.size());
        EXPECT_EQ(Bytes(c.bytes, c.bytes + c.size), expected);
    }
}

// Follows a file's bytes from the embedded array through registration and an incbin:: stream; the
// protocols are initialised before the open that needs them.
TEST(EmbedFiles, RegisteredFileReadsBackThroughIncbin) {
    unit_init_stream_protocols();
    register_embedded_file("sample-bytes.bin"_s, embedded_sample_bytes_bin,
                           static_cast<Int>(embedded_sample_bytes_bin_size));
    Stream* stream = open_stream("incbin::sample-bytes.bin"_s, true, false);
    ASSERT_NE(stream, NullObject);
    Bytes bytes;
    // 1 << 20 caps the read at 1048576 bytes.
    ASSERT_TRUE(read_all(stream, bytes, 1 << 20));
    EXPECT_EQ(bytes, file_bytes("sample-bytes.bin"));
    flush_pending(0);
}

}  // namespace
