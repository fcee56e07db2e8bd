// SPDX-License-Identifier: GPL-3.0-or-later
#include "TinyCt2Model.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <utility>

namespace pel::test {

namespace {

// The engine's data type numbers.
enum class DType : uint8_t { Float32 = 0, Int8 = 1 };

struct Variable {
    std::string name;
    std::vector<uint32_t> shape;
    DType type = DType::Float32;
    std::vector<float> floats;
    int8_t byte = 0;  // an Int8 scalar
};

class Writer {
public:
    explicit Writer(std::ofstream& out) : m_out(out) {}
    template <typename T>
    void put(T value)
    {
        m_out.write(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // Length with the terminating zero, then the bytes and the zero.
    void text(const std::string& s)
    {
        put(static_cast<uint16_t>(s.size() + 1));
        m_out.write(s.c_str(), static_cast<std::streamsize>(s.size() + 1));
    }

private:
    std::ofstream& m_out;
};

class Builder {
public:
    Builder(unsigned seed, uint32_t d) : m_random(seed), m_d(d) {}

    void flag(const std::string& name, int8_t value) { m_vars.push_back({name, {}, DType::Int8, {}, value}); }
    void scalar(const std::string& name, float value) { m_vars.push_back({name, {}, DType::Float32, {value}, 0}); }
    void matrix(const std::string& name, std::vector<uint32_t> shape, std::vector<float> values)
    {
        m_vars.push_back({name, std::move(shape), DType::Float32, std::move(values), 0});
    }
    // Small random weights: the layers add little to what passes through them.
    void random(const std::string& name, std::vector<uint32_t> shape)
    {
        std::uniform_real_distribution<float> small(-0.02f, 0.02f);
        size_t n = 1;
        for (uint32_t s : shape)
            n *= s;
        std::vector<float> values(n);
        for (float& v : values)
            v = small(m_random);
        matrix(name, std::move(shape), std::move(values));
    }
    void zeros(const std::string& name, uint32_t n) { matrix(name, {n}, std::vector<float>(n, 0.0f)); }
    void layerNorm(const std::string& scope)
    {
        matrix(scope + "/gamma", {m_d}, std::vector<float>(m_d, 1.0f));
        zeros(scope + "/beta", m_d);
    }
    void dense(const std::string& scope, uint32_t out, uint32_t in)
    {
        random(scope + "/weight", {out, in});
        zeros(scope + "/bias", out);
    }
    void feedForward(const std::string& scope)
    {
        layerNorm(scope + "/layer_norm");
        dense(scope + "/linear_0", 2 * m_d, m_d);
        dense(scope + "/linear_1", m_d, 2 * m_d);
    }
    void selfAttention(const std::string& scope)
    {
        layerNorm(scope + "/layer_norm");
        dense(scope + "/linear_0", 3 * m_d, m_d);
        dense(scope + "/linear_1", m_d, m_d);
    }

    const std::vector<Variable>& variables() const { return m_vars; }

private:
    std::mt19937 m_random;
    uint32_t m_d;
    std::vector<Variable> m_vars;
};

}  // namespace

bool writeTinyCt2Model(const std::string& dir, const TinyCt2Model& model)
{
    const auto vocab = static_cast<uint32_t>(model.vocabulary.size());
    // One dimension per token, so that every token's embedding is its own axis.
    const uint32_t d = std::max<uint32_t>(32, (vocab + 1) / 2 * 2);
    auto idOf = [&](const std::string& token) {
        const auto it = std::find(model.vocabulary.begin(), model.vocabulary.end(), token);
        return static_cast<uint32_t>(it - model.vocabulary.begin());
    };
    const uint32_t end = idOf("</s>");

    Builder b(model.seed, d);
    for (const std::string side : {"encoder", "decoder"}) {
        b.flag(side + "/num_heads", 2);
        b.flag(side + "/pre_norm", 1);
        b.flag(side + "/activation", 0);  // ReLU
    }
    b.flag("encoder/embeddings_merge", 0);
    b.random("encoder/embeddings/weight", {vocab, d});
    b.selfAttention("encoder/layer_0/self_attention");
    b.feedForward("encoder/layer_0/ffn");
    b.layerNorm("encoder/layer_norm");

    // Decoder input: a large one-hot per token, so the layers' small random
    // contributions and the position encodings do not change which axis leads.
    std::vector<float> embeddings(size_t(vocab) * d, 0.0f);
    for (uint32_t t = 0; t < vocab; ++t)
        embeddings[size_t(t) * d + t] = 1.0f;
    b.matrix("decoder/embeddings/weight", {vocab, d}, std::move(embeddings));
    b.scalar("decoder/scale_embeddings", 50.0f);
    b.selfAttention("decoder/layer_0/self_attention");
    b.layerNorm("decoder/layer_0/attention/layer_norm");
    b.dense("decoder/layer_0/attention/linear_0", d, d);
    b.dense("decoder/layer_0/attention/linear_1", 2 * d, d);
    b.dense("decoder/layer_0/attention/linear_2", d, d);
    b.feedForward("decoder/layer_0/ffn");
    b.layerNorm("decoder/layer_norm");

    // Output row of token j reads the axis of every token that j follows.
    std::vector<float> projection(size_t(vocab) * d, 0.0f);
    for (uint32_t t = 0; t < vocab; ++t) {
        const std::string& token = model.vocabulary[t];
        const auto next = model.successor.find(token);
        const uint32_t to = next == model.successor.end() ? end : idOf(next->second);
        projection[size_t(to) * d + t] = 1.0f;
        if (const auto other = model.second.find(token); other != model.second.end())
            projection[size_t(idOf(other->second)) * d + t] = 1.0f;
    }
    b.matrix("decoder/projection/weight", {vocab, d}, std::move(projection));
    // The layer norm before the output makes every axis but the leading one
    // negative, and the end token's row reads many axes: lift it, so that as
    // a second choice it still beats tokens nothing leads to.
    std::vector<float> bias(vocab, 0.0f);
    bias[end] = 2.0f;
    b.matrix("decoder/projection/bias", {vocab}, std::move(bias));

    {
        std::ofstream out(dir + "/model.bin", std::ios::binary | std::ios::trunc);
        Writer w(out);
        w.put<uint32_t>(model.binaryVersion);
        w.text("TransformerSpec");
        w.put<uint32_t>(7);  // the layout revision of a TransformerSpec model
        w.put(static_cast<uint32_t>(b.variables().size()));
        for (const Variable& v : b.variables()) {
            w.text(v.name);
            w.put(static_cast<uint8_t>(v.shape.size()));
            for (uint32_t s : v.shape)
                w.put(s);
            w.put(static_cast<uint8_t>(v.type));
            if (v.type == DType::Int8) {
                w.put<uint32_t>(1);
                w.put(v.byte);
            } else {
                w.put(static_cast<uint32_t>(v.floats.size() * sizeof(float)));
                out.write(reinterpret_cast<const char*>(v.floats.data()),
                          static_cast<std::streamsize>(v.floats.size() * sizeof(float)));
            }
        }
        w.put<uint32_t>(0);  // no aliases
        if (!out)
            return false;
    }
    {
        std::ofstream out(dir + "/config.json", std::ios::trunc);
        out << R"({"add_source_bos": false, "add_source_eos": false, "bos_token": "<s>", )"
            << R"("decoder_start_token": "</s>", "eos_token": "</s>", "unk_token": "<unk>"})" << '\n';
        if (!out)
            return false;
    }
    std::ofstream out(dir + "/shared_vocabulary.txt", std::ios::trunc);
    for (const std::string& token : model.vocabulary)
        out << token << '\n';
    return static_cast<bool>(out);
}

}  // namespace pel::test
