// The native document stream. Layout (QDataStream, big-endian, stream version pinned):
//   quint32 magic, quint16 format version
//   page set-up, background placement and picture bytes (PNG), whether the picture prints,
//   the handwriting effect (quint8, from version 3)
//   the letter paper's ruled lines: pitch and first line in mm (two doubles, from version 4)
//   list-style pool
//   three parts (body, header, footer), each: text styles, paragraph styles, pictures,
//   paragraphs (paragraph style, list number, runs of text or pictures)
//   quint32 end marker
// Every count and size read is bounded before anything is allocated for it, so a damaged or
// hostile stream ends in a clean `false`, never in a crash or a huge allocation.

#include "platform/richtext/RichDocument.h"

#include "platform/richtext/DocumentCost.h"
#include "platform/richtext/LongText.h"
#include "platform/richtext/RichLayout.h"

#include <QBrush>
#include <QBuffer>
#include <QDataStream>
#include <QHash>
#include <QImageReader>
#include <QPen>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>
#include <QtMath>

#include <optional>
#include <utility>

namespace {

// Checked first on reading, before the stream version is set; a stream that does not begin with it
// is refused at once.
constexpr quint32 Magic = 0x53435244; // "SCRD"
constexpr quint32 EndMarker = 0x454E4421;
// 2: whether the letter paper is printed follows the background picture.
// 3: the handwriting effect follows that.
// 4: the letter paper's ruled lines follow that.
constexpr quint16 FormatVersion = 4;
// Pinned so that the bytes of a stored letter stay the same whatever Qt version writes or reads
// them. The magic and format version go out before it is set, and the reader reads them the same
// way.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_4;

// Bounds checked before anything is allocated for a count or size. A stream past any of them makes
// the whole load fail; nothing is trimmed to fit.
constexpr quint32 MaxProperties = 512;
constexpr quint32 MaxStyles = 65536;
constexpr quint32 MaxListStyles = 4096;
constexpr quint32 MaxPictures = 4096;
constexpr quint32 MaxParagraphs = 1000000;
constexpr quint32 MaxRuns = 1000000;
// Counts UTF-16 code units of one text run, as QString::size() does.
constexpr qsizetype MaxTextChars = 16 * 1024 * 1024;
constexpr qsizetype MaxPropertyChars = 4096;
constexpr quint32 MaxStringListItems = 64;
constexpr qsizetype MaxPictureBytes = 64 * 1024 * 1024;
// Pixels per side; a stored picture width or height outside 0 to this is dropped from its format
// by saneValue.
constexpr int MaxPictureSide = 20000;

// The numbers are part of the stream layout: reordering or inserting values changes what old
// letters read as, and an unknown tag makes readProperties fail.
enum Tag : quint8 { TagBool = 1, TagInt, TagDouble, TagString, TagStringList, TagColor, TagBrush, TagPen };
enum RunKind : quint8 { RunText = 0, RunPicture = 1 };

// --- property tables ------------------------------------------------------------------------

void writeColor(QDataStream &s, const QColor &c)
{
    // The validity flag lets an invalid QColor round-trip as invalid instead of turning into
    // black, which its rgba value would give.
    s << bool(c.isValid()) << quint32(c.rgba());
}

// Reads the same flag and rgba that writeColor writes. Callers may ignore the result, because they
// check the stream status once the whole property is read.
bool readColor(QDataStream &s, QColor &c)
{
    bool valid = false;
    quint32 rgba = 0;
    s >> valid >> rgba;
    c = valid ? QColor::fromRgba(rgba) : QColor();
    return s.status() == QDataStream::Ok;
}

// Writes a format as a count and then key, tag, value triples. Keys in `skip` are left out, and so
// is any value of a type without a tag. Because the count is taken after filtering, it always
// matches the number of triples that follow.
void writeProperties(QDataStream &s, const QTextFormat &f, std::initializer_list<int> skip)
{
    struct Entry
    {
        int key;
        QVariant value;
        Tag tag;
    };
    QVector<Entry> entries;
    const QMap<int, QVariant> props = f.properties();
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        if (std::find(skip.begin(), skip.end(), it.key()) != skip.end())
            continue;
        const QVariant &v = it.value();
        // The variant's runtime type picks the tag. For example, a QFont weight stored as int is
        // written as TagInt, a 64-bit integer on the wire.
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            entries.push_back({it.key(), v, TagBool});
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::ULongLong:
            entries.push_back({it.key(), v, TagInt});
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            entries.push_back({it.key(), v, TagDouble});
            break;
        case QMetaType::QString:
            entries.push_back({it.key(), v, TagString});
            break;
        case QMetaType::QStringList:
            entries.push_back({it.key(), v, TagStringList});
            break;
        case QMetaType::QColor:
            entries.push_back({it.key(), v, TagColor});
            break;
        case QMetaType::QBrush:
            entries.push_back({it.key(), v, TagBrush});
            break;
        case QMetaType::QPen:
            entries.push_back({it.key(), v, TagPen});
            break;
        default:
            break; // tab lists, lengths and the like are not kept
        }
    }
    s << quint32(entries.size());
    for (const Entry &e : entries) {
        s << qint32(e.key) << quint8(e.tag);
        switch (e.tag) {
        case TagBool:
            s << e.value.toBool();
            break;
        case TagInt:
            // All integer kinds are widened to qint64. On reading they come back as a LongLong
            // variant, which saneValue narrows to int.
            s << qint64(e.value.toLongLong());
            break;
        case TagDouble:
            s << e.value.toDouble();
            break;
        case TagString:
            s << e.value.toString();
            break;
        case TagStringList:
            s << e.value.toStringList();
            break;
        case TagColor:
            writeColor(s, e.value.value<QColor>());
            break;
        case TagBrush: {
            const QBrush b = e.value.value<QBrush>();
            // Only whether a brush paints is kept: any pattern or gradient is stored as solid in
            // its colour.
            s << qint32(b.style() == Qt::NoBrush ? Qt::NoBrush : Qt::SolidPattern);
            writeColor(s, b.color());
            break;
        }
        case TagPen: {
            const QPen p = e.value.value<QPen>();
            s << qint32(p.style()) << p.widthF();
            writeColor(s, p.color());
            break;
        }
        }
    }
}

