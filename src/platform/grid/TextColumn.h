#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

// The texts of one grid column, kept end to end in large blocks: a list of 100,000 recipients then
// costs little more than its characters instead of a string object and an allocation per cell.
// A column whose cells are all empty holds nothing at all.
class TTextColumn
{
public:
    TTextColumn() = default;
    TTextColumn(const TTextColumn &other);
    TTextColumn &operator=(const TTextColumn &other);
    TTextColumn(TTextColumn &&) noexcept = default;
    TTextColumn &operator=(TTextColumn &&) noexcept = default;
    ~TTextColumn() = default;

    int size() const { return m_rows; }
    // New cells are empty; cut cells are dropped.
    void resize(int rows);
    // Valid until the column next changes.
    QStringView view(int row) const;
    QString text(int row) const { return view(row).toString(); }
    void set(int row, QStringView text);
    void removeAt(int row);
    // Row r takes the text of row byNew[r].
    void reorder(const std::vector<int> &byNew);

private:
    struct Span
    {
        quint32 block = 0;
        quint32 offset = 0;
        quint32 length = 0;
    };
    Span store(QStringView text);
    void compact();

    int m_rows = 0;
    std::vector<Span> m_spans; // empty while every cell is empty
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    qsizetype m_current = -1;  // the block short texts go into
    qsizetype m_blockUsed = 0; // characters used in it
    qsizetype m_liveChars = 0;
    qsizetype m_deadChars = 0; // left behind by overwritten and removed cells
};
