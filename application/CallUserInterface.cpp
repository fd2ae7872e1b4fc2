// The application callback.
//
// Implementation notes:
// - Names are compared exactly and in the order below; the first match decides.
// - Every text handed to the GUI thread is captured by value when the message arrives, so a later message
//   cannot change what an earlier, not yet shown update displays.
// - During a wipe, steps are positions whatever scan ran last: a wipe reports the index of each write.
#include "CallUserInterface.h"

#include "FoundFileRow.h"
#include "QLDataHandler.h"

#include <QString>
#include <QtGlobal>

#include <string_view>
#include <vector>

namespace ql {

namespace {

// Turns the core's named messages into changes of the current data handler: progress and sector
// position change directly in the call, while texts and counts for the screen go through onGui. A
// message that ends a scan brings an array of record pointers, which become rows left with the
// handler as pending. The scan type, and whether a wipe is running, decide how a step value is
// read. A name that no branch matches is ignored.
QString textOf(const _Message1& message) {
    const std::string text = bytesOf(message.m_strText);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Record must fit the message's name, because data is reinterpreted as an array of m_dwValue
// pointers to it and nothing checks the type. A null array still fills the progress and hands over
// an empty list; null entries are skipped, so there can be fewer rows than m_dwValue.
template <typename Record, typename Make>
void batch(QLDataHandler& h, const _Message1& message, _DataRecoverd* data, const std::string& prefix,
           Make make) {
    h.progress().fill();
    h.invalidatetimer();
    std::vector<FoundFileRow> rows;
    auto* const* records = reinterpret_cast<void* const*>(data);
    if (records) {
        rows.reserve(message.m_dwValue);
        for (uint32_t i = 0; i < message.m_dwValue; ++i)
            if (records[i]) rows.push_back(make(*static_cast<const Record*>(records[i]), prefix));
    }
    h.setPendingRows(std::move(rows));
}

void showPosition(QLDataHandler& h, QString text) {
    h.onGui([text = std::move(text)](QLDataHandler& g) { g.updateBootSectorTextFieldWithString(text); },
            false);
}

void showFound(QLDataHandler& h, QString text) {
    h.onGui([text = std::move(text)](QLDataHandler& g) { g.updateFoundFieldWithString(text); }, true);
}

// Deep and physical scans report increments, which add up: steps of 100 and 50 advance the
// position by 150. Other scans and a wipe report positions, where 150 simply replaces 100.
void step(QLDataHandler& h, uint32_t value) {
    const int type = h.isWiping() ? ScanNormal : h.typeOfScan();
    switch (type) {
    case ScanDeep:
    case ScanPhysical: {
        const uint64_t shown = h.progress().addValue(value);
        h.addToCurrentSector(value);
        showPosition(h, QString::number(shown));
        break;
    }
    case ScanQuick:
        h.progress().setValue(value);
        showPosition(h, QString::number(value));
        h.setCurrentSector(value);
        break;
    default:
        h.progress().setValue(value);
        h.setCurrentSector(value);
        break;
    }
}

} // namespace

void CallUserInterface(_Message1 message, _DataRecoverd* data) {
    QLDataHandler* handler = QLDataHandler::current();
    // The name is checked before the string_view below is built, since building one from a null
    // pointer is undefined.
    if (!handler || !message.m_pszName) return;
    QLDataHandler& h = *handler;
    const std::string_view name = message.m_pszName;
    const uint32_t value = message.m_dwValue;

    if (name == "TOB_Q_L_SECTOR_SCAN_SET_RANGE") {
        h.progress().setRange(value);
        h.setCurrentSector(0);
        h.noteRange(value);
        h.onGui([value](QLDataHandler& g) { g.fireTimer(value); }, true);
    } else if (name == "finished adv Scan") {
        // A physical scan reads a whole disk rather than a volume, so its rows carry the disk's
        // model as prefix.
        const std::string prefix =
            h.typeOfScan() == ScanPhysical ? h.selectedDriveModel() : h.selectedVoumePath();
        batch<_FindScannedFileStruct>(h, message, data, prefix, FoundFileRow::fromScanned);
    } else if (name == "finished scan") {
        batch<_FindFileStructs>(h, message, data, h.selectedVoumePath(), FoundFileRow::fromNormal);
    } else if (name == "Quick Fat32" || name == "Quick Fat16" || name == "Quick Fat12") {
        batch<_FindFileStructsQuick>(h, message, data, h.selectedVoumePath(), FoundFileRow::fromQuick);
    } else if (name == "Tob_Progress_Step_Up") {
        h.progress().addValue(value);
    } else if (name == "TOB_Q_L_SECTOR_SCAN_SET_STEP") {
        step(h, value);
    } else if (name == "No of Files") {
        const QString count = QString::number(value);
        h.onGui([count](QLDataHandler& g) { g.updateFileFoundTextFieldWithInt(count); }, true);
    } else if (name == "Progress_Message") {
        if (h.typeOfScan() == ScanNormal)
            showPosition(h, textOf(message));
        else
            showFound(h, textOf(message));
    } else if (name == "CHECK_FILE") {
        showFound(h, textOf(message));
    } else if (name == "disconnected") {
        qInfo("Disconnected");
        h.onGui([](QLDataHandler& g) { g.updateApplicationStatus(); }, true);
    } else if (name == "data loading") {
        qInfo("data loading");
    }
}

} // namespace ql
