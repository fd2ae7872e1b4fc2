// Programs started for the user: the browser or mail program for a link, the file manager for a folder,
// a disk utility for formatting. Each runs as the invoking user (see Privilege.h), from an argv list,
// never through a shell. Tests install a backend that records instead of starting anything.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ql {

class LauncherBackend {
public:
    virtual ~LauncherBackend() = default;
    virtual bool openUrl(const QString& url) = 0;
    // url: a file URL of an existing folder.
    virtual bool showFolder(const QString& url) = 0;
    // Starts a disk utility on device; returns the utility's name, or "" when none is installed.
    virtual QString startFormatter(const QString& device) = 0;
};

// The disk utility to start for a device: its name, absolute program path and arguments.
struct FormatterChoice {
    QString name;
    QString program;
    QStringList arguments;
};

class Launcher {
public:
    // http, https and mailto links only; false for anything else or when xdg-open cannot start.
    static bool openUrl(const QString& url);
    // An absolute path to an existing folder, handed on as a file URL.
    static bool showFolder(const QString& path);
    // The command that shows a folder's file URL: xdg-open, as the invoking user; empty without xdg-open.
    static std::vector<std::string> showFolderCommand(const QString& url);
    // The first of gnome-disks, gparted, partitionmanager that is installed, on a "/dev/" path.
    static QString startFormatter(const QString& device);

    // nullptr restores the real programs.
    static void setBackend(LauncherBackend* backend);

    // The disk utilities in the order they are tried.
    static const QStringList& formatterNames();
    // The first installed of: gnome-disks --block-device <device>, gparted <whole disk>, partitionmanager;
    // each looked up in /usr/bin, /usr/sbin and /bin only (isInstalled answers for an absolute path).
    // Nothing when none is installed.
    static std::optional<FormatterChoice>
    chooseFormatter(const std::function<bool(const QString&)>& isInstalled, const QString& device,
                    const QString& wholeDisk);
    // A program's absolute path in the system's own folders (never $PATH: the process may be root), or "".
    static QString systemProgram(const QString& name);
};

} // namespace ql