// Values a layout can live with: finite, and sizes in the range a letter can use.
bool saneValue(int key, QVariant &v)
{
    // Returns false to have the property left unset, so the format keeps Qt's default for that
    // key. The function may also rewrite `v`, which is how integers get narrowed.
    if (v.metaType().id() == QMetaType::Double) {
        const double d = v.toDouble();
        if (!qIsFinite(d) || qAbs(d) > 1e6)
            return false;
        switch (key) {
        case QTextFormat::FontPointSize:
            // For example, a point size of 0.5 or 5000 is dropped, and the run takes its size from
            // pinFont or the default font instead.
            return d >= 1 && d <= 1000;
        case QTextFormat::FontLetterSpacing:
        case QTextFormat::FontWordSpacing:
            return qAbs(d) <= 1000;
        case QTextFormat::ImageWidth:
        case QTextFormat::ImageHeight:
            return d >= 0 && d <= MaxPictureSide;
        case QTextFormat::BlockLeftMargin:
        case QTextFormat::BlockRightMargin:
        case QTextFormat::BlockTopMargin:
        case QTextFormat::BlockBottomMargin:
        case QTextFormat::TextIndent:
            return qAbs(d) <= 1e5;
        case QTextFormat::LineHeight:
            return d >= 0 && d <= 1e4;
        default:
            return true;
        }
    }
    if (v.metaType().id() == QMetaType::LongLong) {
        // Qt's format getters read plain ints only.
        const qint64 i = v.toLongLong();
        // Every integer goes through the general bound of a million first; the cases below only
        // narrow it further for keys whose getters would misbehave outside their range.
        bool ok = qAbs(i) <= 1000000;
        switch (key) {
        case QTextFormat::FontPixelSize:
            ok = ok && i >= 1 && i <= 10000;
            break;
        case QTextFormat::BlockIndent:
        case QTextFormat::ListIndent:
            ok = ok && i >= 0 && i <= 50;
            break;
        case QTextFormat::FontWeight:
            ok = ok && i >= 1 && i <= 1000;
            break;
        case QTextFormat::FontStretch:
            ok = ok && i >= 1 && i <= 4000;
            break;
        default:
            break;
        }
        // The narrowing happens even when the value is rejected. That is harmless, since a
        // rejected `v` is never set.
        v = QVariant(int(i));
        return ok;
    }
    return true;
}

// The inverse of writeProperties. Every value is read in full before it is dropped or checked, so
// the stream stays aligned whatever the key. Only malformed data (a bad count, an oversized string
// or an unknown tag) returns false; a value that is merely out of range is skipped silently.
bool readProperties(QDataStream &s, QTextFormat &f, std::initializer_list<int> drop)
{
    quint32 n = 0;
    s >> n;
    if (s.status() != QDataStream::Ok || n > MaxProperties)
        return false;
    for (quint32 i = 0; i < n; ++i) {
        qint32 key = 0;
        quint8 tag = 0;
        // The key is not checked: any integer becomes a property key unless it is in `drop`.
        s >> key >> tag;
        QVariant v;
        switch (tag) {
        case TagBool: {
            bool b = false;
            s >> b;
            v = b;
            break;
        }
        case TagInt: {
            qint64 x = 0;
            s >> x;
            v = x;
            break;
        }
        case TagDouble: {
            double d = 0;
            s >> d;
            v = d;
            break;
        }
        case TagString: {
            QString str;
            s >> str;
            if (str.size() > MaxPropertyChars)
                return false;
            v = str;
            break;
        }
        case TagStringList: {
            // Read item by item: a QStringList's own count is not bounded by Qt.
            quint32 count = 0;
            s >> count;
            if (count > MaxStringListItems)
                return false;
            QStringList list;
            for (quint32 k = 0; k < count && s.status() == QDataStream::Ok; ++k) {
                QString str;
                s >> str;
                if (str.size() > MaxPropertyChars)
                    return false;
                list << str;
            }
            v = list;
            break;
        }
        case TagColor: {
            QColor c;
            // A failed read here is caught by the status check after the switch.
            readColor(s, c);
            v = c;
            break;
        }
        case TagBrush: {
            qint32 style = 0;
            QColor c;
            s >> style;
            readColor(s, c);
            // Mirrors the writer: a style other than NoBrush becomes SolidPattern.
            v = QBrush(c, style == Qt::NoBrush ? Qt::NoBrush : Qt::SolidPattern);
            break;
        }
        case TagPen: {
            qint32 style = 0;
            double width = 0;
            QColor c;
            s >> style >> width;
            readColor(s, c);
            // Out-of-range pen styles, including CustomDashLine, fall back to a solid line rather
            // than failing the load.
            if (style < Qt::NoPen || style > Qt::DashDotDotLine)
                style = Qt::SolidLine;
            if (!qIsFinite(width) || width < 0 || width > 1000)
                width = 1;
            v = QPen(QBrush(c), width, Qt::PenStyle(style));
            break;
        }
        default:
            // An unknown tag means the length of the value cannot be known, so the rest of the
            // stream cannot be read.
            return false;
        }
        if (s.status() != QDataStream::Ok)
            return false;
        // Dropped keys are ones the reader sets itself (a list's number) or that would point into
        // objects of another document.
        if (std::find(drop.begin(), drop.end(), key) != drop.end())
            continue;
        if (saneValue(key, v))
            f.setProperty(key, v);
    }
    return true;
}

