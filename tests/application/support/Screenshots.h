// Screenshots that the tests leave in <build>/screenshots/ for a person to look at.
#pragma once

#include <QImage>
#include <QString>

namespace apptest {

// <build>/screenshots/<name>, the folder created when missing.
QString screenshotPath(const QString& name);

// Saves image there; false (and a note) when it cannot be written.
bool saveScreenshot(const QImage& image, const QString& name);

// The number of distinct colours of an image.
int colourCount(const QImage& image);

} // namespace apptest
