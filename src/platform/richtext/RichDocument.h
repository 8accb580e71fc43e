#pragma once

#include "platform/richtext/DecodedPictures.h"
#include "platform/richtext/HandEffect.h"
#include "platform/richtext/PageSetup.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextList>
#include <QTextListFormat>
#include <QVector>
#include <functional>
#include <optional>

class QIODevice;
class QTextCursor;

// A text document that never reads what its text names (a picture, a style sheet) from a file.
// Qt's own would open any path, pipes and devices included, whenever it lays the text out or
// reads HTML; pictures come in only through the program's reader, as resources.
class TPartDocument : public QTextDocument
{
    Q_OBJECT

public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// What an item of the main text is. Every character run of one format is a text item;
// a picture and the marker of a list paragraph are items with empty text. A paragraph with
// no text still holds one empty text item, so that every paragraph starts with an item.
enum class TItemKind { Text, Picture, ListMarker };

struct TRichItem
{
    TItemKind kind = TItemKind::Text;
    int position = 0; // document position of the first character (markers: the block start)
    int length = 0;   // characters in the document (markers: 0, pictures: 1)
    int block = 0;    // paragraph number
    bool paraStart = false;
};

// A paginated rich-text document: the main text (body), a page header and footer, the page
// set-up, the background picture ("letter paper") and the list-style pool. The model is
// QTextDocument; all three parts are laid out against the reference device (RichLayout.h).
//
// Styles: text and paragraph styles are QTextCharFormat / QTextBlockFormat. Equal formats share
// one entry of the document's format collection (Qt's equality also looks at the order the
// properties were set in: compare with SameFormat). List styles live in a pool of their own,
// addressed by list number.
//
// Loading a stored letter and printing it (what the print run does per recipient):
//
//     TRichDocument doc;
//     if (!doc.LoadFromFile(scratchFile))      // or LoadNative(bytes) after DecompressStream
//         ...;                                 // not a document of ours: nothing loaded
//     doc.TransformItemTexts([&](const QString &t) -> std::optional<QString> { ... merge ... });
//     TPlainPrint print;                       // RichPrint.h; TPageLayoutPrint for the
//     print.AssignSource(&doc);                // template's own paper and background
//     print.Print(printer, receiverName, copies, collate);   // one job, all pages
//
// GUI thread only (fonts and layout).
class TRichDocument : public QObject
{
    Q_OBJECT

public:
    explicit TRichDocument(QObject *parent = nullptr);
    ~TRichDocument() override;

    QTextDocument *body() const { return m_body; }
    QTextDocument *header() const { return m_header; }
    QTextDocument *footer() const { return m_footer; }

    // Empties the three parts, the list pool and the background picture; keeps the page set-up.
    void Clear();

    // --- page set-up and layout -------------------------------------------------------------
    const TPageSetup &PageSetup() const { return m_page; }
    void SetPageSetup(const TPageSetup &page);
    // Re-applies the page set-up to the layouts (setHtml/clear reset the root frame margins)
    // and lays the whole body out. Cheap when nothing changed.
    void Format();
    int PageCount();
    // A page view shows its sheets with a gap between them: the body's page height becomes
    // sheet + gap and its bottom margin grows by the gap, so the text area of every page and
    // hence every line and page break stay the same. In 96 dpi pixels; not part of the document.
    void SetSheetGap(double px);
    double SheetGap() const { return m_sheetGap; }
    // Distance from one page's top to the next in the body's layout (sheet + gap), device pixels.
    double PageStrideDev() const;
    // Sheet and body text rectangle on a sheet, in reference-device pixels.
    QSizeF SheetSizeDev() const;
    QRectF TextRectDev() const;

