// libFuzzer target of the native document loader. The first byte chooses the road: a stored
// template (zlib stream, decompressed first as the template loader does) or the bare native
// stream, so that the parser itself is reached by mutations that zlib would reject.

#include "data/Compression.h"
#include "platform/richtext/RichDocument.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if ((data[0] & 1) == 0) {
        try {
            DecompressStream(bytes);
        } catch (const std::exception &) {
            return 0; // not a zlib stream: the loader reports it
        }
    }
    static TRichDocument *doc = new TRichDocument;
    if (doc->LoadNative(bytes)) {
        // A loaded document must be usable: items, plain text, layout, saving.
        const int n = doc->ItemCount();
        for (int i = 0; i < n; ++i)
            doc->ItemText(i);
        doc->ContentText();
        doc->Background();
        doc->Format();
        TRichDocument again;
        if (!again.LoadNative(doc->SaveNative()))
            __builtin_trap(); // what we wrote we must read
    }
    return 0;
}
