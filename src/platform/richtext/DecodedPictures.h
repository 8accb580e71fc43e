#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QVector>

// The pictures a document decoded when it was last loaded, so that loading it again (a run's
// next letter) draws the very same images. Found by their bytes: by the bytes' length and ends,
// then compared in full, since hashing a whole letter paper for every letter would cost more than
// printing the letter. Loading the very same stream again finds them by where they stand in it.
class TDecodedPictures
{
public:
    struct TPicture
    {
        qint64 at = -1; // where its bytes stand in the stream
        QByteArray bytes;
        QImage image;
    };

    QImage find(const QByteArray &bytes) const
    {
        const auto range = m_byDigest.equal_range(digest(bytes));
        for (auto it = range.first; it != range.second; ++it)
            if (m_items.at(*it).bytes == bytes)
                return m_items.at(*it).image;
        return {};
    }
    const TPicture *at(qint64 position) const
    {
        const auto it = m_byPosition.constFind(position);
        return it == m_byPosition.cend() ? nullptr : &m_items.at(*it);
    }
    void insert(qint64 position, const QByteArray &bytes, const QImage &image)
    {
        const int index = int(m_items.size());
        m_items.push_back({position, bytes, image});
        m_byDigest.insert(digest(bytes), index);
        if (position >= 0)
            m_byPosition.insert(position, index);
    }
    void clear()
    {
        m_items.clear();
        m_byDigest.clear();
        m_byPosition.clear();
    }

private:
    static size_t digest(const QByteArray &bytes)
    {
        const qsizetype edge = qMin<qsizetype>(bytes.size(), 1024);
        return qHashMulti(0, bytes.size(), QByteArrayView(bytes).first(edge),
                          QByteArrayView(bytes).last(edge));
    }

    QVector<TPicture> m_items;
    QMultiHash<size_t, int> m_byDigest;
    QHash<qint64, int> m_byPosition;
};
