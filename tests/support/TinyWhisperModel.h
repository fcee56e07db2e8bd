// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A speech model in the engine's file format ("ggml" magic, hyper-parameters,
// mel filters, vocabulary, then named tensors), made of random weights and
// small enough to write in a test. Plain C++: the engine library's own tests
// have no Qt. Only what holds for any weights can be asserted on what it
// transcribes.

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace pel::test {

struct TinyWhisperShape {
    // 51865 entries make a multilingual vocabulary, which language detection needs.
    int32_t vocab = 51865;
    int32_t audioCtx = 1500;  // 30 s windows, as the engine's mel input is cut
    int32_t state = 64;
    int32_t heads = 2;
    int32_t audioLayers = 2;
    int32_t textCtx = 64;  // at most 28 tokens a window: runs stay short whatever the weights say
    // Not 2: the engine takes a two-layer decoder for a distilled model and turns timestamps off.
    int32_t textLayers = 3;
    int32_t mels = 80;
    int32_t ffts = 201;
    int32_t fileWords = 256;  // vocabulary entries written; the engine names the rest
};

class TinyWhisperModel {
public:
    explicit TinyWhisperModel(TinyWhisperShape shape = {}, uint32_t seed = 1) : m_shape(shape), m_random(seed) {}

    std::string bytes()
    {
        m_out.clear();
        const TinyWhisperShape& s = m_shape;
        u32(0x67676d6cu);
        for (int32_t v : {s.vocab, s.audioCtx, s.state, s.heads, s.audioLayers, s.textCtx, s.state, s.heads,
                          s.textLayers, s.mels, int32_t(0)})
            i32(v);
        i32(s.mels);
        i32(s.ffts);
        for (int64_t i = 0; i < int64_t(s.mels) * s.ffts; ++i)
            f32(std::uniform_real_distribution<float>(0.0f, 0.02f)(m_random));
        i32(s.fileWords);
        for (int32_t i = 0; i < s.fileWords; ++i) {
            const std::string w = word(i);
            u32(uint32_t(w.size()));
            m_out += w;
        }
        const int32_t n = s.state;
        tensor("encoder.positional_embedding", {n, s.audioCtx});
        tensor("encoder.conv1.weight", {3, s.mels, n});
        tensor("encoder.conv1.bias", {1, n});
        tensor("encoder.conv2.weight", {3, n, n});
        tensor("encoder.conv2.bias", {1, n});
        for (int32_t l = 0; l < s.audioLayers; ++l)
            block("encoder.blocks." + std::to_string(l) + ".", false);
        tensor("encoder.ln_post.weight", {n});
        tensor("encoder.ln_post.bias", {n});
        tensor("decoder.positional_embedding", {n, s.textCtx});
        tensor("decoder.token_embedding.weight", {n, s.vocab});
        for (int32_t l = 0; l < s.textLayers; ++l)
            block("decoder.blocks." + std::to_string(l) + ".", true);
        tensor("decoder.ln.weight", {n});
        tensor("decoder.ln.bias", {n});
        return m_out;
    }

    bool write(const std::string& path)
    {
        const std::string data = bytes();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
        return std::fclose(f) == 0 && ok;
    }

    // Entry i of the vocabulary written. The engine looks " " up by name when
    // it suppresses blank output.
    static std::string word(int32_t i)
    {
        if (i < 26)
            return std::string(1, char('a' + i));
        return i == 26 ? std::string(" ") : " w" + std::to_string(i);
    }

    // Tensors a file of this shape holds.
    int tensorCount() const { return 11 + 15 * m_shape.audioLayers + 24 * m_shape.textLayers; }

private:
    void block(const std::string& prefix, bool cross)
    {
        const int32_t n = m_shape.state;
        tensor(prefix + "mlp_ln.weight", {n});
        tensor(prefix + "mlp_ln.bias", {n});
        tensor(prefix + "mlp.0.weight", {n, 4 * n});
        tensor(prefix + "mlp.0.bias", {4 * n});
        tensor(prefix + "mlp.2.weight", {4 * n, n});
        tensor(prefix + "mlp.2.bias", {n});
        attention(prefix + "attn");
        if (cross)
            attention(prefix + "cross_attn");
    }
    void attention(const std::string& prefix)
    {
        const int32_t n = m_shape.state;
        tensor(prefix + "_ln.weight", {n});
        tensor(prefix + "_ln.bias", {n});
        tensor(prefix + ".query.weight", {n, n});
        tensor(prefix + ".query.bias", {n});
        tensor(prefix + ".key.weight", {n, n});
        tensor(prefix + ".value.weight", {n, n});
        tensor(prefix + ".value.bias", {n});
        tensor(prefix + ".out.weight", {n, n});
        tensor(prefix + ".out.bias", {n});
    }
    // Every tensor in 32-bit floats (type 0).
    void tensor(const std::string& name, const std::vector<int32_t>& dims)
    {
        i32(int32_t(dims.size()));
        i32(int32_t(name.size()));
        i32(0);
        int64_t elements = 1;
        for (int32_t d : dims) {
            i32(d);
            elements *= d;
        }
        m_out += name;
        std::uniform_real_distribution<float> weight(-0.05f, 0.05f);
        for (int64_t i = 0; i < elements; ++i)
            f32(weight(m_random));
    }
    void raw(const void* p, size_t n) { m_out.append(static_cast<const char*>(p), n); }
    void u32(uint32_t v) { raw(&v, sizeof v); }
    void i32(int32_t v) { raw(&v, sizeof v); }
    void f32(float v) { raw(&v, sizeof v); }

    TinyWhisperShape m_shape;
    std::mt19937 m_random;
    std::string m_out;
};

}  // namespace pel::test
