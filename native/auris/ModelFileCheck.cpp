// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/auris/ModelFileCheck.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

namespace pel::auris {

namespace {

// Checks whether a speech model file is whole without loading its weights. modelFileProblem walks
// the file in order: magic, header, a table of numbers, the vocabulary, then the tensors, whose
// number follows from the layer counts in the header. Reader keeps the position and refuses to go
// past the end, so a file cut short shows up at the first part that doesn't fit. The answer is a
// sentence on the first problem met, or an empty string when none was found.
constexpr uint32_t kModelMagic = 0x67676d6cu;  // "ggml"
// Far above any real model; keeps a damaged header from asking for absurd sizes.
constexpr int64_t kMaxCount = int64_t(1) << 24;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Bytes per block and elements per block of the tensor types speech models use.
std::optional<std::pair<int64_t, int64_t>> typeSize(int32_t type)
{
    // Sizes are pairs because quantised types exist only in whole blocks. A type not listed gives
    // none, and the caller then can't tell where the next tensor starts.
    switch (type) {
        case 0: return std::make_pair(4, 1);       // f32
        case 1: return std::make_pair(2, 1);       // f16
        case 2: return std::make_pair(18, 32);     // q4_0
        case 3: return std::make_pair(20, 32);     // q4_1
        case 6: return std::make_pair(22, 32);     // q5_0
        case 7: return std::make_pair(24, 32);     // q5_1
        case 8: return std::make_pair(34, 32);     // q8_0
        case 10: return std::make_pair(84, 256);   // q2_k
        case 11: return std::make_pair(110, 256);  // q3_k
        case 12: return std::make_pair(144, 256);  // q4_k
        case 13: return std::make_pair(176, 256);  // q5_k
        case 14: return std::make_pair(210, 256);  // q6_k
        case 30: return std::make_pair(2, 1);      // bf16
        default: return std::nullopt;
    }
}

// Borrows the file, which must stay open and stand at its start when the reader is made, as m_pos
// begins at 0.
class Reader {
public:
    Reader(FILE* f, int64_t size) : m_file(f), m_size(size) {}
    bool i32(int32_t& v) { return bytes(&v, sizeof v); }
    bool u32(uint32_t& v) { return bytes(&v, sizeof v); }
    bool skip(int64_t n)
    {
        // Compared with the size first, because fseek itself accepts a position beyond the end of
        // a file and would hide the missing bytes.
        if (n < 0 || m_pos + n > m_size)
            return false;
        m_pos += n;
        return std::fseek(m_file, long(m_pos), SEEK_SET) == 0;
    }
    int64_t pos() const { return m_pos; }

private:
    bool bytes(void* p, size_t n)
    {
        if (m_pos + int64_t(n) > m_size || std::fread(p, 1, n, m_file) != n)
            return false;
        m_pos += int64_t(n);
        return true;
    }
    FILE* m_file;
    int64_t m_size;
    int64_t m_pos = 0;
};

std::string cutShort(int64_t size)
{
    return "the file is cut short (it ends after " + std::to_string(size) + " bytes, inside what its header declares)";
}

}  // namespace

// A null path is treated like a file that can't be opened. The file is closed on every return by
// its unique_ptr.
std::string modelFileProblem(const char* path)
{
    std::unique_ptr<FILE, FileCloser> file(path ? std::fopen(path, "rb") : nullptr);
    if (!file)
        return "the file cannot be opened";
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return "the file cannot be read";
    const int64_t size = std::ftell(file.get());
    std::rewind(file.get());
    if (size < 0)
        return "the file cannot be read";
    Reader in(file.get(), size);

    uint32_t magic = 0;
    // Fewer than four bytes can't hold the magic; a file of 0 bytes gets its own sentence.
    if (!in.u32(magic))
        return size == 0 ? std::string("the file is empty") : cutShort(size);
    if (magic != kModelMagic)
        return "the file is not a speech model of this engine";
    int32_t h[11] = {};
    for (int32_t& v : h)
        if (!in.i32(v))
            return cutShort(size);
    const int32_t audioLayers = h[4];
    const int32_t textLayers = h[8];
    // The first ten values must lie between 1 and kMaxCount. The eleventh is read to move past it,
    // but is neither checked nor used.
    for (int i = 0; i < 10; ++i)
        if (h[i] <= 0 || h[i] > kMaxCount)
            return "its header is damaged";

    int32_t mels = 0;
    int32_t ffts = 0;
    if (!in.i32(mels) || !in.i32(ffts))
        return cutShort(size);
    // Multiplied in 64 bits, as two large 32-bit values would overflow. A table of 80 by 201 has
    // 16080 values, so 64320 bytes are skipped below.
    if (mels < 0 || ffts < 0 || int64_t(mels) * ffts > kMaxCount)
        return "its header is damaged";
    if (!in.skip(int64_t(mels) * ffts * 4))
        return cutShort(size);

    int32_t words = 0;
    if (!in.i32(words))
        return cutShort(size);
    if (words < 0 || words > kMaxCount)
        return "its vocabulary is damaged";
    // Each word is a length followed by that many bytes. A damaged length that points past the end
    // makes skip fail here.
    for (int32_t i = 0; i < words; ++i) {
        uint32_t length = 0;
        if (!in.u32(length) || !in.skip(int64_t(length)))
            return cutShort(size);
    }

    // With 4 audio and 4 text layers this is 11 + 60 + 96 = 167 tensors.
    const int64_t expected = 11 + 15 * int64_t(audioLayers) + 24 * int64_t(textLayers);
    for (int64_t t = 0; t < expected; ++t) {
        int32_t dims = 0;
        int32_t nameLength = 0;
        int32_t type = 0;
        // An end exactly between two tensors means that t of them are complete, so the sentence
        // can say how many; an end inside a tensor is reported as cut short.
        if (in.pos() == size)
            return "the file ends before its weights are complete (" + std::to_string(t) + " of " +
                   std::to_string(expected) + " tensors)";
        if (!in.i32(dims) || !in.i32(nameLength) || !in.i32(type))
            return cutShort(size);
        if (dims < 1 || dims > 4 || nameLength < 1 || nameLength > 4096)
            return "its tensor " + std::to_string(t + 1) + " is damaged";
        int64_t elements = 1;
        for (int32_t d = 0; d < dims; ++d) {
            int32_t ne = 0;
            if (!in.i32(ne))
                return cutShort(size);
            if (ne <= 0 || ne > kMaxCount)
                return "its tensor " + std::to_string(t + 1) + " is damaged";
            elements *= ne;
            if (elements > (int64_t(1) << 40))
                return "its tensor " + std::to_string(t + 1) + " is damaged";
        }
        const auto unit = typeSize(type);
        // Without a block size the rest of the file can't be walked, so the check stops here and
        // reports no problem.
        if (!unit)
            return {};
        // The data must fill whole blocks: 100 elements of a type with 32 per block can't be
        // right.
        if (elements % unit->second != 0)
            return "its tensor " + std::to_string(t + 1) + " is damaged";
        if (!in.skip(nameLength))
            return cutShort(size);
        // For q4_0, 384 elements make 12 blocks of 18 bytes, which is 216 bytes.
        const int64_t data = elements / unit->second * unit->first;
        // Tested ahead of the skip so the sentence can name the size needed so far. It says "or
        // more" because later tensors are not counted yet.
        if (in.pos() + data > size)
            return "the file is cut short (" + std::to_string(size) + " bytes of the " +
                   std::to_string(in.pos() + data) + " or more its header declares)";
        in.skip(data);
    }
    // After the last expected tensor the file must end; leftover bytes mean it doesn't match its
    // header.
    if (in.pos() != size)
        return "the file holds " + std::to_string(size - in.pos()) + " bytes more than its header declares";
    return {};
}

}  // namespace pel::auris
