// Reading a shared object's dynamic symbols through nm.
#include "DynamicSymbols.h"

#include "ToolRunner.h"

#include <sstream>
#include <stdexcept>

namespace testsupport {

std::set<std::string> DynamicSymbols(const std::string& sharedObject) {
    // A failing nm throws with its error text, so an unreadable file cannot pass for one that
    // exports nothing.
    const ToolResult nm = RunTool({"nm", "-D", "--defined-only", sharedObject}, EnvironmentWith({}));
    if (nm.exitCode != 0) throw std::runtime_error("nm " + sharedObject + ": " + nm.err);
    std::set<std::string> symbols;
    std::istringstream lines(nm.out);
    std::string line;
    while (std::getline(lines, line)) {
        // nm prints address, type letter and name, so the name follows the last space. Without a
        // space, npos + 1 wraps to 0 and the whole line is taken.
        const std::string symbol = line.substr(line.find_last_of(' ') + 1);
        // Sanitizer builds add their own runtime hooks; only names of ours count.
        if (symbol.empty() || symbol.rfind("__", 0) == 0 || symbol.rfind("_init", 0) == 0 ||
            symbol.rfind("_fini", 0) == 0 || symbol.rfind("_end", 0) == 0 || symbol.rfind("_edata", 0) == 0 ||
            symbol.find("bss_start") != std::string::npos)
            continue;
        symbols.insert(symbol);
    }
    return symbols;
}

// Built on the first call and then shared; the reference stays usable until the program's statics
// are destroyed.
const std::set<std::string>& DiskAccessNames() {
    static const std::set<std::string> names = {
        "OpenDriveRaw",      "CloseDriveRaw",      "ReadSector",        "ReadSector_Ext",
        "SetSectorSize",     "OpenImage",          "CloseImage",        "WriteSector",
        "OpenDriveRaw9x",    "CloseDriveRaw9x",    "ReadSector9x",      "ReadSectorNT_Ext",
        "WriteSector9x",     "LockVolume9x",       "UnlockVolume9x",    "OpenDiscRaw",
        "CloseDiscRaw",      "CloseDiscRaw9x",     "GetDiscParameters", "ReadSectorImage",
        "WriteSectorImage",  "ReadPhysicalSector", "ReadDiskGeometry",  "ReadDiskGeometry9x",
        "g_wBytesPerSector", "g_hinstPlugInLib"};
    return names;
}

// These begin with a single underscore and none of the dropped prefixes, so DynamicSymbols keeps
// them and an export list has to include them.
const std::set<std::string>& StringModuleNames() {
    static const std::set<std::string> names = {"_atltmpDataNilA", "_atltmpPchNilA", "_rgInitDataA"};
    return names;
}

} // namespace testsupport
