// SPDX-License-Identifier: GPL-3.0-or-later
// Model files made for the engine library's tests, in a folder of this process.
#pragma once

#include "tests/support/TinyWhisperModel.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pel::test {

// The check reads only sizes, so a model for it may be tiny in every way.
inline TinyWhisperShape smallShape()
{
    TinyWhisperShape s;
    s.vocab = 300;
    s.audioCtx = 16;
    s.textCtx = 8;
    s.state = 8;
    s.heads = 1;
    s.audioLayers = 1;
    s.textLayers = 1;
    s.mels = 4;
    s.ffts = 5;
    s.fileWords = 30;
    return s;
}

inline std::filesystem::path modelFolder()
{
    // Removed with the process's statics, so runs leave nothing behind.
    struct Folder {
        std::filesystem::path path;
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("pel-auris-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return Folder{d};
    }();
    return dir.path;
}

inline std::string writeModelFile(const std::string& name, const std::string& bytes)
{
    const std::string path = (modelFolder() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// A whole file of the small shape, which the engine double is handed.
inline const std::string& smallModelPath()
{
    static const std::string path = writeModelFile("small.bin", TinyWhisperModel(smallShape()).bytes());
    return path;
}

}  // namespace pel::test

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pel::test {

// Words for every text token, so that whatever the weights pick reads as text.
inline TinyWhisperShape speakingShape()
{
    TinyWhisperShape s;
    s.fileWords = 50257;
    return s;
}

// `seconds` of espeak-ng speech as the engine takes it (mono, 16 kHz, floats),
// padded with silence or cut; empty when espeak-ng cannot be run here.
inline std::vector<float> spokenSamples(int seconds)
{
    const std::string wav = (modelFolder() / "speech.wav").string();
    const std::string command = "espeak-ng -s 150 -w '" + wav +
                                "' 'The river was quiet this morning, and the boats stayed in the harbour "
                                "until the fog had lifted.' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream in(wav, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // RIFF chunks: "fmt " gives the rate, "data" the 16-bit mono samples.
    uint32_t rate = 0;
    std::vector<int16_t> pcm;
    for (size_t at = 12; at + 8 <= data.size();) {
        uint32_t length = 0;
        std::memcpy(&length, data.data() + at + 4, 4);
        const std::string id = data.substr(at, 4);
        const size_t body = at + 8;
        if (id == "fmt " && body + 8 <= data.size())
            std::memcpy(&rate, data.data() + body + 4, 4);
        if (id == "data") {
            const size_t n = std::min<size_t>(length, data.size() - body) / 2;
            pcm.resize(n);
            std::memcpy(pcm.data(), data.data() + body, n * 2);
        }
        at = body + length + (length & 1u);
    }
    if (rate == 0 || pcm.empty())
        return {};
    std::vector<float> out(size_t(seconds) * 16000, 0.0f);
    for (size_t i = 0; i < out.size(); ++i) {
        const double source = double(i) * rate / 16000.0;
        const size_t j = size_t(source);
        if (j + 1 >= pcm.size())
            break;
        const double f = source - double(j);
        out[i] = float(((1.0 - f) * pcm[j] + f * pcm[j + 1]) / 32768.0);
    }
    return out;
}

}  // namespace pel::test
