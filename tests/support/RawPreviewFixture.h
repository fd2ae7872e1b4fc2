// The fixture of the raw-photo preview tests of an engine type: the engine, a temporary folder with the
// copy's path, the application folder with a Pictrel of the test's choice, and the preview result ThumbInfo
// set to an earlier answer before each test (so a preview that leaves it alone shows). Header only: the
// tests that include it link the raw-photo preview, which defines ThumbInfo.
#pragma once

#include "PluginApi.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "ThumbRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

template <class Engine> class RawPreviewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ThumbRecorder::Clear();
        ThumbInfo.m_dwFirstWord = 1;
        ThumbInfo.m_dwSecondWord = 2;
        ThumbInfo.m_dwResult = 42;
        ThumbInfo.m_strFirstText = "earlier";
        ThumbInfo.m_strSecondText = "answer";
        ThumbInfo.m_strThirdText = "kept";
    }

    // Makes `library` (none when null) the Pictrel of this process's application folder.
    void UsePictrel(const char* library) {
        appFolder.emplace("QUENLO_APP_BUNDLE", ApplicationFolderWithPictrel(dir, library));
    }

    // The engine's preview of `image` into `temp`, reported to the recording callback.
    int Preview(uint64_t start, unsigned short clusterFlag, uint32_t length) {
        return engine.RawFilePreview(MakeULarge(start), temp.c_str(), 0, clusterFlag, image.data(), "",
                                     length, 0, ThumbRecorder::Callback());
    }

    static const std::vector<ThumbCall>& Thumbs() { return ThumbRecorder::Calls(); }

    TempDir dir{"quenlo-preview-"};
    std::string image;
    std::string temp = dir.Join("copy.raf");
    std::optional<ScopedEnv> appFolder;
    Engine engine;
};

} // namespace testsupport
