#pragma once

#include "redaction/redactor.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

struct WorkState;

// brimlow-batch: 自动打码 over many pictures, each covered exactly as the
// window covers it and written as 保存整张图片 writes it.
namespace batch {

struct Options {
    QStringList paths; // pictures, and folders of them
    QString outputFolder; // empty: beside each picture
    QString suffix = QStringLiteral("_打码");
    bool recursive = false; // the folders' subfolders too
    bool overwrite = false;
    bool check = false; // nothing is written
    int jobs = 1;
};

// A picture to handle, and where its covered copy goes; or a path given
// that names none, or a copy that cannot go where it would, and why.
struct Input {
    QString path;
    QString output;
    QString problem; // reported as failed
    QString skip; // reported as skipped: nothing wrong, only nothing to write
};

// The pictures the paths name, in a fixed order, each once. A folder's
// pictures that already carry the suffix, or lie in an output folder below
// it, are covered copies, left alone.
// Pictures are handled in parallel, so a copy's name is settled here, in
// that order: a picture whose copy would take the name of an earlier one's
// is not written (it would replace that copy, or be replaced by it), nor
// one whose copy would go over another picture given.
QList<Input> inputsOf(const Options &options);

// Found: something would be covered, in a check that writes nothing.
enum class Status { Written, Unchanged, Found, Skipped, Failed };

struct Outcome {
    Input input;
    Status status = Status::Failed;
    QString reason; // where nothing was written: why, as the window says it
    QMap<QString, int> covered; // kinds by their names on the wire
    QString summary; // what the window says once it has covered
    QSize size;
};

// Reads, covers and writes one picture, or (checking) only looks, with the
// helper given (which serves one picture at a time). Stops
// soon after `stop` is cancelled (pictures in parallel share it), leaving no
// file behind.
Outcome handle(const Input &input, const Options &options, Redactor::Session &helper,
               WorkState &stop);

// The report: one object for each picture, as the README describes it.
QByteArray report(const QList<Outcome> &outcomes);

QString statusName(Status status);

} // namespace batch