// Qt's list styles run from ListUpperRoman to ListDisc. Anything outside that range, such as
// ListStyleUndefined (0), becomes a disc.
QTextListFormat::Style saneListStyle(int style)
{
    if (style >= QTextListFormat::ListUpperRoman && style <= QTextListFormat::ListDisc)
        return QTextListFormat::Style(style);
    return QTextListFormat::ListDisc;
}

// A run that names no family or size is shown in its part's default font; the stream records
// that font, so the letter prints and reopens in the face it was written in.
void pinFont(QTextCharFormat &f, const QFont &shown)
{
    // Picture runs carry no font of their own, so they are skipped here.
    if (f.isImageFormat())
        return;
    if (!f.hasProperty(QTextFormat::FontFamilies) && !f.hasProperty(QTextFormat::FontFamily))
        f.setFontFamilies(QStringList{shown.family()});
    // A font sized in pixels reports a point size of -1. In that case 12 pt is recorded rather
    // than a negative size.
    if (!f.hasProperty(QTextFormat::FontPointSize) && !f.hasProperty(QTextFormat::FontPixelSize))
        f.setFontPointSize(shown.pointSizeF() > 0 ? shown.pointSizeF() : 12.0);
}

// Returns an empty array if saving fails, and the reader treats an empty array as no picture.
QByteArray encodePicture(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Lossless, and compressed: the stored stream stays small and quick to inflate per letter.
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

// --- writer ---------------------------------------------------------------------------------

class TNativeWriter
{
public:
    TNativeWriter(const TRichDocument &doc, QDataStream &s) : m_doc(doc), m_s(s) {}

    // Writes the fields in exactly the order TNativeReader::read expects them, with every part
    // written after the list pool so that paragraphs can refer to lists by number.
    void write()
    {
        m_s << Magic << FormatVersion;
        m_s.setVersion(StreamVersion);
        const TPageSetup &p = m_doc.m_page;
        m_s << qint32(p.format) << p.widthCm << p.heightCm << p.landscape << p.leftCm << p.topCm << p.rightCm
            << p.bottomCm << p.headerVisible << p.footerVisible;
        m_s << qint32(m_doc.m_placement);
        // The background is encoded only when it was decoded and its original bytes are missing.
        // Otherwise the bytes as loaded are written back untouched.
        if (m_doc.m_backgroundDecoded && m_doc.m_backgroundBytes.isEmpty() && !m_doc.m_background.isNull())
            m_doc.m_backgroundBytes = encodePicture(m_doc.m_background); // kept: saved again unchanged
        m_s << m_doc.m_backgroundBytes;
        m_s << m_doc.m_printBackground;
        m_s << quint8(m_doc.m_hand);
        m_s << m_doc.m_rules.pitchMm << m_doc.m_rules.firstMm;

        // The pool, plus the lists the document holds without a number of ours (pasted ones).
        QVector<QTextListFormat> pool;
        // The document's own list styles come first, so their indices in the pool equal the
        // numbers held in their ListNumber property.
        for (const auto &e : m_doc.m_lists)
            pool.push_back(e.format);
        for (QTextDocument *part : {m_doc.m_body, m_doc.m_header, m_doc.m_footer}) {
            for (QTextBlock b = part->begin(); b.isValid(); b = b.next()) {
                QTextList *list = b.textList();
                // Each QTextList is numbered once, even though it appears on every one of its
                // blocks.
                if (!list || m_listNo.contains(list))
                    continue;
                const QVariant no = list->format().property(TRichDocument::ListNumber);
                // A list whose ListNumber is outside the pool is treated as foreign. For example,
                // with three pool styles, a pasted list gets number 3 and its format is appended.
                if (no.isValid() && no.toInt() >= 0 && no.toInt() < m_doc.m_lists.size()) {
                    m_listNo.insert(list, no.toInt());
                } else {
                    m_listNo.insert(list, int(pool.size()));
                    pool.push_back(list->format());
                }
            }
        }
        // The header and footer share this pool with the body; writePart looks a block's list up
        // in m_listNo.
        m_s << quint32(pool.size());
        for (const QTextListFormat &f : pool)
            writeProperties(m_s, f, {TRichDocument::ListNumber});

        writePart(m_doc.m_body);
        writePart(m_doc.m_header);
        writePart(m_doc.m_footer);
        m_s << EndMarker;
    }

private:
    // Writes one part as a table of character formats, a table of block formats, a table of
    // pictures, and then its paragraphs, which refer to those tables by index.
    void writePart(QTextDocument *part)
    {
        // Keys are indices into the part's format collection, so identical formats that Qt already
        // shares are written once.
        QHash<int, int> charNo, blockNo; // format collection index -> table index
        QVector<QTextFormat> chars, blocks;
        QVector<QString> pictureNames;
        QHash<QString, int> pictureNo;
        // Stores a character format the first time its collection index is seen, with its font
        // pinned to the part's default. The index is returned for runs to refer to.
        auto charIndex = [&](int fmtIndex, const QTextCharFormat &f) {
            auto it = charNo.constFind(fmtIndex);
            if (it != charNo.cend())
                return *it;
            charNo.insert(fmtIndex, int(chars.size()));
            QTextCharFormat pinned = f;
            pinFont(pinned, part->defaultFont());
            chars.push_back(pinned);
            return int(chars.size()) - 1;
        };
        // One text fragment or one picture character; `fmt` indexes `chars`.
        struct Run
        {
            RunKind kind;
            int fmt;
            QString text;
        };
        // blockFmt and charFmt index the tables; listNo is -1 when the paragraph is in no list.
        struct Para
        {
            int blockFmt;
            int charFmt;
            int listNo;
            QVector<Run> runs;
        };
        QVector<Para> paras;
        const QVector<QTextFormat> all = part->allFormats();
        for (QTextBlock b = part->begin(); b.isValid(); b = b.next()) {
            Para para;
            // Block formats are deduplicated by collection index, just as character formats are.
            const int bi = b.blockFormatIndex();
            if (!blockNo.contains(bi)) {
                blockNo.insert(bi, int(blocks.size()));
                blocks.push_back(b.blockFormat());
            }
            para.blockFmt = blockNo.value(bi);
            // The block's own character format, the one an empty paragraph is shown in, is stored
            // along with its runs.
            para.charFmt = charIndex(b.charFormatIndex(), b.charFormat());
            // Lists not found in m_listNo are written as -1, so the reader treats them as no list.
            para.listNo = b.textList() ? m_listNo.value(b.textList(), -1) : -1;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const QTextCharFormat cf = f.charFormat();
                const int ci = charIndex(f.charFormatIndex(), cf);
                if (cf.isImageFormat()) {
                    const QString name = cf.toImageFormat().name();
                    if (!pictureNo.contains(name)) {
                        pictureNo.insert(name, int(pictureNames.size()));
                        pictureNames.push_back(name);
                    }
                    // Adjacent identical pictures share one fragment, and each of its characters
                    // is one picture. A fragment of length 2 therefore writes two picture runs.
                    for (int k = 0; k < f.length(); ++k)
                        para.runs.push_back({RunPicture, ci, QString()});
                } else {
                    para.runs.push_back({RunText, ci, f.text()});
                }
            }
            paras.push_back(para);
        }

        // Formats are written with ObjectIndex skipped, since an object number means nothing
        // outside this document.
        m_s << quint32(chars.size());
        for (const QTextFormat &f : chars)
            writeProperties(m_s, f, {QTextFormat::ObjectIndex});
        m_s << quint32(blocks.size());
        for (const QTextFormat &f : blocks)
            writeProperties(m_s, f, {QTextFormat::ObjectIndex});
        m_s << quint32(pictureNames.size());
        for (const QString &name : pictureNames) {
            // The picture is looked up by the same name the image formats carry, so a run and its
            // picture meet again on reading.
            const QVariant res = part->resource(QTextDocument::ImageResource, QUrl(name));
            QImage img;
            if (res.metaType().id() == QMetaType::QImage)
                img = res.value<QImage>();
            else if (res.metaType().id() == QMetaType::QPixmap ||
                     res.metaType().id() == QMetaType::QByteArray)
                img = QImage::fromData(res.toByteArray());
            // A null QByteArray is written when no image could be had. The reader reads it back as
            // empty, and the picture runs under that name are then dropped.
            m_s << name << (img.isNull() ? QByteArray() : encodePicture(img));
        }
        m_s << quint32(paras.size());
        for (const Para &p : paras) {
            // The run count goes before the runs so that the reader can bound it before reading
            // any of them.
            m_s << qint32(p.blockFmt) << qint32(p.charFmt) << qint32(p.listNo) << quint32(p.runs.size());
            for (const Run &r : p.runs) {
                m_s << quint8(r.kind) << qint32(r.fmt);
                if (r.kind == RunText)
                    m_s << r.text;
            }
        }
    }

    const TRichDocument &m_doc;
    QDataStream &m_s;
    // Filled by write() before the parts are written, and read by writePart.
    QHash<const QTextList *, int> m_listNo;
};

