#pragma once

#include <QByteArray>

// Stored documents are one plain zlib stream (RFC 1950), with no length prefix of our own.
// Level 0 stores, 1 is fastest, 2 is zlib's default, anything else is best.
void CompressStream(QByteArray &stream, int level);
// Throws EDatabaseError with zlib's message when the bytes are not a zlib stream, or when they
// would inflate beyond `maxSize` bytes (a damaged or hostile stream must not eat the memory).
void DecompressStream(QByteArray &stream, qsizetype maxSize = 512 * 1024 * 1024);
