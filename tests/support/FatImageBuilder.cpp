// FAT images made by mkfs.fat and mtools; see the header for what the images hold.
#include "FatImageBuilder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {
namespace {

// Placeholder in queued commands that Run() swaps for the option and path of the image.
constexpr const char* kImageToken = "@IMAGE";
// fsck.fat is needed by CheckImage() only, yet Build() refuses to start without it too, because
// MissingTools() goes through the whole list.
constexpr const char* kTools[] = {"mkfs.fat", "fsck.fat", "mcopy", "mmd", "mdel", "mdeltree", "mattrib"};

// Advances the caller's state by a fixed step and returns a mixed copy of it, so repeated calls on
// one state yield the sequence.
uint64_t SplitMix64(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Hashes by hand because std::hash may differ between standard libraries, and default file
// contents have to be the same everywhere.
uint64_t SeedOf(std::string_view path) {
    uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a
    for (char c : path) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Asks mkfs.fat once per process and remembers the answer. Both output streams are searched and
// the exit code is ignored; if the tool cannot be run, the answer is no and Format() leaves the
// option out.
bool MkfsKnowsInvariant() {
    static const bool knows = [] {
        try {
            ToolResult help = RunTool({"mkfs.fat", "--help"}, EnvironmentWith({}));
            return (help.out + help.err).find("--invariant") != std::string::npos;
        } catch (const std::exception&) {
            return false;
        }
    }();
    return knows;
}

std::string Hex32(uint32_t value) {
    // Eight digits plus the terminating zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// O_TRUNC discards what an earlier Build() left, and ftruncate then extends the empty file with
// zeros that take up no disk blocks on file systems with sparse files.
void MakeSparseFile(const std::string& path, uint64_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("FatImageBuilder: cannot create " + path + ": " + std::strerror(errno));
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // close() may change errno, so it is saved for the message first.
        int saved = errno;
        close(fd);
        throw std::runtime_error("FatImageBuilder: cannot size " + path + ": " + std::strerror(saved));
    }
    close(fd);
}

// The slash check keeps siblings apart: "/DOCS/a" is under "/DOCS", while "/DOCS2/a" and "/DOCS"
// itself are not. The size comparison has to come first, as it makes the index past the folder
// name valid.
bool UnderFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

} // namespace

FatImageBuilder::FatImageBuilder(FatType type, uint64_t sizeMiB, unsigned sectorsPerCluster)
    : type_(type), sizeBytes_(sizeMiB * 1024 * 1024), sectorsPerCluster_(sectorsPerCluster),
      dir_("quenlo-fat-") {
    if (sizeMiB == 0 || sizeMiB > 4096)
        throw std::invalid_argument("FatImageBuilder: image size must be 1 to 4096 MiB");
    imagePath_ = dir_.Join("image.img");
}

// Replaces the constructor's size, so kibibyte sizes such as 1440 (1474560 bytes) are possible.
// Call it before the sized AddFile() overloads, which compare against the size set at that moment.
void FatImageBuilder::SetSizeKiB(uint64_t sizeKiB) {
    if (sizeKiB == 0 || sizeKiB > 4096ull * 1024)
        throw std::invalid_argument("FatImageBuilder: image size must be 1 KiB to 4 GiB");
    sizeBytes_ = sizeKiB * 1024;
}

void FatImageBuilder::SetBytesPerSector(unsigned bytes) {
    bytesPerSector_ = bytes;
}
void FatImageBuilder::SetVolumeId(uint32_t id) {
    volumeId_ = id;
}
void FatImageBuilder::SetLabel(std::string_view label) {
    label_ = label;
}
void FatImageBuilder::SetRootEntries(unsigned entries) {
    rootEntries_ = entries;
}
// Read by Build() during the replay, so it applies to every queued mcopy, whether queued before or
// after this call.
void FatImageBuilder::SetWritesFillHoles(bool fill) {
    writesFillHoles_ = fill;
}

// One timestamp serves the whole replay; changing it between two adds does not give the files
// different times.
void FatImageBuilder::SetTimestamp(int64_t unixSeconds) {
    timestamp_ = unixSeconds;
}

std::string FatImageBuilder::CheckedPath(std::string_view path) {
    if (path.empty() || path.front() != '/')
        throw std::invalid_argument("FatImageBuilder: volume paths start with '/': " + std::string(path));
    return std::string(path);
}

void FatImageBuilder::Queue(Operation argv) {
    operations_.push_back(std::move(argv));
}

void FatImageBuilder::AddFolder(std::string_view path) {
    Queue({"mmd", kImageToken, "::" + CheckedPath(path)});
}

// Writes the source file and updates the records now, but the image sees the file only when
// Build() replays the command. Adding a path again after deleting it takes it off the deleted
// list.
void FatImageBuilder::AddFile(std::string_view path, std::span<const uint8_t> bytes) {
    std::string target = CheckedPath(path);
    // Each add gets its own source file, so a later replacement cannot change what an earlier mcopy reads.
    std::string source = "source-" + std::to_string(operations_.size()) + ".bin";
    dir_.WriteFile(source, bytes);
    added_[target].assign(bytes.begin(), bytes.end());
    deleted_.erase(target);
    // -D o: a clash with an existing long name overwrites it instead of prompting.
    Queue({"mcopy", kImageToken, "-D", "o", dir_.Join(source), "::" + target});
}

void FatImageBuilder::AddFile(std::string_view path, uint64_t size) {
    AddFile(path, size, SeedOf(path));
}

void FatImageBuilder::AddFile(std::string_view path, uint64_t size, uint64_t seed) {
    // Refuses an impossible size before the bytes are generated. A file that passes can still fail
    // in Build(), since the FATs and folders need room too.
    if (size > sizeBytes_)
        throw std::invalid_argument("FatImageBuilder: file larger than the image: " + std::string(path));
    std::vector<uint8_t> bytes = PseudoRandomBytes(size, seed);
    AddFile(path, bytes);
}

void FatImageBuilder::AddFiles(std::string_view folder,
                               const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    std::string target = CheckedPath(folder);
    // The slash marks the target as a folder for mcopy and lets the record keys be made by
    // appending: "/DIR" and "a.txt" give "/DIR/a.txt".
    if (target.back() != '/') target += '/';
    // The sources carry the names the files get, in a staging folder of their own.
    const std::string staging = "sources-" + std::to_string(operations_.size());
    // -Q makes mcopy stop at the first file that fails instead of going on with the rest.
    Operation argv = {"mcopy", kImageToken, "-D", "o", "-Q"};
    for (const auto& [name, bytes] : files) {
        dir_.WriteFile(staging + "/" + name, bytes);
        added_[target + name] = bytes;
        deleted_.erase(target + name);
        argv.push_back(dir_.Join(staging + "/" + name));
    }
    argv.push_back("::" + target);
    Queue(std::move(argv));
}

void FatImageBuilder::Delete(std::string_view path) {
    std::string target = CheckedPath(path);
    // Only files added through this builder are recorded as deleted; the command is queued either
    // way. The entry in added_ stays, so OriginalBytes() still works for the deleted file.
    if (added_.count(target)) deleted_.insert(target);
    Queue({"mdel", kImageToken, "::" + target});
}

void FatImageBuilder::DeleteTree(std::string_view path) {
    std::string target = CheckedPath(path);
    // mdeltree reports no list of files, so the affected ones are found by path among those added.
    for (const auto& [name, bytes] : added_)
        if (UnderFolder(name, target)) deleted_.insert(name);
    Queue({"mdeltree", kImageToken, "::" + target});
}

void FatImageBuilder::SetAttributes(std::string_view path, std::string_view flags) {
    std::vector<std::string> argv = {"mattrib", kImageToken};
    size_t start = 0;
    // Splits at spaces and skips empty pieces, so "+h  -a" yields "+h" and "-a": mattrib needs
    // each flag as its own argument.
    while (start < flags.size()) {
        size_t end = flags.find(' ', start);
        if (end == std::string_view::npos) end = flags.size();
        if (end > start) argv.emplace_back(flags.substr(start, end - start));
        start = end + 1;
    }
    argv.push_back("::" + CheckedPath(path));
    Queue(std::move(argv));
}

std::vector<std::string> FatImageBuilder::Format() const {
    std::vector<std::string> argv = {"mkfs.fat", "-F"};
    switch (type_) {
    case FatType::Fat12:
        argv.push_back("12");
        break;
    case FatType::Fat16:
        argv.push_back("16");
        break;
    case FatType::Fat32:
        argv.push_back("32");
        break;
    }
    argv.insert(argv.end(), {"-S", std::to_string(bytesPerSector_), "-i", Hex32(volumeId_)});
    // Zero or empty settings are left out, which leaves the choice to mkfs.fat.
    if (sectorsPerCluster_ != 0) argv.insert(argv.end(), {"-s", std::to_string(sectorsPerCluster_)});
    if (!label_.empty()) argv.insert(argv.end(), {"-n", label_});
    if (rootEntries_ != 0) argv.insert(argv.end(), {"-r", std::to_string(rootEntries_)});
    if (MkfsKnowsInvariant()) argv.push_back("--invariant");
    argv.push_back(imagePath_);
    return argv;
}

// Turns {"mmd", "@IMAGE", "::/DOCS"} into {"mmd", "-i", path, "::/DOCS"}. Only the first
// placeholder is replaced. The mkfs.fat command has none and goes through unchanged, as Format()
// adds the path itself.
void FatImageBuilder::Run(std::vector<std::string> argv) const {
    for (size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] == kImageToken) {
            argv[i] = "-i";
            argv.insert(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, imagePath_);
            break;
        }
    }
    RunChecked(argv, ToolEnvironment(timestamp_));
}

