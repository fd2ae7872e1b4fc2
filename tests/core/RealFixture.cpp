// Fixture pieces of the core tests with the real Fat32.
#include "RealFixture.h"

#include "Skips.h"
#include "ToolRunner.h"

#include <dlfcn.h>
#include <fstream>

namespace coretest {

using testsupport::FatImageBuilder;
using testsupport::FatType;

// Builds the media that scans with the real Fat32 bundle run on. MakeCarvable generates a few
// small pictures and an archive; MountCarvableCard puts them on a FAT32 card, deleted on request,
// while WholeDiskScan spreads them over a partitioned disk, the first as a deleted file in the
// volume and the others in raw sectors behind it. An empty file list means a tool was missing or
// failed, and WholeDiskScan then skips.
std::string BuiltFat32() {
    return BuiltAppFolder() + "/Contents/PlugIns/Fat32.bundle";
}

bool Fat32Loaded() {
    const std::string so = BuiltFat32() + "/Contents/Linux/Fat32.so";
    // RTLD_NOLOAD yields a handle only if the bundle is already in the process, so asking never
    // loads it. The handle still counts as a reference and has to be closed.
    void* handle = dlopen(so.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

uint32_t Sectors(size_t size) {
    // Rounds up: 512 bytes take 1 sector, 513 take 2, and 0 take none.
    return uint32_t((size + 511) / 512);
}

NamedFiles MakeCarvable(const testsupport::TempDir& dir) {
    const std::vector<std::vector<std::string>> commands = {
        {"convert", "-seed", "5", "-size", "96x64", "plasma:fractal", "p.png"},
        {"convert", "p.png", "-quality", "85", "p.jpg"},
        {"convert", "-seed", "6", "-size", "64x96", "plasma:fractal", "-quality", "70", "q.jpg"},
        {"sh", "-c", "head -c 3000 /dev/zero | tr '\\0' 'z' > notes.txt && zip -q -X z.zip notes.txt"},
    };
    for (const std::vector<std::string>& argv : commands) {
        // For the last command this finds only `sh`; a missing zip shows up as a failed exit code
        // below.
        if (testsupport::FindTool(argv[0]).empty()) return {};
        // The final "sh" becomes $0, so the command's own words arrive as "$@" and are not parsed
        // a second time.
        std::vector<std::string> shell = {"sh", "-c", "cd '" + dir.Path() + "' && exec \"$@\"", "sh"};
        shell.insert(shell.end(), argv.begin(), argv.end());
        if (testsupport::RunTool(shell, testsupport::EnvironmentWith({})).exitCode != 0) return {};
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const char* name : {"p.png", "p.jpg", "q.jpg", "z.zip"})
        files.emplace_back(name, testsupport::ReadFileBytes(dir.Join(name)));
    return files;
}

std::string MountCarvableCard(Volumes& volumes, const NamedFiles& files, bool deleted) {
    FatImageBuilder builder(FatType::Fat32, 40, 1);
    for (const auto& [name, bytes] : files)
        builder.AddFile("/" + name, bytes);
    // Deleting starts only after every file has been added, so no later file can take over freed
    // clusters.
    if (deleted)
        for (const auto& file : files)
            builder.Delete("/" + file.first);
    const std::string image = builder.Build();
    volumes.MountImage(image, "sdz1", kCard);
    return image;
}

void WholeDiskScan::SetUp() {
    RealScan::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here.
    if (IsSkipped() || HasFatalFailure()) return;
    if (testsupport::FindTool("sfdisk").empty()) QUENLO_SKIP_FOR_MISSING() << "missing sfdisk";
    files = MakeCarvable(dir);
    if (files.empty()) QUENLO_SKIP_FOR_MISSING() << "missing ImageMagick or zip";
    FatImageBuilder builder(FatType::Fat32, 40, 1);
    builder.AddFile("/" + files[0].first, files[0].second);
    builder.Delete("/" + files[0].first);
    const std::vector<uint8_t> volume = testsupport::ReadFileBytes(builder.Build());
    constexpr uint64_t kPartition = 2048;
    // With a volume of 81920 sectors the first raw file starts at 2048 + 81920 + 64 = 84032. Each
    // next one follows after the file's rounded-up sectors and a gap of 17, so files never touch.
    uint64_t free = kPartition + volume.size() / 512 + 64;
    std::vector<std::pair<uint64_t, const std::vector<uint8_t>*>> placed;
    for (size_t i = 1; i < files.size(); ++i) {
        placed.emplace_back(free, &files[i].second);
        free += Sectors(files[i].second.size()) + 17;
    }
    sectors = uint32_t(free + 64);
    diskImage = dir.Join("disk.img");
    {
        std::ofstream disk(diskImage, std::ios::binary);
        // Writing just the last byte gives the file its full length, with zeros in between; the
        // scope closes it before sfdisk opens it.
        disk.seekp(std::streamoff(uint64_t(sectors) * 512 - 1));
        disk.put('\0');
    }
    const std::string layout = dir.Join("layout.sfdisk");
    std::ofstream(layout) << "label: dos\nstart=" << kPartition << ", size=" << volume.size() / 512
                          << ", type=c\n";
    const testsupport::ToolResult sf = testsupport::RunTool(
        {"sh", "-c", "sfdisk -q '" + diskImage + "' < '" + layout + "'"}, testsupport::EnvironmentWith({}));
    ASSERT_EQ(0, sf.exitCode) << sf.err;
    // Opened for reading and writing because output alone would truncate the file and lose the
    // partition table.
    std::fstream disk(diskImage, std::ios::binary | std::ios::in | std::ios::out);
    disk.seekp(std::streamoff(kPartition * 512));
    disk.write(reinterpret_cast<const char*>(volume.data()), std::streamsize(volume.size()));
    for (const auto& [sector, bytes] : placed) {
        disk.seekp(std::streamoff(sector * 512));
        disk.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    }
    // Flushes the written data before the image is offered as a device.
    disk.close();
    volumes.root.AddDevice("sdy", diskImage);
    volumes.root.AddBlockDevice("sdy", 8, 16);
}

} // namespace coretest