// --- reader ---------------------------------------------------------------------------------

class TNativeReader
{
public:
    // `previous`: the pictures of the document's last load, drawn again as the very same images
    // when this stream holds them too; `sameStream` when it is the very stream of that load.
    TNativeReader(TRichDocument &doc, QDataStream &s, TDecodedPictures previous, bool sameStream)
        : m_doc(doc), m_s(s), m_previous(std::move(previous)), m_sameStream(sameStream)
    {
    }

    // True when reading stopped at the bounds of what lays out in time.
    bool tooLarge() const { return m_tooLarge; }

    // Reads into locals first. The page, background and effect are stored in the document only
    // once the end marker has been seen, while the lists and parts are filled as they are read; on
    // failure loadStream clears the document.
    bool read()
    {
        quint32 magic = 0;
        quint16 version = 0;
        m_s >> magic >> version;
        // Version 0 and versions newer than this reader are refused; older versions simply lack
        // the fields read under the `version >=` tests below.
        if (m_s.status() != QDataStream::Ok || magic != Magic || version == 0 || version > FormatVersion)
            return false;
        m_s.setVersion(StreamVersion);

        TPageSetup p;
        qint32 format = 0;
        m_s >> format >> p.widthCm >> p.heightCm >> p.landscape >> p.leftCm >> p.topCm >> p.rightCm >>
            p.bottomCm >> p.headerVisible >> p.footerVisible;
        // An unknown page format keeps its stored sizes as a custom page, and normalize() then
        // brings the numbers into range.
        p.format = (format >= pfA0 && format <= pfCustom) ? TPageFormat(format) : pfCustom;
        p.normalize();
        const QSizeF sheet = p.sheetSizeDev();
        // The cost is measured against the text width, which is the sheet width minus the left and
        // right margins. Paragraphs and runs are added to it as they are read.
        m_cost.emplace(sheet.width() - RichLayout::cmToDev(p.leftCm + p.rightCm));
        qint32 placement = 0;
        m_s >> placement;
        QByteArray background;
        QImage knownBackground;
        qint64 backgroundAt = -1;
        // When the stream is the one last loaded, this passes over the background's bytes and
        // returns the image decoded then.
        if (!readPicture(background, &knownBackground, &backgroundAt))
            return false;
        bool printBackground = false;
        if (version >= 2)
            m_s >> printBackground;
        quint8 hand = 0;
        if (version >= 3)
            m_s >> hand;
        TPaperRules rules;
        if (version >= 4)
            m_s >> rules.pitchMm >> rules.firstMm;
        // Fields read without a status check until now are all checked here, before any of them is
        // used.
        if (m_s.status() != QDataStream::Ok)
            return false;
        // The letter paper is decoded when first shown; only its header is read now.
        if (knownBackground.isNull() && !background.isEmpty() &&
            TRichDocument::PictureOverLimits(background)) {
            m_tooLarge = true;
            return false;
        }

        // Each list style gets its position as its ListNumber, which is what paragraphs refer to
        // and what the writer uses on saving.
        quint32 nLists = 0;
        m_s >> nLists;
        if (m_s.status() != QDataStream::Ok || nLists > MaxListStyles)
            return false;
        QVector<TRichDocument::TListEntry> lists;
        for (quint32 i = 0; i < nLists; ++i) {
            QTextListFormat f;
            if (!readProperties(m_s, f, {TRichDocument::ListNumber, QTextFormat::ObjectIndex}))
                return false;
            f.setStyle(saneListStyle(f.style()));
            f.setProperty(TRichDocument::ListNumber, int(i));
            lists.push_back({f, {}});
        }
        // Set before the parts are read, because readPart checks list numbers against it and
        // stores the body's lists into it.
        m_doc.m_lists = lists;

        for (QTextDocument *part : {m_doc.m_body, m_doc.m_header, m_doc.m_footer}) {
            if (!readPart(part))
                return false;
        }
        // The end marker catches a stream cut short or with extra fields in the middle that still
        // read as Ok.
        quint32 end = 0;
        m_s >> end;
        if (m_s.status() != QDataStream::Ok || end != EndMarker)
            return false;

        m_doc.m_page = p;
        m_doc.m_placement = (placement >= bpCentered && placement <= bpTopLeft)
                                ? TBackgroundPlacement(placement)
                                : bpCentered;
        // Decoded when first needed; one that does not decode is dropped then.
        m_doc.m_background = knownBackground.isNull() ? m_previous.find(background) : knownBackground;
        // The bytes are kept even when the picture is not decoded yet, so that saving writes them
        // back unchanged.
        m_doc.m_backgroundBytes = background;
        // The background counts as decoded when there is none, or when an image is already at hand
        // from the last load.
        m_doc.m_backgroundDecoded = background.isEmpty() || !m_doc.m_background.isNull();
        if (!m_doc.m_background.isNull())
            m_doc.m_decoded.insert(backgroundAt, background, m_doc.m_background);
        m_doc.m_printBackground = printBackground;
        // FromNumber turns an unknown number into no effect.
        m_doc.m_hand = HandEffect::FromNumber(hand);
        m_doc.SetPaperRules(rules);
        return true;
    }

private:
    // A picture the last load decoded from the same bytes is taken as it is: every letter of a
    // run then draws one shared image, which a PDF holds once.
    QImage decode(const QByteArray &bytes, const QImage &known, qint64 at, bool *tooLarge)
    {
        // A reused image costs the same budget as a fresh decode. For example, a 4000×3000 picture
        // takes 12 million pixels off the shared budget either way.
        QImage img = known.isNull() ? m_previous.find(bytes) : known;
        if (img.isNull()) {
            img = TRichDocument::DecodePicture(bytes, &m_pictureBudget, tooLarge);
        } else {
            // Widened to 64 bits, so that the product of two large sides cannot overflow.
            const qint64 pixels = qint64(img.width()) * img.height();
            if (pixels > m_pictureBudget) {
                *tooLarge = true;
                return {};
            }
            m_pictureBudget -= pixels;
        }
        if (!img.isNull())
            m_doc.m_decoded.insert(at, bytes, img);
        return img;
    }

