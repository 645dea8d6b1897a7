// mirovant-cli against cp: encoding a 100 KB text into a 4000 x 3000 picture file, timed and
// measured (peak resident memory of the child) beside a plain copy of the same file; for a PNG
// picture, beside ImageMagick re-encoding the same file (convert in.png out.png), its file size
// beside ImageMagick's for the very pixels written.

#include "support/Bmp24.h"
#include "support/PngPictures.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ChildRun {
    double seconds = 0;
    double cpuSeconds = 0; // user and system time: what a busy machine changes least
    double maxRssBytes = 0;
    int status = -1;
};

// Runs a program with its output thrown away; times it and takes its peak resident memory.
ChildRun runChild(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        rusage usage{};
        int status = 0;
        wait4(pid, &status, 0, &usage);
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
        run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        run.maxRssBytes = static_cast<double>(usage.ru_maxrss) * 1024.0; // kilobytes on Linux
        run.status = status;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Peak resident memory of one run, in bytes, as /usr/bin/time measures it; this is exact
// because time itself is the small parent. Falls back to the child's own rusage.
double peakMemory(const fs::path& dir, std::vector<std::string> args) {
    const std::string report = (dir / "time.txt").string();
    if (!fs::exists("/usr/bin/time")) return runChild(args).maxRssBytes;
    args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
    if (runChild(args).status != 0) return -1;
    std::ifstream in(report);
    double kb = -1;
    in >> kb;
    return kb * 1024.0;
}

// About 100 KB of Polish UTF-8 lines.
void writeText(const fs::path& path, std::size_t bytes) {
    const std::string line = "Zażółć gęślą jaźń, pchnąć w tę łódź jeża lub ośm skrzyń fig.\n";
    std::string text;
    while (text.size() + line.size() <= bytes) text += line;
    std::ofstream(path, std::ios::binary) << text;
}

struct Files {
    fs::path dir, picture, text, copyOut, encodeOut;
    std::uintmax_t pictureBytes = 0;
    explicit Files(bool topDown = false) {
        std::string pattern = (fs::temp_directory_path() / "mirovant-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        picture = dir / "picture.bmp";
        text = dir / "text.txt";
        copyOut = dir / "copy.bmp";
        encodeOut = dir / "encoded.bmp";
        // Written row by row, so that this process stays small: a child's peak memory as the
        // system reports it can include its parent's.
        mirovant::test::writeBmp24(picture, {.width = 4000, .height = 3000, .topDown = topDown});
        writeText(text, 100 * 1024);
        pictureBytes = fs::file_size(picture);
    }
    ~Files() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// Argument 1: a top-down file, whose untouched rows are copied one row at a time.
void BM_EncodeVsCp(benchmark::State& state) {
    Files files(state.range(0) != 0);
    double cpSeconds = 0, syncedSeconds = 0, encodeSeconds = 0, cpRss = 0, encodeRss = 0;
    for (auto _ : state) {
        fs::remove(files.copyOut);
        fs::remove(files.encodeOut);
        const ChildRun cp = runChild({"cp", files.picture, files.copyOut});
        fs::remove(files.copyOut);
        // The bitmap writer flushes the file to disk before it replaces the target, as a copy
        // made with conv=fsync does; this shows what that flush alone costs here.
        const ChildRun synced = runChild({"dd", "if=" + files.picture.string(),
                                          "of=" + files.copyOut.string(), "bs=4M", "conv=fsync"});
        syncedSeconds += synced.seconds;
        const ChildRun encode = runChild({MIROVANT_CLI, "encode", "-f", files.picture,
                                          files.encodeOut, "--text-file", files.text});
        if (cp.status != 0 || encode.status != 0) {
            state.SkipWithError("a run failed");
            break;
        }
        cpSeconds += cp.seconds;
        encodeSeconds += encode.seconds;
        state.SetIterationTime(encode.seconds);
    }
    cpRss = peakMemory(files.dir, {"cp", files.picture, files.copyOut});
    encodeRss = peakMemory(files.dir, {MIROVANT_CLI, "encode", "-f", files.picture, files.encodeOut,
                                       "--text-file", files.text});
    const double n = static_cast<double>(state.iterations());
    const double fileBytes = static_cast<double>(files.pictureBytes);
    state.counters["fileMB"] = fileBytes / 1e6;
    state.counters["cp_ms"] = 1e3 * cpSeconds / n;
    state.counters["vsCp"] = encodeSeconds / cpSeconds;
    state.counters["syncedCp_ms"] = 1e3 * syncedSeconds / n;
    state.counters["vsSyncedCp"] = encodeSeconds / syncedSeconds;
    state.counters["cpRssMB"] = cpRss / 1e6;
    state.counters["rssMB"] = encodeRss / 1e6;
    state.counters["rssOverFile"] = encodeRss / fileBytes;
}

// Decoding the same text back, for comparison with the copy as well.
void BM_DecodeVsCp(benchmark::State& state) {
    Files files;
    if (runChild({MIROVANT_CLI, "encode", "-f", files.picture, files.encodeOut, "--text-file",
                  files.text})
            .status != 0) {
        state.SkipWithError("encode failed");
        return;
    }
    double cpSeconds = 0, decodeSeconds = 0, decodeRss = 0;
    for (auto _ : state) {
        fs::remove(files.copyOut);
        const ChildRun cp = runChild({"cp", files.picture, files.copyOut});
        const ChildRun decode = runChild({MIROVANT_CLI, "decode", files.encodeOut});
        cpSeconds += cp.seconds;
        decodeSeconds += decode.seconds;
        state.SetIterationTime(decode.seconds);
    }
    decodeRss = peakMemory(files.dir, {MIROVANT_CLI, "decode", files.encodeOut});
    state.counters["cp_ms"] = 1e3 * cpSeconds / static_cast<double>(state.iterations());
    state.counters["vsCp"] = decodeSeconds / cpSeconds;
    state.counters["rssMB"] = decodeRss / 1e6;
    state.counters["rssOverFile"] = decodeRss / static_cast<double>(files.pictureBytes);
}

// A 4000 x 3000 PNG that compresses like a photograph (or, with screenshot, a 4-bit palette
// screenshot), a text of 100 KB (or, with shortText, of 17 bytes) to hide in it, and the same
// picture re-encoded by ImageMagick, whose time is the yardstick; ImageMagick's file for the
// very pixels written (convert encoded.png) is the yardstick of the size.
struct PngFiles {
    mirovant::test::TempDir dir;
    fs::path picture = dir.root() / "picture.png", text = dir.root() / "text.txt",
             encoded = dir.root() / "encoded.png", converted = dir.root() / "converted.png",
             samePixels = dir.root() / "same-pixels.png";
    explicit PngFiles(bool screenshot = false, bool shortText = false) {
        if (screenshot)
            mirovant::test::writeScreenshotPng(picture, 4000, 3000);
        else
            mirovant::test::writePhotoPng(picture, 4000, 3000);
        if (shortText)
            std::ofstream(text, std::ios::binary) << "Spotkanie o 17:00";
        else
            writeText(text, 100 * 1024);
    }
    std::vector<std::string> encode() const {
        return {MIROVANT_CLI, "encode", "-f", picture, encoded, "--text-file", text};
    }
};

constexpr double kDecodedPngBytes = 4000.0 * 3000 * 3;

// Arguments: 1 for the screenshot, 1 for the short text.
void BM_PngEncodeVsConvert(benchmark::State& state) {
    PngFiles files(state.range(0) == 1, state.range(1) == 1);
    state.SetLabel(std::string(state.range(0) ? "screenshot" : "photo") +
                   (state.range(1) ? ", short text" : ", 100 KB"));
    double convertSeconds = 0, encodeSeconds = 0, convertCpu = 0, encodeCpu = 0;
    for (auto _ : state) {
        const ChildRun convert = runChild({"convert", files.picture, files.converted});
        const ChildRun encode = runChild(files.encode());
        if (convert.status != 0 || encode.status != 0) {
            state.SkipWithError("a run failed (is ImageMagick installed?)");
            return;
        }
        convertSeconds += convert.seconds;
        encodeSeconds += encode.seconds;
        convertCpu += convert.cpuSeconds;
        encodeCpu += encode.cpuSeconds;
        state.SetIterationTime(encode.seconds);
    }
    const double rss = peakMemory(files.dir.root(), files.encode());
    if (runChild({"convert", files.encoded, files.samePixels}).status != 0) {
        state.SkipWithError("ImageMagick could not read the picture written");
        return;
    }
    const double n = static_cast<double>(state.iterations());
    const auto size = [](const fs::path& p) { return static_cast<double>(fs::file_size(p)); };
    state.counters["convert_ms"] = 1e3 * convertSeconds / n;
    state.counters["vsConvert"] = encodeSeconds / convertSeconds;
    state.counters["cpuVsConvert"] = encodeCpu / convertCpu;
    state.counters["KB"] = size(files.encoded) / 1e3;
    state.counters["sizeVsConvert"] = size(files.encoded) / size(files.converted);
    state.counters["sizeVsSamePixels"] = size(files.encoded) / size(files.samePixels);
    state.counters["rssMB"] = rss / 1e6;
    state.counters["rssOverPixels"] = rss / kDecodedPngBytes;
}

void BM_PngDecode(benchmark::State& state) {
    PngFiles files;
    if (runChild(files.encode()).status != 0) {
        state.SkipWithError("encode failed");
        return;
    }
    const std::vector<std::string> decode = {MIROVANT_CLI, "decode", files.encoded};
    for (auto _ : state) state.SetIterationTime(runChild(decode).seconds);
    const double rss = peakMemory(files.dir.root(), decode);
    state.counters["rssMB"] = rss / 1e6;
    state.counters["rssOverPixels"] = rss / kDecodedPngBytes;
}

// The PNG photograph written as a bitmap with the 100 KB text: its rows go to their places in
// the file as they are read, the picture never held; ImageMagick's conversion is the yardstick.
void BM_PngToBitmapVsConvert(benchmark::State& state) {
    PngFiles files;
    const fs::path bitmap = files.dir.root() / "encoded.bmp",
                   converted = files.dir.root() / "converted.bmp";
    const std::vector<std::string> encode = {MIROVANT_CLI, "encode",      "-f",      files.picture,
                                             bitmap,       "--text-file", files.text};
    double convertSeconds = 0;
    for (auto _ : state) {
        const ChildRun convert = runChild({"convert", files.picture, converted});
        const ChildRun run = runChild(encode);
        if (convert.status != 0 || run.status != 0) {
            state.SkipWithError("a run failed (is ImageMagick installed?)");
            return;
        }
        convertSeconds += convert.seconds;
        state.SetIterationTime(run.seconds);
    }
    const double rss = peakMemory(files.dir.root(), encode);
    state.counters["convert_ms"] = 1e3 * convertSeconds / static_cast<double>(state.iterations());
    state.counters["rssMB"] = rss / 1e6;
    state.counters["rssOverPixels"] = rss / kDecodedPngBytes;
}

} // namespace

BENCHMARK(BM_PngToBitmapVsConvert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PngEncodeVsConvert)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_PngDecode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EncodeVsCp)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_DecodeVsCp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
