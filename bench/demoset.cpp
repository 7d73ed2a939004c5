// Building the demo content set, beside a plain baseline measured in the same run:
//   the whole set from its readable sources (tables, characters, map, sky, pictures, tones) and
//     packed into the archive the client opens
//   vs. writing the same bytes, file by file, into a folder and packing that.
// The difference is what generating the content costs over only putting it on disk.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tools/mkdata/mkdata_lib.h"
#include "tools/vfs/vfs_lib.h"

namespace {

namespace fs = std::filesystem;

const std::string DEMO_SOURCES = std::string(ZERATH_SOURCE_DIR) + "/tools/mkdata/demo";

fs::path benchFolder(const char* name) {
    return fs::temp_directory_path() /
           ("demoset_bench_" + std::string(name) + "_" + std::to_string(::getpid()));
}

// The built set's files, read once: what the plain writer puts on disk.
std::map<fs::path, std::string> builtFiles() {
    const fs::path out = benchFolder("reference");
    fs::remove_all(out);
    std::string error;
    MkData::buildFolder(DEMO_SOURCES, out.string(), &error);
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[fs::relative(e.path(), out)] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove_all(out);
    return files;
}

void BM_BuildDemoSetFromSources(benchmark::State& state) {
    const fs::path root = benchFolder("build");
    size_t bytes = 0;
    for (auto _ : state) {
        fs::remove_all(root);
        std::string error;
        if (!MkData::buildFolder(DEMO_SOURCES, (root / "src").string(), &error) ||
            !VfsTool::pack((root / "src").string(), (root / "out").string(), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        bytes = fs::file_size(root / "out" / "data" / "data.vfs");
    }
    fs::remove_all(root);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BuildDemoSetFromSources)->Unit(benchmark::kMillisecond);

void BM_PlainWriteOfTheSameBytes(benchmark::State& state) {
    const std::map<fs::path, std::string> files = builtFiles();
    const fs::path root = benchFolder("plain");
    for (auto _ : state) {
        fs::remove_all(root);
        for (const auto& [path, bytes] : files) {
            fs::create_directories((root / "src" / path).parent_path());
            std::ofstream(root / "src" / path, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::string error;
        if (!VfsTool::pack((root / "src").string(), (root / "out").string(), &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    fs::remove_all(root);
    state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_PlainWriteOfTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
