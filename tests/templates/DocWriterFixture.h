#pragma once

// What the document editor tests share: a shown frame holding a new letter, the way they put
// text and the caret into it, and the pictures they load.
#include "TestEnv.h"

#include "platform/richtext/editor/SRDocEdit.h"
#include "templates/UntDocWriter.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

// A frame as a host shows it after loading a new letter.
inline std::unique_ptr<TFrameDocWriter> NewShownDocWriter()
{
    auto frame = std::make_unique<TFrameDocWriter>();
    frame->resize(1000, 700);
    frame->InitDocProperty();
    frame->Clear();
    frame->FChanged = false;
    frame->show();
    return frame;
}

// Puts the main text's caret on a paragraph (0-based), optionally selecting it whole.
inline void caretTo(TFrameDocWriter &frame, int paragraph, bool select = false)
{
    QTextCursor c(frame.SRDocEdit->document()->findBlockByNumber(paragraph));
    if (select)
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    frame.SRDocEdit->setMainCursor(c);
}

// Appends paragraphs to the main text of a new document.
inline void writeParagraphs(TFrameDocWriter &frame, const QStringList &texts)
{
    QTextCursor c(frame.SRDocEdit->document());
    c.movePosition(QTextCursor::End);
    for (int i = 0; i < texts.size(); ++i) {
        if (i > 0)
            c.insertBlock();
        c.insertText(texts[i]);
    }
}

inline QImage paperPicture()
{
    // Cream letter paper with ruled lines and a red seal.
    QImage img(560, 794, QImage::Format_RGB32);
    img.fill(QColor(0xfb, 0xf4, 0xe2));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xd9, 0x9a, 0x8c), 1));
    for (int y = 120; y < 760; y += 34)
        p.drawLine(40, y, 520, y);
    p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 3));
    p.drawRoundedRect(QRectF(452, 30, 70, 70), 8, 8);
    p.setBrush(QColor(0xe8, 0x9f, 0x71, 90));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i)
        p.drawEllipse(QPointF(60 + i * 14, 70 - (i % 2) * 12), 18, 18);
    return img;
}

inline QImage flowerPicture()
{
    QImage img(160, 110, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x3c, 0x8d, 0x40), 4));
    p.drawLine(80, 108, 80, 50);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x5a, 0x7a));
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(80, 45);
        p.rotate(i * 60);
        p.drawEllipse(QRectF(-10, -38, 20, 34));
        p.restore();
    }
    p.setBrush(QColor(0xf6, 0xc3, 0x3b));
    p.drawEllipse(QPointF(80, 45), 11, 11);
    return img;
}
