#pragma once

#include <QByteArray>
#include <QIODevice>

#include <atomic>
#include <utility>

// What stands between a hostile file and the decoders: each guard keeps one
// decoder from taking more time or memory than the picture shown is worth.
namespace picturefile {

// A device that reads as ended once the decode is no longer wanted, so a
// slow decode stops soon after.
template <typename Device> class Cancellable : public Device {
public:
    template <typename... Args>
    explicit Cancellable(const std::atomic_bool *cancelled, Args &&...args)
        : Device(std::forward<Args>(args)...)
        , m_cancelled(cancelled)
    { }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancelled && m_cancelled->load())
            return -1;
        return Device::readData(data, maxSize);
    }

private:
    const std::atomic_bool *m_cancelled;
};

// A PNG as its reader is given it: without its chunks of text (tEXt, zTXt,
// iTXt). Qt's reader inflates every compressed text in full, and a few
// kilobytes of one inflate to megabytes; nothing here shows or keeps them.
class PngWithoutText : public QIODevice {
public:
    explicit PngWithoutText(QIODevice &source);
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool nextChunk();

    QIODevice &m_source;
    QByteArray m_header = "";
    qint64 m_passing = 8; // the signature first
};

// libjpeg keeps a progressive JPEG's coefficients for the whole picture its
// header claims, however little of it is shown or held in the file: two bytes
// for each of the 64 coefficients of every 8 x 8 block of every component.
// Returns what they take, or 0 for any other picture; the device is left
// where it was.
qint64 progressiveCoefficientBytes(QIODevice &device);

} // namespace picturefile