std::vector<std::string> FatImageBuilder::ToolEnvironment(int64_t timestamp) {
    return EnvironmentWith(
        {
            "MTOOLS_SKIP_CHECK=1", // mkfs.fat geometry need not be a whole number of tracks
            "TZ=UTC",              // timestamps independent of the machine's zone
            "LC_ALL=C.UTF-8",      // paths given in UTF-8 reach long names unchanged
            "SOURCE_DATE_EPOCH=" + std::to_string(timestamp),
        },
        {"MTOOLS_NO_VFAT"});
}

// Standard error precedes standard output in the message, and both are kept because a tool may
// explain a failure on either.
void FatImageBuilder::RunChecked(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ToolResult result = RunTool(argv, env);
    if (result.exitCode != 0)
        throw std::runtime_error("FatImageBuilder: `" + CommandLine(argv) + "` failed with exit code " +
                                 std::to_string(result.exitCode) + ": " + result.err + result.out);
}

// The order matters: the tool check comes before any file is touched, the file must exist at full
// size before mkfs.fat formats it, and the operations need a formatted volume. The first failing
// command throws and leaves the image half built.
std::string FatImageBuilder::Build() {
    std::string missing = MissingTools();
    if (!missing.empty()) throw std::runtime_error("FatImageBuilder: missing tools: " + missing);
    MakeSparseFile(imagePath_, sizeBytes_);
    Run(Format());
    for (const Operation& operation : operations_) {
        // Done before every mcopy because each one may store a new hint. An AddFiles() batch is a
        // single command and gets one reset for all its files.
        if (writesFillHoles_ && type_ == FatType::Fat32 && operation.front() == "mcopy") ForgetNextFreeHint();
        Run(operation);
    }
    return imagePath_;
}

