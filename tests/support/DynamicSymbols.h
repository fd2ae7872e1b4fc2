// The names a shared object exports, as `nm -D --defined-only` lists them, without the hooks that sanitizer
// builds add: what a bundle's export test compares with its list.
#pragma once

#include <set>
#include <string>

namespace testsupport {

std::set<std::string> DynamicSymbols(const std::string& sharedObject);

// The disk-access interface every bundle exports, its two globals included.
const std::set<std::string>& DiskAccessNames();
// The empty-string blocks of the string module every bundle carries.
const std::set<std::string>& StringModuleNames();

} // namespace testsupport