    // --- background picture -------------------------------------------------------------------
    // Decoded on first use: printing without the letter paper never pays for decoding it.
    QImage Background() const;
    bool HasBackground() const;
    // `stored`: the picture's file as it came (PictureFileToKeep), saved and printed as it is;
    // empty to store the image in an encoding of ours.
    void SetBackground(const QImage &image, const QByteArray &stored = {});
    // The letter paper as the document stores it; empty when only the decoded picture is known.
    QByteArray BackgroundBytes() const { return m_backgroundBytes; }
    // A picture file as letter paper: decoded as ReadPictureFile does, at the resolution the file
    // records (96 dots per inch when it records none); `kept` gets what SetBackground keeps of it.
    static QImage ReadLetterPaper(const QString &fileName, bool *tooLarge = nullptr,
                                  QByteArray *kept = nullptr);
    // The bytes of a JPEG or PNG file, worth keeping as they are; empty for other pictures.
    static QByteArray PictureFileToKeep(const QString &fileName);
    static constexpr qint64 MaxKeptPictureBytes = 32LL * 1024 * 1024;
    // False (and nothing changes) when the file cannot be read or decoded, or is larger than
    // the picture limits (then `tooLarge` is set).
    bool LoadBackgroundFile(const QString &fileName, bool *tooLarge = nullptr);
    // Writes the picture as a BMP file; false when there is none or the file cannot be written.
    bool ExportBackground(const QString &fileName) const;
    TBackgroundPlacement BackgroundPlacement() const { return m_placement; }
    void SetBackgroundPlacement(TBackgroundPlacement placement);
    // "打印信签": whether printed sheets carry the background picture (screens always show it).
    // Stored with the document; off for documents that do not say, and after Clear.
    bool PrintBackground() const { return m_printBackground; }
    void SetPrintBackground(bool on);
    // "手写效果" of printed and previewed letters (the editor shows the plain text). Stored with
    // the document; none for documents that do not say, and after Clear.
    THandLevel HandLevel() const { return m_hand; }
    void SetHandLevel(THandLevel level) { m_hand = HandEffect::FromNumber(int(level)); }
    // The ruled lines of the letter paper, which "对齐信纸横线" sets the text on. Stored with the
    // document; none after Clear.
    TPaperRules PaperRules() const { return m_rules; }
    void SetPaperRules(const TPaperRules &rules);

    // --- items of the main text ---------------------------------------------------------------
    int ItemCount() const;
    TRichItem Item(int i) const;
    QString ItemText(int i) const;
    // Replaces the text of a text item, keeping its format and place. The item list stays as it
    // was (an item set to "" stays as an empty item) until the document is edited otherwise, so
    // a loop over 0..ItemCount()-1 may replace texts freely. False for other kinds or bad index.
    bool SetItemText(int i, const QString &text);
    // Calls fn with every text item's text in document order and replaces the text where fn
    // returns one. The letter merge's loop in one call.
    void TransformItemTexts(const std::function<std::optional<QString>(const QString &)> &fn);
    QTextCharFormat ItemStyle(int i) const;
    bool IsListMarker(int i) const { return Item(i).kind == TItemKind::ListMarker; }
    bool IsParaStart(int i) const { return Item(i).paraStart; }
    // List number of a list marker (or of any item of a list paragraph); -1 otherwise.
    int ItemListNo(int i) const;
    // The item holding a body position (the caret's item: the item left of the caret, or the
    // paragraph's first item at its start); -1 for an empty document.
    int ItemAt(int position) const;
    // Items covered by a cursor's selection (both the caret item without a selection).
    void SelectionItems(const QTextCursor &cursor, int &first, int &last) const;
    // Widens an item range to whole paragraphs.
    void ExpandToParagraphs(int &first, int &last) const;
    // The plain text stored beside a template: item texts joined without separators, nothing
    // for paragraph breaks, pictures or list markers.
    QString ContentText() const;

    // --- fonts ----------------------------------------------------------------------------------
    // The font of text that names none: "宋体", 12 points. Every run of a saved or loaded
    // document names its family and size, so this only serves parts nobody has written yet.
    static QFont StandardFont();
    // Families the text of the three parts names that this machine has no face for (neither
    // the family nor a substitute of it), in the order first used.
    QStringList MissingFamilies() const;

