#pragma once

#include <QSizeF>

// Paper formats of the editor, ISO 216 A and B series and three North American sizes.
enum TPageFormat : int {
    pfA0,
    pfA1,
    pfA2,
    pfA3,
    pfA4,
    pfA5,
    pfA6,
    pfA7,
    pfA8,
    pfB0,
    pfB1,
    pfB2,
    pfB3,
    pfB4,
    pfB5,
    pfB6,
    pfB7,
    pfB8,
    pfLetter,
    pfLegal,
    pfLedger,
    pfCustom
};
constexpr int PageFormatCount = pfCustom + 1;

// Portrait size of a format in whole millimetres; an invalid size for pfCustom.
QSizeF PageFormatSizeMm(TPageFormat format);

// Where the document's background picture ("letter paper") is drawn on each sheet.
enum TBackgroundPlacement : int { bpCentered, bpTiled, bpStretched, bpTopLeft };
constexpr int BackgroundPlacementCount = bpTopLeft + 1;

// Page set-up of a document, in centimetres as the editor works. widthCm/heightCm are the
// sheet as it lies (already exchanged for landscape).
struct TPageSetup
{
    TPageFormat format = pfA4;
    double widthCm = 21.0;
    double heightCm = 29.7;
    bool landscape = false;
    double leftCm = 1.5;
    double topCm = 2.5;
    double rightCm = 1.5;
    double bottomCm = 1.5;
    bool headerVisible = true;
    bool footerVisible = false;

    // Sets the size from the format table (orientation respected); pfCustom keeps the size.
    void setFormat(TPageFormat f);
    // Exchanges width and height when the orientation changes.
    void setLandscape(bool on);
    // Custom size in centimetres (format becomes pfCustom).
    void setCustomSize(double wCm, double hCm);
    // Brings every value into a sane range (paper of 2 cm to 2 m, margins that leave at
    // least 1 cm of text area); used after loading and by the setters of hosts.
    void normalize();

    // Reference-device pixels.
    QSizeF sheetSizeDev() const;

    bool operator==(const TPageSetup &o) const = default;
};