    // The bytes of a picture, and where they stand. In the very stream the last load read, the
    // picture decoded there (`known`) is taken by its place and its bytes are passed over.
    bool readPicture(QByteArray &bytes, QImage *known, qint64 *at)
    {
        *at = m_s.device() ? m_s.device()->pos() : -1;
        // Positions identify pictures only within the very same stream, so matching by place is
        // tried only when `m_sameStream` is set.
        const TDecodedPictures::TPicture *last = m_sameStream ? m_previous.at(*at) : nullptr;
        if (!last)
            return readBytes(bytes);
        quint32 len = 0;
        m_s >> len;
        // The length must match the bytes decoded last time; otherwise the stream is not what it
        // was taken for, and the load fails.
        if (m_s.status() != QDataStream::Ok || qsizetype(len) != last->bytes.size() ||
            m_s.skipRawData(int(len)) != int(len))
            return false;
        // The held bytes are shared rather than read again, which keeps reuse cheap for a run of
        // letters.
        bytes = last->bytes;
        *known = last->image;
        return true;
    }

    // Reads a QDataStream QByteArray (a quint32 length, then the bytes) without trusting the
    // length to allocate.
    bool readBytes(QByteArray &out, qsizetype limit = MaxPictureBytes)
    {
        quint32 len = 0;
        m_s >> len;
        if (m_s.status() != QDataStream::Ok)
            return false;
        // This is QDataStream's length for a null QByteArray, and it reads back as an empty array.
        if (len == 0xFFFFFFFFu) {
            out.clear();
            return true;
        }
        // Compared in 64 bits, so that a limit larger than quint32 compares correctly.
        if (len > quint64(limit))
            return false;
        // Grow with what actually arrives: a length alone allocates nothing.
        out.clear();
        // For example, a length of 60 MB in a stream of 10 bytes allocates one step of 1 MiB and
        // then fails.
        constexpr quint32 Step = 1 << 20;
        while (quint32(out.size()) < len) {
            const quint32 chunk = qMin(Step, len - quint32(out.size()));
            const qsizetype old = out.size();
            out.resize(old + chunk);
            // A short read is turned into ReadPastEnd, so that later status checks see it too.
            if (m_s.readRawData(out.data() + old, int(chunk)) != int(chunk)) {
                m_s.setStatus(QDataStream::ReadPastEnd);
                return false;
            }
        }
        return true;
    }

