#pragma once

// Renders a widget at 2x into a PNG under the build folder's test output, for a person
// to look at. Header-only: only view tests, which link QtWidgets, include it.

#include "TestSupport.h"
#include "runtime_files/FileIO.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace quillmere::testing {

// The file's path, or an empty string when it could not be written.
inline QString renderToPng(QWidget *widget, const QString &subfolder, const QString &name,
                           const QColor &background = QColor(12, 12, 14))
{
    constexpr qreal scale = 2.0;
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    // The background is the test's: a view of a screen paints none of its own.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString path = outputDirectory(subfolder) + QLatin1Char('/') + name + QStringLiteral(".png");
    return fileio::writePNG(path, image) ? path : QString();
}

} // namespace quillmere::testing
