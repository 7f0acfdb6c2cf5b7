#include "heif.h"

#include "work/libexec.h"

#include <QIODevice>
#include <QLibrary>

namespace heif {
namespace {

// The module's two entry points (heifmodule.cpp).
struct Module {
    using CanRead = bool (*)(const char *start, int size);
    using Read = void (*)(QIODevice *device, qint64 pixelBytesLimit, Decoded *decoded);
    CanRead canRead = nullptr;
    Read read = nullptr;
};

// Loaded once, by whichever thread opens the first such file.
const Module &module()
{
    static const Module loaded = [] {
        QLibrary library(libexecFile(QStringLiteral("libbrimlow_heif.so")));
        Module module;
        if (library.load()) {
            module.canRead
                = reinterpret_cast<Module::CanRead>(library.resolve("brimlow_heif_can_read"));
            module.read = reinterpret_cast<Module::Read>(library.resolve("brimlow_heif_read"));
        }
        if (!module.canRead || !module.read) {
            qWarning("brimlow: cannot load the HEIF module: %s", qPrintable(library.errorString()));
            return Module{};
        }
        return module;
    }();
    return loaded;
}

} // namespace

bool canRead(QIODevice &device)
{
    // Every HEIF or AVIF file begins with its file type box; only such a
    // file loads the module that looks further.
    const QByteArray start = device.peek(12);
    if (start.size() != 12 || start.mid(4, 4) != "ftyp")
        return false;
    return !module().canRead || module().canRead(start.constData(), int(start.size()));
}

Decoded read(QIODevice &device, qint64 pixelBytesLimit)
{
    Decoded decoded;
    if (!module().read) {
        decoded.moduleMissing = true;
        return decoded;
    }
    module().read(&device, pixelBytesLimit, &decoded);
    return decoded;
}

} // namespace heif