    // Rebuilds one part from the layout that writePart produces. Pictures are added as resources
    // before any paragraph refers to them. Lists are formed after all paragraphs exist, and long
    // words are broken while the edit block is still open.
    bool readPart(QTextDocument *part)
    {
        quint32 n = 0;
        m_s >> n;
        if (m_s.status() != QDataStream::Ok || n > MaxStyles)
            return false;
        QVector<QTextCharFormat> chars;
        for (quint32 i = 0; i < n; ++i) {
            QTextCharFormat f;
            if (!readProperties(m_s, f, {QTextFormat::ObjectIndex}))
                return false;
            // Streams written before fonts were recorded printed such runs in the standard font.
            pinFont(f, TRichDocument::StandardFont());
            chars.push_back(f);
        }
        m_s >> n;
        if (m_s.status() != QDataStream::Ok || n > MaxStyles)
            return false;
        QVector<QTextBlockFormat> blocks;
        for (quint32 i = 0; i < n; ++i) {
            QTextBlockFormat f;
            // ObjectType is dropped as well, so that a stored block format cannot make its block
            // into an object.
            if (!readProperties(m_s, f, {QTextFormat::ObjectIndex, QTextFormat::ObjectType}))
                return false;
            blocks.push_back(f);
        }
        m_s >> n;
        if (m_s.status() != QDataStream::Ok || n > MaxPictures)
            return false;
        // Records whether each name has an image, so that picture runs with an undecodable or
        // empty picture are dropped instead of shown as broken.
        QHash<QString, bool> pictures; // name -> decoded
        for (quint32 i = 0; i < n; ++i) {
            QString name;
            m_s >> name;
            if (m_s.status() != QDataStream::Ok || name.size() > MaxPropertyChars)
                return false;
            QByteArray bytes;
            QImage known;
            qint64 at = -1;
            if (!readPicture(bytes, &known, &at))
                return false;
            bool tooLarge = false;
            // Empty bytes mean no picture and cost nothing; only pictures that are present are
            // decoded and counted.
            const QImage img = bytes.isEmpty() ? QImage() : decode(bytes, known, at, &tooLarge);
            // A picture over the limits is refused with its letter rather than dropped from it.
            if (tooLarge) {
                m_tooLarge = true;
                return false;
            }
            if (!img.isNull())
                part->addResource(QTextDocument::ImageResource, QUrl(name), img);
            // A later entry with the same name overwrites the earlier one's flag.
            pictures.insert(name, !img.isNull());
        }

        // Unknown style numbers fall back to style 0 (or the default style when there is none).
        auto charAt = [&](qint32 i) {
            // Indices come from the stream and are checked before use; a bad index in the data
            // never fails the load.
            if (i >= 0 && i < chars.size())
                return chars[i];
            return chars.isEmpty() ? QTextCharFormat() : chars[0];
        };
        auto blockAt = [&](qint32 i) {
            if (i >= 0 && i < blocks.size())
                return blocks[i];
            return blocks.isEmpty() ? QTextBlockFormat() : blocks[0];
        };

        quint32 nParas = 0;
        m_s >> nParas;
        if (m_s.status() != QDataStream::Ok || nParas > MaxParagraphs)
            return false;
        // A cleared QTextDocument still holds one empty block, so the cursor starts inside it.
        QTextCursor c(part);
        // One edit: the layout hears of the document once instead of after every paragraph.
        c.beginEditBlock();
        const auto endEdit = qScopeGuard([&c] { c.endEditBlock(); });
        QVector<QPair<int, int>> listParas; // block number, list number
        // Paragraph and run counts are bounded, but the real brake is the cost, checked after each
        // paragraph and run.
        for (quint32 pi = 0; pi < nParas; ++pi) {
            qint32 bf = 0, cf = 0, listNo = -1;
            quint32 nRuns = 0;
            m_s >> bf >> cf >> listNo >> nRuns;
            if (m_s.status() != QDataStream::Ok || nRuns > MaxRuns)
                return false;
            // A picture's format is not a valid paragraph character format, so it is replaced with
            // a plain one.
            QTextCharFormat blockChar = charAt(cf);
            if (blockChar.isImageFormat())
                blockChar = QTextCharFormat();
            // The first paragraph takes over the existing block; every later one inserts a block,
            // so the part ends with exactly nParas blocks.
            if (pi == 0) {
                c.setBlockFormat(blockAt(bf));
                c.setBlockCharFormat(blockChar);
            } else {
                c.insertBlock(blockAt(bf), blockChar);
            }
            // List numbers outside the pool leave the paragraph unlisted.
            const bool listed = listNo >= 0 && listNo < m_doc.m_lists.size();
            if (listed)
                listParas.push_back({c.block().blockNumber(), listNo});
            // The list indent is counted because it narrows the lines, which changes how many
            // there will be.
            m_cost->addParagraph(blockAt(bf), listed ? m_doc.m_lists[listNo].format.indent() : 0);
            if (!withinCost())
                return false;
            for (quint32 ri = 0; ri < nRuns; ++ri) {
                quint8 kind = 0;
                qint32 fi = 0;
                m_s >> kind >> fi;
                if (m_s.status() != QDataStream::Ok)
                    return false;
                // A text run whose format is a picture or object format gets a plain format below;
                // a picture run with a non-picture format is dropped.
                QTextCharFormat f = charAt(fi);
                if (kind == RunText) {
                    QString text;
                    m_s >> text;
                    if (m_s.status() != QDataStream::Ok || text.size() > MaxTextChars)
                        return false;
                    // Breaks belong between paragraphs, objects to picture runs.
                    for (QChar &ch : text) {
                        // QTextDocument keeps these characters as block, object and frame markers,
                        // so in run text they become spaces rather than splitting paragraphs or
                        // making objects.
                        if (ch == u'\n' || ch == u'\r' || ch == QChar::ParagraphSeparator ||
                            ch == QChar(0xFFFC) || ch == QChar(0xFDD0) || ch == QChar(0xFDD1))
                            ch = u' ';
                    }
                    if (f.isImageFormat() || f.objectType() != QTextFormat::NoObject)
                        f = QTextCharFormat();
                    m_cost->addText(f, text);
                    if (!withinCost())
                        return false;
                    c.insertText(text, f);
                } else if (kind == RunPicture) {
                    // Only pictures present in this part's table are inserted; runs naming a
                    // missing or undecoded picture are counted and left out.
                    if (f.isImageFormat() && pictures.value(f.toImageFormat().name(), false)) {
                        m_cost->addPicture(f);
                        if (!withinCost())
                            return false;
                        c.insertImage(f.toImageFormat());
                    } else {
                        // The count is kept across all three parts and reset by loadStream.
                        ++m_doc.m_droppedPictures;
                    }
                } else {
                    // An unknown run kind leaves the stream position unknown, so the load stops.
                    return false;
                }
            }
        }
        // Paragraphs of one list number form one list, numbered in document order.
        QHash<int, QTextList *> made;
        // Blocks are found by number because the QTextBlock handles taken during insertion need
        // not stay meaningful.
        for (const auto &[blockNumber, listNo] : std::as_const(listParas)) {
            const QTextBlock b = part->findBlockByNumber(blockNumber);
            // The first paragraph of a number creates the list; later paragraphs join it, so
            // paragraphs of one number need not be adjacent.
            if (QTextList *list = made.value(listNo)) {
                list->add(b);
            } else {
                QTextCursor at(b);
                list = at.createList(m_doc.m_lists[listNo].format);
                made.insert(listNo, list);
                // Only the body's lists are recorded; header and footer lists are separate lists
                // that use the same style.
                if (part == m_doc.m_body)
                    m_doc.m_lists[listNo].list = list;
            }
        }
        // A stored letter may hold long words and paragraphs too.
        LongText::Prepare(part);
        return true;
    }

