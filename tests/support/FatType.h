// The three FAT variants the test builders make.
#pragma once

#include <string>

namespace testsupport {

enum class FatType { Fat12, Fat16, Fat32 };

// "FAT12", "FAT16", "FAT32": readable names for value-parameterised suites.
inline std::string FatTypeName(FatType type) {
    switch (type) {
    case FatType::Fat12:
        return "FAT12";
    case FatType::Fat16:
        return "FAT16";
    case FatType::Fat32:
        return "FAT32";
    }
    return "FAT?";
}

} // namespace testsupport
