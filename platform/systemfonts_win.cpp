// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemfonts.h"

#include "platform/winpath.h"

#include <algorithm>
#include <cmath>

namespace tabulo::platform {

namespace {

// Turns the fonts Windows sets for message boxes and status bars into QFonts. systemFonts reads
// the metrics and the screen's vertical dpi, then converts each usable font here; if the metrics
// cannot be read, both stay unset. A height of -12 at 96 dpi gives 9 points.
QFont fromLogFont(const LOGFONTW &lf, int dpi)
{
    QFont font(win::fromWide(lf.lfFaceName));
    // The height is in the system's pixels: points keep it at any scale.
    font.setPointSizeF(std::abs(double(lf.lfHeight)) * 72.0 / double(dpi));
    font.setWeight(QFont::Weight(std::clamp(int(lf.lfWeight), 1, 1000)));
    font.setItalic(lf.lfItalic);
    font.setUnderline(lf.lfUnderline);
    font.setStrikeOut(lf.lfStrikeOut);
    return font;
}

} // namespace

SystemFonts systemFonts()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
        return {};
    int dpi = 96;
    if (const HDC screen = ::GetDC(nullptr)) {
        dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
    // fromLogFont divides by this, so it must be positive.
    if (dpi <= 0)
        dpi = 96;
    SystemFonts fonts;
    // Without a face name or a height there is nothing to convert.
    if (metrics.lfMessageFont.lfFaceName[0] && metrics.lfMessageFont.lfHeight)
        fonts.message = fromLogFont(metrics.lfMessageFont, dpi);
    if (metrics.lfStatusFont.lfFaceName[0] && metrics.lfStatusFont.lfHeight)
        fonts.status = fromLogFont(metrics.lfStatusFont, dpi);
    return fonts;
}

} // namespace tabulo::platform
