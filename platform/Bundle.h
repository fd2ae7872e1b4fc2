// Loading bundles by path. A bundle is a folder "<Name>.bundle"; it exists when the folder exists and loads
// when its shared object "Contents/Linux/<Name>.so" does. Each canonical path is opened once
// (RTLD_NOW | RTLD_LOCAL), so one unload really unloads and a fresh load starts fresh.
#pragma once

#include <string>

namespace platform {

using BundleRef = void*;

bool BundleExists(const std::string& bundlePath);

// The shared object of a bundle folder: "<path>/Contents/Linux/<Name>.so".
std::string BundleExecutable(const std::string& bundlePath);

// Loads a bundle folder; nullptr when it is missing or does not load (the reason goes to stderr).
BundleRef LoadBundle(const std::string& bundlePath);

// Loads a shared object given by its own absolute path (a library that is not a bundle folder).
BundleRef LoadLibraryFile(const std::string& absolutePath);

void* BundleFunction(BundleRef bundle, const char* name);

// Unloads a bundle loaded by this module; returns true when the loader let it go.
bool UnloadBundle(BundleRef bundle);

} // namespace platform