    // Records the result in m_tooLarge, so that a refusal for cost can be told apart from damaged
    // data.
    bool withinCost()
    {
        m_tooLarge = !m_cost->within();
        return !m_tooLarge;
    }

    TRichDocument &m_doc;
    QDataStream &m_s;
    // Empty until read() has the page set-up, and every use comes after that.
    std::optional<TDocumentCost> m_cost; // known once the page set-up is read
    bool m_tooLarge = false;
    // Shared by the body, header and footer: many large pictures would otherwise add up unbounded.
    qint64 m_pictureBudget = TRichDocument::MaxDocumentPicturePixels;
    // A copy of the pictures decoded by the last load; what was decoded from it is recorded in the
    // document's m_decoded.
    const TDecodedPictures m_previous;
    // When set, pictures may be matched by their position in the stream, as in readPicture.
    const bool m_sameStream;
};

// Succeeds when every write reached the device, as the stream status reports.
bool TRichDocument::SaveStream(QIODevice &out) const
{
    QDataStream s(&out);
    TNativeWriter(*this, s).write();
    return s.status() == QDataStream::Ok;
}

bool TRichDocument::LoadStream(QIODevice &in)
{
    // A stream loaded from a device never counts as the same stream as a later LoadNative.
    m_lastNative.clear();
    return loadStream(in, false);
}

