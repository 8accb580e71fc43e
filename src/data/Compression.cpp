/*
 * Wraps zlib to turn a byte array into one zlib stream and back, in place. Compression makes a
 * single deflate pass into a buffer sized by deflateBound. Decompression inflates in 16 KB chunks
 * and checks the growing output against a cap after each one. Both throw EDatabaseError on
 * failure, and both release the zlib state before throwing.
 */
#include "data/Compression.h"

#include "data/DatabaseError.h"

#include <zlib.h>

namespace {
// Any level outside 0..2, negative ones included, falls to the default branch: -1 gives
// Z_BEST_COMPRESSION.
int zlibLevel(int level)
{
    switch (level) {
    case 0:
        return Z_NO_COMPRESSION;
    case 1:
        return Z_BEST_SPEED;
    case 2:
        return Z_DEFAULT_COMPRESSION;
    default:
        return Z_BEST_COMPRESSION;
    }
}

[[noreturn]] void fail(const z_stream &zs, int code)
{
    const char *text = zs.msg ? zs.msg : zError(code);
    throw EDatabaseError(QStringLiteral("解压缩失败：") + QString::fromLatin1(text));
}
} // namespace

void CompressStream(QByteArray &stream, int level)
{
    z_stream zs{};
    // Window bits of 15, with no offset, select the zlib wrapper (header and Adler-32 trailer).
    if (deflateInit2(&zs, zlibLevel(level), Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EDatabaseError(QStringLiteral("压缩失败：内存不足"));
    QByteArray out;
    // deflateBound is the worst-case size, so one Z_FINISH call has room to end the stream; any
    // result but Z_STREAM_END is treated as failure.
    out.resize(qsizetype(deflateBound(&zs, uLong(stream.size()))));
    zs.next_in = reinterpret_cast<Bytef *>(stream.data());
    zs.avail_in = uInt(stream.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    // total_out is read before deflateEnd releases the stream state.
    const auto produced = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw EDatabaseError(QStringLiteral("压缩失败：") + QString::fromLatin1(zError(rc)));
    out.truncate(produced);
    stream = out;
}

void DecompressStream(QByteArray &stream, qsizetype maxSize)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15) != Z_OK)
        throw EDatabaseError(QStringLiteral("解压缩失败：内存不足"));
    QByteArray out;
    char chunk[16384];
    zs.next_in = reinterpret_cast<Bytef *>(stream.data());
    zs.avail_in = uInt(stream.size());
    int rc = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // A truncated stream ends with Z_BUF_ERROR and no input left.
            const int code = (rc == Z_BUF_ERROR) ? Z_DATA_ERROR : rc;
            // The stream, message pointer included, is copied before inflateEnd releases the
            // state.
            z_stream copy = zs;
            inflateEnd(&zs);
            if (rc == Z_BUF_ERROR)
                copy.msg = const_cast<char *>("unexpected end of stream");
            fail(copy, code);
        }
        out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
        // The cap is checked after each chunk, so the output can pass maxSize by at most 16 KB
        // before the throw.
        if (out.size() > maxSize) {
            inflateEnd(&zs);
            throw EDatabaseError(QStringLiteral("解压缩失败：内容超过 %1 MB").arg(maxSize / (1024 * 1024)));
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    stream = out;
}