    // --- styles (work on any part: the cursor names the document) ------------------------------
    static QTextCharFormat TextStyleAt(const QTextCursor &caret);
    static QTextBlockFormat ParaStyleAt(const QTextCursor &caret);
    using TTextConversion = std::function<QTextCharFormat(const QTextCharFormat &style, int id)>;
    using TParaConversion = std::function<QTextBlockFormat(const QTextBlockFormat &style, int id)>;
    // Calls convert once per distinct text style of the selection and gives every run of that
    // style the result. Without a selection the cursor's typing format is converted (set the
    // cursor back on the editor afterwards).
    static void ApplyTextConversion(QTextCursor &selection, int id, const TTextConversion &convert);
    // The same for the paragraph styles of the paragraphs touched by the selection (or the
    // caret's paragraph).
    static void ApplyParaConversion(QTextCursor &selection, int id, const TParaConversion &convert);
    // Qt's layout takes a block's left and right margins and first-line indent in pixels of the
    // layout device (its top and bottom margins in 96 dpi pixels). The editor's indents are
    // 96 dpi screen pixels: read and set them through these.
    static double LeftIndent(const QTextBlockFormat &style);
    static void SetLeftIndent(QTextBlockFormat &style, double px);
    static double RightIndent(const QTextBlockFormat &style);
    static void SetRightIndent(QTextBlockFormat &style, double px);
    static double FirstIndent(const QTextBlockFormat &style);
    static void SetFirstIndent(QTextBlockFormat &style, double px);
    // Line spacing in per cent (100 single, 150, 200); 100 when the paragraph sets none, 0 for
    // an exact line height.
    static int LineSpacing(const QTextBlockFormat &style);
    static void SetLineSpacing(QTextBlockFormat &style, int percent);
    // "固定值": every line of the paragraph exactly this high, in millimetres, whatever its
    // font; 0 when the paragraph's lines follow their fonts.
    static double FixedLineHeightMm(const QTextBlockFormat &style);
    static void SetFixedLineHeightMm(QTextBlockFormat &style, double mm);
    // Space before and after a paragraph in points (0 when the paragraph sets none).
    static int SpaceBefore(const QTextBlockFormat &style);
    static void SetSpaceBefore(QTextBlockFormat &style, int points);
    static int SpaceAfter(const QTextBlockFormat &style);
    static void SetSpaceAfter(QTextBlockFormat &style, int points);
    // Overline is the extended style bit of the text styles.
    static bool Overline(const QTextCharFormat &style) { return style.fontOverline(); }

    // --- lists -------------------------------------------------------------------------------
    // Marker properties kept in the list format (Qt has no marker font of its own).
    enum ListProperty {
        ListMarkerFamily = QTextFormat::UserProperty + 0x100, // QString
        ListMarkerSize,                                       // double, points
        ListMarkerText,                                       // QString (bullets)
        ListStandard,                                         // bool, pool flag
        ListFirstIndent,                                      // double, 96 dpi px
        ListLeftIndent,                                       // double, 96 dpi px
        ListNumber,                                           // int, set on Qt's lists
    };
    // One level of bullets: marker font "Symbol", given size, marker U+00B7, indents 0 / 24.
    static QTextListFormat BulletListStyle(double markerSize);
    // One level of decimal numbers "1." starting at 1, marker font family and size, indents 0/24.
    static QTextListFormat NumberListStyle(const QString &family, double markerSize);
    static bool IsNumberedStyle(QTextListFormat::Style style);
    // Qt's operator== on formats depends on the order the properties were set in; this does not.
    // The list-style builders and the loader set properties in key order, so == agrees with it
    // for their formats, but prefer this where formats come from elsewhere.
    static bool SameFormat(const QTextFormat &a, const QTextFormat &b);

    int ListStyleCount() const { return int(m_lists.size()); }
    QTextListFormat ListStyle(int no) const;
    // Pool entry equal in look (the standard flag ignored); -1 when there is none.
    int FindListStyle(const QTextListFormat &style) const;
    // Appends an entry (standard flag as given) and returns its number.
    int AddListStyle(const QTextListFormat &style, bool standard = false);
    bool ListHasNumberedLevel(int no) const;
    bool ListAllLevelsNumbered(int no) const;
    // Makes the paragraphs of the selection (body cursor) items of list number no, level 0.
    // Paragraphs of one list number are numbered as one sequence in document order.
    void ApplyListStyle(QTextCursor &selection, int no);
    void RemoveLists(QTextCursor &selection);
    // Gives every list paragraph's marker the font, size and colour of its first character and
    // widens the list indent so that numbers stay inside the text area. The format changes join
    // the last undo step when asked (they belong to the edit that made them necessary). True
    // when a paragraph changed.
    bool FitListMarkers(bool joinLastStep = false);