// Finds the FSInfo sector through the boot sector: bytes 11 and 12 hold the sector size, 48 and 49
// the FSInfo sector number. With 512-byte sectors and FSInfo in sector 1, the hint lies at 512 +
// 492 = 1004.
void FatImageBuilder::ForgetNextFreeHint() const {
    // Opened for both reading and writing, which keeps the existing contents; output mode alone
    // would truncate the image.
    std::fstream image(imagePath_, std::ios::binary | std::ios::in | std::ios::out);
    uint8_t boot[64] = {};
    image.read(reinterpret_cast<char*>(boot), sizeof boot);
    const uint64_t bytesPerSector = boot[11] | boot[12] << 8;
    const uint64_t fsInfoSector = boot[48] | boot[49] << 8;
    const char unknown[4] = {'\xFF', '\xFF', '\xFF', '\xFF'};
    image.seekp(std::streamoff(fsInfoSector * bytesPerSector + 492));
    image.write(unknown, sizeof unknown);
    // One check is enough for the steps above: a failed open or read leaves the stream in a failed
    // state, and the later calls then do nothing.
    if (!image) throw std::runtime_error("FatImageBuilder: cannot write the FSInfo sector of " + imagePath_);
}

// The path must match the one used when adding, character for character. The reference shows new
// contents if the same path is added again.
const std::vector<uint8_t>& FatImageBuilder::OriginalBytes(std::string_view path) const {
    auto it = added_.find(std::string(path));
    if (it == added_.end())
        throw std::out_of_range("FatImageBuilder: no file was added at " + std::string(path));
    return it->second;
}

// Takes eight bytes from each word, lowest first, so the result does not depend on the machine's
// byte order. Ten bytes use one full word and two bytes of the next. With the same seed, a shorter
// result is a prefix of a longer one.
std::vector<uint8_t> FatImageBuilder::PseudoRandomBytes(uint64_t size, uint64_t seed) {
    std::vector<uint8_t> bytes(size);
    uint64_t state = seed;
    for (uint64_t i = 0; i < size; i += 8) {
        uint64_t word = SplitMix64(state);
        for (uint64_t j = 0; j < 8 && i + j < size; ++j)
            bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
    }
    return bytes;
}

std::string FatImageBuilder::MissingTools() {
    std::string missing;
    for (const char* tool : kTools) {
        if (FindTool(tool).empty()) {
            if (!missing.empty()) missing += ", ";
            missing += tool;
        }
    }
    return missing;
}

ToolResult FatImageBuilder::CheckImage(const std::string& imagePath) {
    return RunTool({"fsck.fat", "-n", imagePath}, EnvironmentWith({"LC_ALL=C.UTF-8"}));
}

std::vector<uint8_t> FatImageBuilder::ExtractFile(const std::string& imagePath, std::string_view path) {
    TempDir out("quenlo-extract-");
    std::string target = out.Join("file");
    // Being static, this has no image path for Run() to fill in, so it passes -i directly.
    // Timestamp 0 will do, as the image is only read.
    RunChecked({"mcopy", "-i", imagePath, "-n", "::" + CheckedPath(path), target}, ToolEnvironment(0));
    // The bytes are read into the return value before the temporary folder object is destroyed.
    return ReadFileBytes(target);
}

} // namespace testsupport
