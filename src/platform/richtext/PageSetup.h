#pragma once

#include <QSizeF>
#include <QString>
#include <QVector>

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

// Distance of the header's top and the footer's bottom from the sheet's edge, on screen and
// on paper alike.
constexpr double HeaderOffsetCm = 0.8;

// The ruled lines of a letter paper: their distance and where the first one lies below the
// sheet's top edge, in millimetres. No rules when the pitch is 0.
struct TPaperRules
{
    double pitchMm = 0;
    double firstMm = 0;

    bool ruled() const { return pitchMm > 0; }
    bool operator==(const TPaperRules &o) const = default;
};
constexpr double MinRulePitchMm = 3;
constexpr double MaxRulePitchMm = 50;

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

// The papers offered by the page set-up dialog and the command line: the formats above (but
// the custom one) and the sizes Chinese stationery is sold in, which are custom sizes to the
// document. Portrait sizes in millimetres.
struct TPaperChoice
{
    QString name;
    TPageFormat format; // pfCustom for the stationery sizes
    QSizeF mm;
};
const QVector<TPaperChoice> &PaperChoices();
// The choice a set-up's paper is (its format, or a custom size equal to a stationery size
// either way round); -1 for any other custom size.
int PaperChoiceOf(const TPageSetup &page);
// Custom paper sides the user may choose, in millimetres.
constexpr double MinCustomPaperMm = 20;
constexpr double MaxCustomPaperMm = 1000;
// Gives the set-up the paper of a choice, keeping its orientation.
void ApplyPaperChoice(TPageSetup &page, int choice);
// A paper named as PaperChoices() names them (case does not matter for the Latin names) or
// as WIDTHxHEIGHT in millimetres; the set-up keeps its orientation for a name and takes a
// size as it lies. False with a reason for anything else or a size outside the custom range.
[[nodiscard]] bool ApplyPaperName(TPageSetup &page, const QString &name, QString *error);
