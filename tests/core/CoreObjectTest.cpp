// The core object: a freshly built core holds nothing, and the trivial requests change nothing.
#include "CoreGlobals.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace {

// Shared by the test of the global core and the tests of local ones. It takes the core as const
// and stops at no failure, so one run shows every field that differs.
void ExpectFresh(const CCoreDllApp& app) {
    EXPECT_FALSE(app.HoldsPlugIn());
    EXPECT_EQ(0, app.FileSystemCode());
    EXPECT_EQ(0u, app.GetOPLastError());
    EXPECT_FALSE(app.LastBootSector().has_value());
    EXPECT_FALSE(app.WipeBootCopy().has_value());
    EXPECT_EQ(0u, app.ScanRange());
    const PluginFunctions slots = app.PlugInSlots();
    EXPECT_EQ(nullptr, slots.InitialisePlugInD);
    EXPECT_EQ(nullptr, slots.CallPauseScan);
    EXPECT_EQ(nullptr, slots.QuickScan);
}

// theApp and the other globals belong to the whole process, so this holds only while no test that
// ran earlier in it has changed them.
TEST(CoreObject, TheLoadedCoreHoldsNoBundleNoCodeAndNoError) {
    ExpectFresh(theApp);
    EXPECT_TRUE(VectorDeviceList.empty());
    EXPECT_TRUE(VectorPysicalDeviceList.empty());
    EXPECT_EQ(nullptr, g_pFileStruct);
    EXPECT_EQ(nullptr, gFilesRecoverd);
    EXPECT_EQ(nullptr, m_pFileDetails);
    EXPECT_EQ(nullptr, g_ptNTFSNormal);
    EXPECT_TRUE(m_ptCheckFile.m_strText.IsEmpty());
    EXPECT_EQ(nullptr, theApp.m_pCallback);
    EXPECT_EQ(nullptr, theApp.m_pContext);
    EXPECT_TRUE(theApp.m_strWorkingText.IsEmpty());
    EXPECT_TRUE(theApp.m_SettingsRecords.empty());
}

TEST(CoreObject, FilterSettingsKeepTheirDefaults) {
    const CScanPreserveSettings& s = theApp.m_ScanSettings;
    EXPECT_EQ(0u, s.m_dwFilterMode);
    // An unset selector is all ones, not 0, so code that tests a selector for 0 would take the
    // default for a real setting.
    for (uint32_t selector : s.m_dwSelectors)
        EXPECT_EQ(0xFFFFFFFFu, selector);
    for (uint32_t selector : s.m_dwMoreSelectors)
        EXPECT_EQ(0xFFFFFFFFu, selector);
    EXPECT_TRUE(s.m_NamePatterns.empty() && s.m_NameEndings.empty() && s.m_Extensions.empty());
}

// The object's own requests: each answers 0 and leaves the state as it was built (Initialise only stores
// its mode and text, which nothing reads).
TEST(CoreObject, TrivialRequestsAnswerZeroAndChangeNothing) {
    // Each row wraps one call as a function of the core, so calls with different parameters run
    // through the same checks.
    const struct {
        const char* name;
        std::function<int(CCoreDllApp&)> request;
    } rows[] = {
        {"cancel", [](CCoreDllApp& app) { return app.CancelEvent(); }},
        {"format 0 0", [](CCoreDllApp& app) { return app.CallFormatDrive(0, 0); }},
        {"format with any words", [](CCoreDllApp& app) { return app.CallFormatDrive(0xFFFFFFFF, 7); }},
        {"initialise", [](CCoreDllApp& app) { return app.Initialise(5, CStringA("text")); }},
        {"initialise with a negative mode", [](CCoreDllApp& app) { return app.Initialise(-1, CStringA()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new core for each row keeps what one request leaves behind from being blamed on the
        // next.
        CCoreDllApp app;
        EXPECT_EQ(0, row.request(app));
        ExpectFresh(app);
    }
    // ExpectFresh does not look at the mode and text, so the two values Initialise does store are
    // checked here on their own.
    CCoreDllApp app;
    app.Initialise(5, CStringA("text"));
    EXPECT_EQ(5, app.m_nMode);
    EXPECT_STREQ("text", app.m_strWorkingText.GetString());
}

TEST(CoreObject, PartitionFormOfDetectionHasNoDiskLibrary) {
    CCoreDllApp app;
    // Starts at 9 so that the 0 expected below proves the call wrote the output, even though it
    // failed with 1.
    int type = 9;
    EXPECT_EQ(1, app.GetFileSystem(0, MakeULarge(63), type));
    EXPECT_EQ(0, type);
    EXPECT_EQ(1u, app.GetOPLastError());
    EXPECT_FALSE(app.HoldsPlugIn());
}

// Records made one by one are deleted by their kind and their slots cleared; the leak check sees them go.
TEST(CoreObject, FreeRecoverObjectsDeletesEachRecordByItsKind) {
    CCoreDllApp app;
    // Passes records of unrelated types through void* into slots of one pointer type. The cast
    // keeps the address and loses the real type, so the kind number given to FreeRecoverObjects
    // must match what was allocated: 1 for the texts, 2 for the quick records, 3 for the normal
    // ones.
    auto slots = [](std::initializer_list<void*> records) {
        std::vector<_DataRecoverd*> out;
        for (void* r : records)
            out.push_back(static_cast<_DataRecoverd*>(r));
        return out;
    };
    // The null slot stands for a record that is already gone; the call has to pass over it and
    // still leave all three slots null.
    std::vector<_DataRecoverd*> texts =
        slots({new CStringA("a text of some length"), new CStringA(), nullptr});
    std::vector<_DataRecoverd*> quick = slots({new _FindFileStructsQuick, new _FindFileStructsQuick});
    auto* found = new _FindFileStructs;
    found->m_strName = "PHOTO.JPG";
    std::vector<_DataRecoverd*> normal = slots({found});
    app.FreeRecoverObjects(texts.data(), 1, int(texts.size()));
    app.FreeRecoverObjects(quick.data(), 2, int(quick.size()));
    app.FreeRecoverObjects(normal.data(), 3, int(normal.size()));
    for (const auto* list : {&texts, &quick, &normal})
        for (_DataRecoverd* slot : *list)
            EXPECT_EQ(nullptr, slot);

    auto* kept = new CStringA("kept");
    std::vector<_DataRecoverd*> other = slots({kept});
    // Three calls that must free nothing: kind 4 with a valid slot, a known kind with a count of
    // 0, and a null array with a count of 3.
    app.FreeRecoverObjects(other.data(), 4, 1);
    app.FreeRecoverObjects(other.data(), 1, 0);
    app.FreeRecoverObjects(nullptr, 1, 3);
    EXPECT_EQ(static_cast<void*>(kept), static_cast<void*>(other[0]))
        << "another kind, or no slots: untouched";
    // None of the calls above took the record, so the test still owns it and deletes it through
    // its real type.
    delete kept;
}

} // namespace
