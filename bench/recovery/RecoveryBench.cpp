// recovery_bench: the command-line half of the recovery benchmark (run.py is the other half).
//
//   recovery_bench <bundle folder> <image> <output folder> <manifest>
//
// Loads the bundle by path, runs the normal scan on the image (InitialisePlugInD, ScanDrive,
// DeInitializePlugIn) and saves every file of "finished scan" with RecoverForPreview as
// <output folder><folder path><name>. The manifest gets one tab-separated line per file: RecoverForPreview's
// result, size, first cluster, the reported path and the path it was saved as (relative to the output
// folder; tab, newline and backslash escaped as \t, \n and \\). Prints "key=value" counts.
//
// The reported names come from the volume: a path component that is empty, "." or ".." becomes "_", and a
// name already saved in the same folder gets ".dup<N>" appended, so nothing lands outside the output
// folder or replaces another save.
#include "BundleScan.h"
#include "PluginMessages.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// Manifest fields are tab-separated: a tab, a newline or a backslash in a name is escaped.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string SafeComponent(const std::string& part) {
    return part.empty() || part == "." || part == ".." ? "_" : part;
}

// Creates each folder below `root` (never following a link) and returns the folder path, relative.
bool MakeFolders(const std::string& root, const std::vector<std::string>& parts, std::string& relative) {
    relative.clear();
    for (const std::string& part : parts) {
        relative += SafeComponent(part) + "/";
        const std::string full = root + "/" + relative;
        if (::mkdir(full.c_str(), 0755) != 0 && errno != EEXIST) return false;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

int Run(const std::string& bundlePath, const std::string& image, const std::string& root,
        const std::string& manifestPath) {
    bench::PluginBundle bundle(bundlePath);
    const bench::ScanOutcome scan = bundle.NormalScan(image);
    std::printf("init_result=%d\nscan_result=%d\nfinished=%d\nscan_seconds=%.6f\nreported=%zu\n",
                scan.initResult, scan.scanResult, int(scan.finished), scan.seconds, scan.files.size());
    if (scan.initResult != rc::kOk || !scan.finished) return 1;

    std::FILE* manifest = std::fopen(manifestPath.c_str(), "w");
    if (!manifest) {
        std::perror(manifestPath.c_str());
        return 1;
    }
    std::set<std::string> taken;
    size_t saved = 0, failed = 0;
    for (const bench::FoundFile& file : scan.files) {
        std::string folder;
        int result = rc::kCannotSave;
        std::string relative;
        if (MakeFolders(root, Components(file.folderPath), folder)) {
            relative = folder + SafeComponent(file.name);
            for (int n = 1; taken.count(relative); ++n)
                relative = folder + SafeComponent(file.name) + ".dup" + std::to_string(n);
            taken.insert(relative);
            result = bundle.Save(file, image, root + "/" + relative);
        }
        (result == rc::kOk ? saved : failed)++;
        std::fprintf(manifest, "%d\t%u\t%llu\t%s\t%s\n", result, file.size,
                     static_cast<unsigned long long>(file.firstCluster),
                     Escaped(file.folderPath + file.name).c_str(), Escaped(relative).c_str());
    }
    std::fclose(manifest);
    std::printf("saved=%zu\nsave_failed=%zu\n", saved, failed);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: recovery_bench <bundle folder> <image> <output folder> <manifest>\n");
        return 2;
    }
    try {
        return Run(argv[1], argv[2], argv[3], argv[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "recovery_bench: %s\n", e.what());
        return 1;
    }
}
