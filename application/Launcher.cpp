// Starting programs for the user.
#include "Launcher.h"

#include "MediaFacts.h"
#include "Privilege.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <atomic>
#include <cstdio>

namespace ql {

namespace {

// Starts argv[0] with the rest as its arguments, detached; no shell sees any of it.
bool startDetached(const std::vector<std::string>& argv) {
    // showFolderCommand() returns an empty list when xdg-open is missing; this check turns that
    // into a failed start before argv[0] is read.
    if (argv.empty()) return false;
    QStringList args;
    for (size_t i = 1; i < argv.size(); ++i)
        args << QString::fromStdString(argv[i]);
    const QString program = QString::fromStdString(argv[0]);
    // True means only that the process was started; how the program ends later is not seen here.
    if (QProcess::startDetached(program, args)) return true;
    std::fprintf(stderr, "Launcher: %s could not be started\n", argv[0].c_str());
    return false;
}

bool startForUser(const QString& program, const QStringList& args) {
    std::vector<std::string> list;
    for (const QString& a : args)
        list.push_back(a.toStdString());
    return startDetached(privilege::commandForInvokingUser(program.toStdString(), list));
}

// The default backend. It relies on the static methods of Launcher having checked the link's
// scheme, the folder or the device path before they call it.
class SystemPrograms : public LauncherBackend {
public:
    bool openUrl(const QString& url) override {
        const QString xdgOpen = Launcher::systemProgram(QStringLiteral("xdg-open"));
        if (xdgOpen.isEmpty()) {
            std::fprintf(stderr, "Launcher: xdg-open is not installed\n");
            return false;
        }
        return startForUser(xdgOpen, {url});
    }

    // showFolderCommand() has already built the command for the invoking user, so this goes
    // straight to startDetached(); startForUser() would wrap it a second time.
    bool showFolder(const QString& url) override { return startDetached(Launcher::showFolderCommand(url)); }

    QString startFormatter(const QString& device) override {
        const std::string disk = platform::WholeDiskNodeOf(device.toStdString());
        // When no whole disk is found for the device, the device itself takes its place, so
        // gparted still gets an argument.
        const std::optional<FormatterChoice> choice = Launcher::chooseFormatter(
            isExecutableFile, device, disk.empty() ? device : QString::fromStdString(disk));
        if (!choice) return {};
        // The name is returned only after a successful start, so an empty string covers both no
        // utility found and one that failed to start.
        return startForUser(choice->program, choice->arguments) ? choice->name : QString();
    }

private:
    static bool isExecutableFile(const QString& path) {
        const QFileInfo file(path);
        return file.isFile() && file.isExecutable();
    }
};

SystemPrograms g_systemPrograms;
// The pointer is not owned: an installed backend must outlive its use here. The atomic covers the
// exchange of the pointer, not the lifetime of the object behind it.
std::atomic<LauncherBackend*> g_backend{&g_systemPrograms};

} // namespace

const QStringList& Launcher::formatterNames() {
    static const QStringList names{QStringLiteral("gnome-disks"), QStringLiteral("gparted"),
                                   QStringLiteral("partitionmanager")};
    return names;
}

std::optional<FormatterChoice>
Launcher::chooseFormatter(const std::function<bool(const QString&)>& isInstalled, const QString& device,
                          const QString& wholeDisk) {
    // Names are the outer loop, so preference beats location: gnome-disks in /bin wins over
    // gparted in /usr/bin.
    for (const QString& name : formatterNames()) {
        for (const char* folder : {"/usr/bin", "/usr/sbin", "/bin"}) {
            const QString program = QString::fromLatin1(folder) + QLatin1Char('/') + name;
            if (!isInstalled(program)) continue;
            // The arguments start empty and stay so for partitionmanager. For /dev/sdb1 on the
            // disk /dev/sdb, gnome-disks gets "--block-device /dev/sdb1" and gparted gets
            // "/dev/sdb".
            FormatterChoice choice{name, program, {}};
            if (name == QLatin1String("gnome-disks"))
                choice.arguments = {QStringLiteral("--block-device"), device};
            else if (name == QLatin1String("gparted"))
                choice.arguments = {wholeDisk};
            return choice;
        }
    }
    return std::nullopt;
}

QString Launcher::systemProgram(const QString& name) {
    for (const char* folder : {"/usr/bin", "/usr/sbin", "/bin", "/sbin"}) {
        QFileInfo file(QString::fromLatin1(folder) + QLatin1Char('/') + name);
        if (file.isFile() && file.isExecutable()) return file.absoluteFilePath();
    }
    return {};
}

bool Launcher::openUrl(const QString& url) {
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    // Text without a scheme, such as a plain path or something beginning with "-", has an empty
    // scheme here and is refused.
    if (!parsed.isValid() || !(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                               scheme == QLatin1String("mailto"))) {
        std::fprintf(stderr, "Launcher: refused to open \"%s\": only http, https and mailto links open\n",
                     qPrintable(url));
        return false;
    }
    // The parsed form is handed on, not the caller's text, so surrounding blanks are gone and
    // special characters are percent-encoded.
    return g_backend.load()->openUrl(parsed.toString(QUrl::FullyEncoded));
}

bool Launcher::showFolder(const QString& path) {
    // A relative path or one starting with "-" would read as an option of the file manager.
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isDir()) {
        std::fprintf(stderr, "Launcher: %s is no folder to show\n", qPrintable(path));
        return false;
    }
    // cleanPath() resolves "." and ".." in the text and drops doubled slashes before encoding:
    // "/a/../b c" is handed on as a file URL ending in "/b%20c".
    return g_backend.load()->showFolder(
        QUrl::fromLocalFile(QDir::cleanPath(path)).toString(QUrl::FullyEncoded));
}

std::vector<std::string> Launcher::showFolderCommand(const QString& url) {
    const QString xdgOpen = systemProgram(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        std::fprintf(stderr, "Launcher: xdg-open is not installed\n");
        return {};
    }
    return privilege::commandForInvokingUser(xdgOpen.toStdString(), {url.toStdString()});
}

QString Launcher::startFormatter(const QString& device) {
    if (!device.startsWith(QLatin1String("/dev/"))) {
        std::fprintf(stderr, "Launcher: %s is no device to format\n", qPrintable(device));
        return {};
    }
    return g_backend.load()->startFormatter(device);
}

void Launcher::setBackend(LauncherBackend* backend) {
    g_backend.store(backend ? backend : &g_systemPrograms);
}

} // namespace ql
