#pragma once

#include <QTranslator>

// Chinese for the few texts of Qt's own dialogs that Qt's Chinese translation lacks (the kind column
// of the file dialog: "Folder", "File", "%1 File" ...). Installed beside Qt's translation.
class TQtTextsZh : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }
};
