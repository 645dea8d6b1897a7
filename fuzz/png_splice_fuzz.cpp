// Hides a text in a PNG both ways, copying the compressed rows below it and writing every row
// again: both must be refused, or both give the same pixels and texts. The input is a PNG file
// as it comes, or (when it does not start as one) the description of a picture: its size, kind
// and samples, written by the program's writer, then its image data cut into chunks and changed
// where the input says, so that the copy's proof meets long streams of many blocks.
#include "FileError.h"
#include "PngFile.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

using namespace mirovant;

namespace {

using FileBytes = std::vector<std::uint8_t>;

std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

void putChunk(FileBytes& file, const char* type, const std::uint8_t* body, std::size_t size) {
    const auto put = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) file.push_back(std::uint8_t(v >> s));
    };
    put(static_cast<std::uint32_t>(size));
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body, body + size);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0) crc = crc32(crc, body, static_cast<uInt>(size));
    put(static_cast<std::uint32_t>(crc));
}

// A picture from the description in data (at least 8 bytes).
FileBytes describedPicture(const std::uint8_t* data, std::size_t size) {
    const int width = 48 + data[1] % 208, height = 48 + data[2] % 208;
    const bool alpha = data[3] & 1;
    const int kind = data[4] % 3; // photo, flat drawing, noise
    const std::size_t chunkLength = 1 + std::size_t(data[5]) * 211;
    const int channels = alpha ? 4 : 3;
    FileBytes file;
    {
        PngWriter writer(
            [&](std::span<const std::uint8_t> b) { file.insert(file.end(), b.begin(), b.end()); },
            width, height, alpha, nullptr);
        std::minstd_rand random(static_cast<unsigned>(data[6] * 256 + data[7] + 1));
        FileBytes row(std::size_t(width) * channels);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    int v = kind == 0
                                ? int(128 + 60 * std::sin(x / 17.0 + c) * std::cos(y / 13.0)) +
                                      int(random() % 5)
                            : kind == 1 ? ((x / 9 + y / 7) % 3) * 100 + (x * y % 13 == 0 ? 7 : 0)
                                        : int(random());
                    row[std::size_t(x) * channels + c] = static_cast<std::uint8_t>(v);
                }
            writer.writeRow(row.data());
        }
        writer.finish(nullptr);
    }
    // The image data gathered, changed at the places the rest of the input names, and cut into
    // chunks of the length it names.
    FileBytes stream, out(file.begin(), file.begin() + 8), after;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = bigEndian(&file[at]);
        const std::uint8_t* body = &file[at + 8];
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
            stream.insert(stream.end(), body, body + length);
        else
            putChunk(stream.empty() ? out : after, reinterpret_cast<const char*>(&file[at + 4]),
                     body, length);
        at += 12 + length;
    }
    for (std::size_t i = 8; i + 3 <= size && !stream.empty(); i += 3) {
        const std::size_t place = (std::size_t(data[i]) << 8 | data[i + 1]) * 7 % stream.size();
        stream[place] ^= data[i + 2];
    }
    for (std::size_t at = 0; at < stream.size(); at += chunkLength)
        putChunk(out, "IDAT", &stream[at], std::min(chunkLength, stream.size() - at));
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

struct Outcome {
    bool refused = false;
    FileBytes samples;
    std::vector<FileBytes> texts;
};

// The text hidden one way, and the written file decoded whole.
Outcome hideAndDecode(const FileBytes& source, bool copyTail) {
    Outcome outcome;
    FileBytes file;
    try {
        PngReader png(source);
        NullProgress none;
        static const std::uint8_t text[] = {'f', 'u', 'z', 0};
        // Written to a memory file, then read back from it.
        const int fd = ::memfd_create("out.png", 0);
        if (fd < 0) std::abort();
        try {
            FileSink out(fd, systemFileCalls());
            if (!hideInPng(png, text, out, none, nullptr, nullptr, copyTail)) {
                ::close(fd);
                outcome.refused = true;
                return outcome;
            }
            file.resize(out.written());
            if (::pread(fd, file.data(), file.size(), 0) != ssize_t(file.size())) std::abort();
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    } catch (const FileError&) {
        outcome.refused = true;
        return outcome;
    } catch (const std::bad_alloc&) { // memory the system refuses
        outcome.refused = true;
        return outcome;
    }
    // What was written is read back whole, every chunk checked: it must be a sound file.
    PngReader written(file);
    const std::size_t rowBytes = std::size_t(written.width()) * written.channels();
    outcome.samples.resize(rowBytes * written.height());
    for (int y = 0; y < written.height(); ++y) written.readRow(&outcome.samples[y * rowBytes]);
    written.finish();
    for (const auto& text : written.chunks().texts) outcome.texts.push_back(text.body);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    FileBytes source;
    if (size >= 8 && std::memcmp(data, signature, 8) == 0)
        source.assign(data, data + size);
    else if (size >= 8)
        source = describedPicture(data, size);
    else
        return 0;
    try {
        PngReader probe(source);
        if (std::int64_t(probe.width()) * probe.height() > 1 << 18) return 0;
    } catch (const FileError&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const Outcome whole = hideAndDecode(source, false);
    const Outcome copied = hideAndDecode(source, true);
    if (whole.refused != copied.refused) std::abort();
    if (whole.samples != copied.samples || whole.texts != copied.texts) std::abort();
    return 0;
}
