// Screenshots that the tests leave in <build>/screenshots/ for a person to look at.
#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace apptest {

// <build>/screenshots/<name>, the folder created when missing.
QString screenshotPath(const QString& name);

// Saves image there; false (and a note) when it cannot be written.
bool saveScreenshot(const QImage& image, const QString& name);

// A grab for a person to look at: it must show more than a blank area (over 16 colours), and it is saved
// under name.
void expectAndSaveScreenshot(const QImage& image, const QString& name);

// On the offscreen platform a window and the sheets and pop-ups over it are separate images: the window
// grabbed, with every other visible top-level widget drawn over it where it stands.
QImage composedGrab(QWidget* window);

// The number of distinct colours of an image.
int colourCount(const QImage& image);

} // namespace apptest