bool TRichDocument::LoadNative(const QByteArray &bytes)
{
    // The very bytes of the last load (a run's template, letter after letter): held since, they
    // cannot have changed.
    QByteArray held = bytes;
    // The array counts as the same only when it shares storage with the held copy. Since the held
    // copy keeps that storage shared, copy-on-write means it cannot have been changed in place
    // since.
    const bool same = held.data_ptr().isSharedWith(m_lastNative.data_ptr()) &&
                      held.constData() == m_lastNative.constData() && held.size() == m_lastNative.size();
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    const bool ok = loadStream(buf, same);
    // Held only after a successful load, so that a failed one is never taken for the same next
    // time.
    m_lastNative = ok ? bytes : QByteArray();
    return ok;
}

bool TRichDocument::loadStream(QIODevice &in, bool sameStream)
{
    // Pictures of the previous load are taken out before Clear(), so that the new load can reuse
    // matching images; the background is added at position -1.
    TDecodedPictures previous = std::exchange(m_decoded, {});
    if (m_backgroundDecoded && !m_background.isNull() && !m_backgroundBytes.isEmpty())
        previous.insert(-1, m_backgroundBytes, m_background);
    Clear();
    m_droppedPictures = 0;
    // Building the parts is not an edit the user can undo, so undo recording is off while they are
    // filled.
    m_body->setUndoRedoEnabled(false);
    m_header->setUndoRedoEnabled(false);
    m_footer->setUndoRedoEnabled(false);
    QDataStream s(&in);
    TNativeReader reader(*this, s, std::move(previous), sameStream);
    // A seekable device is measured before reading, and an oversized stream is refused without
    // parsing it.
    m_tooLarge = !in.isSequential() && in.size() - in.pos() > MaxNativeBytes;
    const bool ok = !m_tooLarge && reader.read();
    m_tooLarge = m_tooLarge || reader.tooLarge();
    // A failed load leaves an empty document rather than a partial one.
    if (!ok) {
        Clear();
    }
    m_body->setUndoRedoEnabled(true);
    m_header->setUndoRedoEnabled(true);
    m_footer->setUndoRedoEnabled(true);
    // Done whether the load succeeded or not, so that the views rebuild from whatever the document
    // now holds.
    m_itemsValid = false;
    applyPageToLayouts();
    FitListMarkers();
    // A freshly loaded letter has no undo history and counts as unmodified.
    for (QTextDocument *part : {m_body, m_header, m_footer}) {
        part->clearUndoRedoStacks();
        part->setModified(false);
    }
    // Emitted on failure as well, since Clear() has changed the page and background either way.
    Q_EMIT PageSetupChanged();
    Q_EMIT BackgroundChanged();
    return ok;
}
