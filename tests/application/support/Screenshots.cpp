// Screenshots of the tests.
#include "Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>

namespace apptest {

QString screenshotPath(const QString& name) {
    const QString folder = QStringLiteral(QUENLO_SCREENSHOT_DIR);
    // mkpath also succeeds when the folder already exists, so each call may repeat it.
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

bool saveScreenshot(const QImage& image, const QString& name) {
    const QString path = screenshotPath(name);
    // No format is passed, so Qt takes it from the extension, which name must therefore include.
    if (!image.isNull() && image.save(path)) return true;
    std::fprintf(stderr, "screenshot %s could not be written\n", qPrintable(path));
    return false;
}

void expectAndSaveScreenshot(const QImage& image, const QString& name) {
    // Neither check is fatal, so a blank grab is still saved and can be looked at.
    EXPECT_GT(colourCount(image), 16) << name.toStdString() << " shows more than a blank area";
    EXPECT_TRUE(saveScreenshot(image, name));
}

QImage composedGrab(QWidget* window) {
    QImage image = window->grab().toImage();
    QPainter painter(&image);
    const QPoint origin = window->geometry().topLeft();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window || !top->isVisible()) continue;
        // Both positions are on the screen; with the window at (100, 80), a dialog at (150, 120)
        // is drawn at (50, 40). Whatever lies outside the window is clipped.
        painter.drawImage(top->geometry().topLeft() - origin, top->grab().toImage());
    }
    return image;
}

int colourCount(const QImage& image) {
    // In RGB32 each pixel is one QRgb, which the cast of the scan line below relies on.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            colours.insert(line[x]);
    }
    return static_cast<int>(colours.size());
}

} // namespace apptest
