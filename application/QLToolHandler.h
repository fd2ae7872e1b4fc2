// The tools page: a pop-up of the mounted volumes, Erase (zeros over a FAT volume, after a confirmation)
// and Format (the system's disk utility), Refresh and Home, and a progress bar while an erase runs on a
// worker. Erase and Format are offered only where EraseRules allow them; the device is checked again right
// before the erase starts.
#pragma once

#include "Alerts.h"
#include "CoreRows.h"
#include "QLDataHandler.h"

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace ql {

class QLToolHandler : public QWidget {
    Q_OBJECT
public:
    explicit QLToolHandler(QWidget* parent = nullptr);

    // Shows the page in the carrier with a fresh volume list.
    void controlTheToolOperation();
    // Builds the pop-up again from a fresh volume list.
    void InitializeToolPage();
    void selectVolume(int index);
    void refreshVolumes() { InitializeToolPage(); }
    // Asks for confirmation, then erases the selected volume.
    void wipeDrive();
    // Starts the disk utility on the selected volume's device.
    void formatDrive();
    void goHome();

    // The end of an erase (GUI thread): device is the node that was erased.
    void completeWipe(const WipeOutcome& outcome, const std::string& device);

    QComboBox* volumeList() const { return mVolumeList; }
    QPushButton* wipeButton() const { return mWipeButton; }
    QPushButton* formatButton() const { return mFormatButton; }
    QPushButton* refreshButton() const { return mRefreshButton; }
    QPushButton* homeButton() const { return mHomeButton; }
    QProgressBar* progressIndicator() const { return mProgressIndicator; }
    QLabel* detailField() const { return mDetailField; }
    QLabel* deviceField() const { return mDeviceField; }
    const std::vector<VolumeRow>& volumeArray() const { return mVolumeArray; }
    bool proceeding() const { return bProceed; }

private:
    void pathAlertPanelWithString(const QString& title, const QString& message, bool withCancel,
                                  AlertDone done = {});
    void noUtilityAlert();
    void notFoundAlert();
    void startErase(const std::string& mountPath, const std::string& device);
    void enableControls(bool enable);
    const VolumeRow* selectedRow() const;
    static QLDataHandler* dataHandler();

    QComboBox* mVolumeList = nullptr;
    QPushButton* mWipeButton = nullptr;
    QPushButton* mFormatButton = nullptr;
    QPushButton* mRefreshButton = nullptr;
    QPushButton* mHomeButton = nullptr;
    QProgressBar* mProgressIndicator = nullptr;
    QLabel* mFileSystemField = nullptr;
    QLabel* mSizeField = nullptr;
    QLabel* mDeviceField = nullptr;
    QLabel* mMountField = nullptr;
    QLabel* mDetailField = nullptr; // why a volume cannot be erased, or what the erase does now
    std::vector<VolumeRow> mVolumeArray;
    bool bProceed = false; // true only while the erase confirmation is open
};

} // namespace ql