    // --- pictures ------------------------------------------------------------------------------
    // Inserts a copy of the picture at the cursor, aligned on the text baseline, at the size
    // its resolution gives it (PictureSize). False for a null image.
    enum { PictureName = QTextFormat::UserProperty + 0x200 };
    bool InsertPicture(QTextCursor &at, const QImage &image, const QString &name = QString());
    // A picture's size in 96 dpi pixels from its resolution (96 dpi when it states none).
    static QSizeF PictureSize(const QImage &image);
    // Reads a picture file; a null image when it cannot be read or decoded. A picture whose
    // header shows it larger than 20000 pixels a side, 64 megapixels or what the image reader
    // may allocate is not decoded at all, and `tooLarge` is set.
    static QImage ReadPictureFile(const QString &fileName, bool *tooLarge = nullptr);
    // Decodes picture bytes (kind told by content); a null image for what does not decode or is
    // over the limits above (`tooLarge` set). With a budget, a picture larger than what is left
    // of it is over the limits too, and a decoded one spends its pixels from it.
    static QImage DecodePicture(const QByteArray &bytes, qint64 *pixelBudget = nullptr,
                                bool *tooLarge = nullptr);
    // Pixels all pictures of one document may take together when it is loaded.
    static constexpr qint64 MaxDocumentPicturePixels = 64LL * 1024 * 1024;
    // True when the header of the picture bytes shows it over the limits above.
    static bool PictureOverLimits(const QByteArray &bytes);
    // Pixels the pictures of the three parts take together (the letter paper apart).
    qint64 PicturePixels() const;

    // --- native format ------------------------------------------------------------------------
    // Our own binary stream (magic number, format version, pinned QDataStream version). Loading
    // clears the document first; it returns false for a stream that is not ours, is damaged or
    // truncated (the document is then left empty). Unknown style numbers become style 0,
    // pictures that do not decode are dropped.
    // Streams longer than this are refused unread.
    static constexpr qint64 MaxNativeBytes = 128LL * 1024 * 1024;
    bool SaveStream(QIODevice &out) const;
    bool LoadStream(QIODevice &in);
    // True when the last load failed because the document is beyond the bounds of
    // TDocumentCost or MaxNativeBytes, not because it is damaged.
    bool LoadRefusedAsTooLarge() const { return m_tooLarge; }
    // Pictures the last load left out because they did not decode.
    int DroppedPictures() const { return m_droppedPictures; }
    // True when the document is within the bounds the loader keeps (with its native form of
    // `nativeBytes`): a document beyond them would not load again, so it is never stored.
    bool WithinBounds(qint64 nativeBytes = 0) const;
    QByteArray SaveNative() const;
    bool LoadNative(const QByteArray &bytes);
    bool SaveToFile(const QString &fileName) const;
    bool LoadFromFile(const QString &fileName);

Q_SIGNALS:
    void PageSetupChanged();
    void BackgroundChanged();

private:
    friend class TNativeReader;
    friend class TNativeWriter;

    struct TListEntry
    {
        QTextListFormat format;
        QPointer<QTextList> list; // Qt's list holding this number's paragraphs, if any
    };

    // `sameStream`: the stream of the last load again, whose pictures are known by their place.
    bool loadStream(QIODevice &in, bool sameStream);
    void applyPageToLayouts();
    void rebuildItems() const;
    int listNoOf(const QTextBlock &block) const;
    // Calls fn with each picture of the three parts once.
    void forEachPicture(const std::function<void(const QImage &)> &fn) const;

    QTextDocument *m_body = nullptr;
    QTextDocument *m_header = nullptr;
    QTextDocument *m_footer = nullptr;
    TPageSetup m_page;
    double m_sheetGap = 0;
    mutable QImage m_background;
    mutable QByteArray m_backgroundBytes; // encoded form (as stored), empty when not known
    mutable bool m_backgroundDecoded = true;
    // The pictures of the last load by their stored bytes: loading the same stream again (a run's
    // next letter) draws the same images instead of decoding them anew.
    mutable TDecodedPictures m_decoded;
    QByteArray m_lastNative; // what LoadNative read last
    TBackgroundPlacement m_placement = bpCentered;
    bool m_printBackground = false;
    THandLevel m_hand = THandLevel::None;
    TPaperRules m_rules;
    QVector<TListEntry> m_lists;
    int m_pictureSeq = 0;
    bool m_tooLarge = false;
    int m_droppedPictures = 0;

    mutable QVector<TRichItem> m_items;
    mutable QVector<QTextCharFormat> m_itemFormats;
    mutable bool m_itemsValid = false;
    bool m_ownEdit = false;
};
