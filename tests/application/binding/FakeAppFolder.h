// An application folder of a test's own whose Contents/PlugIns/Lintavel.bundle holds a copy (never a link:
// a link would be the same loaded object) of one fake core variant, and the fake's call log.
#pragma once

#include "TempDir.h"

#include <string>
#include <vector>

namespace apptest {

class FakeAppFolder {
public:
    // variant: the built fake's .so, or "" for a folder without a core bundle.
    explicit FakeAppFolder(const std::string& variant);

    const std::string& path() const { return app_; }
    const std::string& logPath() const { return log_; }
    std::string corePath() const;

    // Points QUENLO_APP_BUNDLE and QUENLO_FAKE_CORE_LOG at this folder.
    void use() const;

    std::vector<std::string> log() const;
    void clearLog() const;

private:
    testsupport::TempDir dir_;
    std::string app_;
    std::string log_;
};

} // namespace apptest
