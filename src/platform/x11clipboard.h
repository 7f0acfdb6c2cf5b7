#pragma once

#include "platform.h"

#include <QByteArray>

#include <atomic>

// Fetches the clipboard's content over a connection of its own to the X
// server on `display`, so that the thread that calls it may wait, not the
// window's: the formats, then the one taken (a file's URL before image
// data, then text). A content of no format means nothing to paste; an owner
// that has not sent it within `timeoutMs`, or sends more than `largest`
// bytes, gets an error, and what it sent is let go of.
ClipboardContent fetchX11Clipboard(const QByteArray &display, const std::atomic_bool &cancelled,
                                   int timeoutMs, qint64 largest);
