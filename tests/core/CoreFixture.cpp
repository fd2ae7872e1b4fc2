// Fixture pieces of the core's tests.
#include "CoreFixture.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace coretest {

// Keeps the name pointer itself, not a copy, so the name must outlive the object; string literals
// do. The old value is copied into old_ before setenv, which may make the pointer from getenv
// invalid.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    setenv(name, value.c_str(), 1);
}

// A variable that was unset before is removed again rather than left as an empty string. Two
// objects on the same variable must end in reverse order, or the older value is lost.
ScopedEnv::~ScopedEnv() {
    if (had_)
        setenv(name_, old_.c_str(), 1);
    else
        unsetenv(name_);
}

std::string BuiltAppFolder() {
    return QUENLO_APP_DIR;
}

// dir_ is declared before env_, so the path exists when env_ publishes it, and the variable is
// restored before the folder goes.
AppFolder::AppFolder() : dir_("quenlo-app-"), env_("QUENLO_APP_BUNDLE", dir_.Path()) {
    fs::create_directories(dir_.Join("Contents/PlugIns"));
    fs::create_directories(dir_.Join("Contents/FileHeader"));
    const fs::path headers = BuiltAppFolder() + "/Contents/FileHeader/QLHeaders.dat";
    if (fs::exists(headers)) fs::create_symlink(headers, dir_.Join("Contents/FileHeader/QLHeaders.dat"));
}

std::string AppFolder::BundleFolder(std::string_view name) const {
    return dir_.Join("Contents/PlugIns/" + std::string(name) + ".bundle");
}

void AppFolder::LinkBuiltBundle(std::string_view name) {
    const std::string built = BuiltAppFolder() + "/Contents/PlugIns/" + std::string(name) + ".bundle";
    if (!fs::exists(built)) throw std::runtime_error("no built bundle " + built);
    fs::create_symlink(built, BundleFolder(name));
}

std::string AppFolder::PlaceFake(std::string_view fake, std::string_view name) {
    const fs::path linux = fs::path(BundleFolder(name)) / "Contents/Linux";
    fs::create_directories(linux);
    const fs::path copy = linux / (std::string(name) + ".so");
    fs::copy_file(std::string(QUENLO_FAKES_DIR) + "/" + std::string(fake) + ".so", copy,
                  fs::copy_options::overwrite_existing);
    return copy.string();
}

void AppFolder::AddBundleWithoutExecutable(std::string_view name) {
    fs::create_directories(fs::path(BundleFolder(name)) / "Contents/Linux");
}

// The three members build on each other in their order of declaration: folder, path in it,
// variable naming that path.
CallLog::CallLog(const char* variable)
    : dir_("quenlo-log-"), path_(dir_.Join("calls.log")), env_(variable, path_) {}

// A log that was never written cannot be opened and reads as an empty list, the same as no calls.
std::vector<std::string> CallLog::Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> CallLog::Names() const {
    std::vector<std::string> names;
    // A line without a blank, such as "load", makes find return npos, and substr then takes the
    // whole line.
    for (const std::string& line : Lines())
        names.push_back(line.substr(0, line.find(' ')));
    return names;
}

void CallLog::Clear() const {
    std::ofstream truncate(path_, std::ios::trunc);
}

std::string Lintavel::SharedObject() {
    return BuiltAppFolder() + "/Contents/PlugIns/Lintavel.bundle/Contents/Linux/Lintavel.so";
}

// When this throws, the destructor does not run, so UnloadBundle is not called for a bundle that
// failed to load.
Lintavel::Lintavel() : bundle(platform::LoadLibraryFile(SharedObject())) {
    if (!bundle) throw std::runtime_error("cannot load " + SharedObject());
}

Lintavel::~Lintavel() {
    platform::UnloadBundle(bundle);
}

} // namespace coretest
