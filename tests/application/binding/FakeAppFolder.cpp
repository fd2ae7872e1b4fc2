// Application folders with a fake core.
#include "FakeAppFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace apptest {

// Builds a throwaway application folder in a temporary directory, copies the chosen fake core into
// its plug-in bundle, and points the process at that folder and its call log through environment
// variables, so that a test can read the logged lines back.
FakeAppFolder::FakeAppFolder(const std::string& variant)
    : dir_("quenlo-app-binding-"), app_(dir_.Join("Quenlo.app")), log_(dir_.Join("core.log")) {
    std::filesystem::create_directories(app_ + "/Contents/PlugIns");
    if (variant.empty()) return;
    std::filesystem::create_directories(app_ + "/Contents/PlugIns/Lintavel.bundle/Contents/Linux");
    std::filesystem::copy_file(variant, corePath());
}

std::string FakeAppFolder::corePath() const {
    return app_ + "/Contents/PlugIns/Lintavel.bundle/Contents/Linux/Lintavel.so";
}

void FakeAppFolder::use() const {
    setenv("QUENLO_APP_BUNDLE", app_.c_str(), 1);
    setenv("QUENLO_FAKE_CORE_LOG", log_.c_str(), 1);
}

std::vector<std::string> FakeAppFolder::log() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    // A log that does not exist fails to open and gives an empty list.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void FakeAppFolder::clearLog() const {
    std::ofstream(log_, std::ios::trunc);
}

} // namespace apptest
