#include "data/UntADOData.h"

#include <QComboBox>

// Apart from the rest of the data helper: the commands that only print text link no widget library.
void TADOData::AddComItems(QComboBox *ACom, const QString &AChar)
{
    ACom->clear();
    DisableControl();
    QStringList items;
    for (First(); !Eof(); Next()) {
        if (AChar.isEmpty())
            items << FAQData.text(0);
        else
            items << FAQData.text(0) + AChar + FAQData.text(1);
    }
    EnableControl();
    ACom->addItems(items);
    if (ACom->count() > 0)
        ACom->setCurrentIndex(0);
}
