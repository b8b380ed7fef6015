// Fuzzing the archive's opening and queries on a file from outside: the
// input is the store's file, opened as the queries open it (an older layout
// is brought forward in the copy), then listed, searched and drawn. The seed
// (seeds/archive.sqlite) is a small store made by zorm archive add.
#include "tools/zorm/archive/archive_command.h"
#include "tools/zorm/archive/fleet_view.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace zorm;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zorm-archive-fuzz-" + std::to_string(getpid()) + ".sqlite"))
            .string();
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Checked<Store> opened = Store::open(path, StoreUse::query);
    if (opened.value) {
        Store& store = *opened.value;
        (void)store.list({});
        (void)store.list({"alpha", "analyzer-f64", "2026-01-01", "tag"});
        (void)store.find(1);
        const Checked<std::vector<ProgramPoint>> history = store.history("analyzer-f64", "");
        if (history.value)
            (void)trend_picture_script(*history.value, Picture{});
        const Checked<std::vector<ProgramPoint>> newest = store.newest("", "");
        if (newest.value && !newest.value->empty()) {
            (void)fleet_view(*newest.value);
            (void)store.before(newest.value->front(), 5, BaselineSettings::same);
            (void)store.before(newest.value->front(), 5, BaselineSettings::any);
            (void)store.tagged(newest.value->front(), "tag");
        }
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
    return 0;
}
