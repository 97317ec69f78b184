// The embedded-file registry: files compiled into the program, opened as
// "incbin::<name>".
//
// `register_embedded_file` adds a name with the address and size of its bytes
// (which must live as long as the process; the build places them in read-only
// data, see cmake/EmbedFiles.cmake). The first registration of a name wins: a
// second one is ignored and reports 0. Streams read the bytes in place.
#pragma once

#include <cstddef>

#include "runtime/string.h"

struct EmbeddedFile {
    String* name;
    const unsigned char* bytes;
    Int size;
};

// 1 when added, 0 when the name was registered already.
Int register_embedded_file(String* name, const unsigned char* bytes, Int size);
// The entry of a name, or null; lookups go newest first. Entries stay where
// they are for the life of the process.
const EmbeddedFile* find_embedded_file(String* name);
// Every entry, newest first.
std::size_t embedded_file_count();
const EmbeddedFile& embedded_file(std::size_t newest_first_index);
