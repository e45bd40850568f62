// The record store's file format written out by hand, independently of the
// store, so tests compare the store's bytes with the format itself and craft
// records the store would never write (a zero byte in a key, a bad length).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "thumbs/recstore.h"

typedef std::vector<uint8_t> Bytes;

inline uint32_t test_crc(const void* p, size_t n)
{
    return static_cast<uint32_t>(crc32_z(0, static_cast<const Bytef*>(p), n));
}

inline void test_put32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void test_put64(Bytes& out, size_t at, uint64_t v)
{
    test_put32(out, at, static_cast<uint32_t>(v));
    test_put32(out, at + 4, static_cast<uint32_t>(v >> 32));
}

inline Bytes test_file_header(uint32_t flags, uint32_t version = 1)
{
    Bytes h(32, 0);
    std::memcpy(h.data(), "VLKTC77", 8);
    test_put32(h, 8, version);
    test_put32(h, 12, flags);
    test_put32(h, 28, test_crc(h.data(), 28));
    return h;
}

// One record as the format defines it.
inline Bytes test_record(const std::string& key, const std::string& data, uint32_t kind, uint64_t a, uint64_t b)
{
    const uint32_t k = static_cast<uint32_t>(key.size());
    const uint32_t d = static_cast<uint32_t>(data.size());
    const uint32_t data_crc = test_crc(data.data(), d);
    Bytes r(56, 0);
    std::memcpy(r.data(), "TREC", 4);
    test_put32(r, 4, k + d + 64);
    test_put32(r, 8, k);
    test_put32(r, 12, d);
    test_put32(r, 16, kind);
    test_put64(r, 24, a);
    test_put64(r, 32, b);
    test_put32(r, 40, data_crc);
    test_put32(r, 44, test_crc(key.data(), k));
    test_put32(r, 52, test_crc(r.data(), 52));
    r.insert(r.end(), key.begin(), key.end());
    r.insert(r.end(), data.begin(), data.end());
    const uint8_t done[4] = {'D', 'O', 'N', 'E'};
    r.insert(r.end(), done, done + 4);
    r.resize(r.size() + 4);
    test_put32(r, r.size() - 4, data_crc);
    return r;
}

inline void test_append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Reads the key under (kind, a, b): its data, or "<none>".
inline std::string test_read(RecordStore* store, const char* key, uint32_t kind, uint64_t a, uint64_t b)
{
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (!recstore_read(store, key, kind, a, b, &data, &length))
        return "<none>";
    std::string text(reinterpret_cast<char*>(data), length);
    recstore_free_data(data);
    return text;
}
