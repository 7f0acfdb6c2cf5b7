// Dragging with the left button paints along the path, on the press's grid of
// cells, every cell coloured from the picture as it was before the stroke,
// and the stroke is one step; a press without movement is the press it has
// always been.
#include "support/programfixture.h"
#include "support/reference.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSet>

#include <cmath>

namespace {

// The stroke as described: the block at every point the path passes
// through, its corner on the press's grid; the cells together, each the
// colour of its top-left pixel in the picture before the stroke.
QImage strokeReference(const QImage &before, const QList<QPoint> &path, int across, int down)
{
    const QPoint press = path.front();
    QSet<QPoint> blocks{press};
    for (qsizetype i = 1; i < path.size(); ++i) {
        const QPointF from = path[i - 1], to = path[i];
        const int samples
            = 4 * int(std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())));
        for (int s = 0; s <= samples; ++s) {
            const QPointF p = from + (to - from) * (samples ? double(s) / samples : 0);
            const auto onGrid = [](double p, int pressed) {
                return pressed + int(std::floor((std::floor(p + 1e-9) - pressed) / 5)) * 5;
            };
            blocks.insert({onGrid(p.x(), press.x()), onGrid(p.y(), press.y())});
        }
    }
    QSet<QPoint> cells;
    for (const QPoint &block : blocks)
        for (int row = 0; row < down; ++row)
            for (int col = 0; col < across; ++col)
                cells.insert(block + QPoint(col, row) * 5);
    QImage after = before;
    for (const QPoint &cell : cells) {
        if (!before.rect().contains(cell))
            continue;
        const QRgb colour = before.pixel(cell);
        for (int y = cell.y(); y < cell.y() + 5 && y < before.height(); ++y)
            for (int x = cell.x(); x < cell.x() + 5 && x < before.width(); ++x)
                after.setPixel(x, y, colour);
    }
    return after;
}

QImage fineDetail()
{
    QImage picture(testsupport::boardSize, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, random.generate() | 0xff000000);
    return picture;
}

} // namespace

class StrokesTest : public QObject {
    Q_OBJECT

    testsupport::ProgramFixture f;

    void send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) const
    {
        QMouseEvent event(type, at, f.surface()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(f.surface(), &event);
    }
    void drag(const QList<QPoint> &path) const
    {
        send(QEvent::MouseButtonPress, path.front(), Qt::LeftButton);
        for (qsizetype i = 1; i < path.size(); ++i)
            send(QEvent::MouseMove, path[i], Qt::LeftButton);
        send(QEvent::MouseButtonRelease, path.back(), Qt::NoButton);
    }

private slots:
    void init()
    {
        f.start();
        QVERIFY(f.activate());
        f.program->design.setPicture(fineDetail(), {});
    }
    void cleanup() { f.stop(); }

    void strokePaintsAlongThePath_data()
    {
        QTest::addColumn<QList<QPoint>>("path");
        QTest::addColumn<int>("across");
        QTest::addColumn<int>("down");
        const QList<QPoint> horizontal{{40, 100}, {43, 100}, {90, 101}, {300, 102}};
        const QList<QPoint> vertical{{400, 20}, {401, 60}, {402, 61}, {403, 500}};
        const QList<QPoint> diagonal{{100, 100}, {150, 150}, {151, 151}, {330, 330}};
        const QList<QPoint> back{{500, 300}, {420, 300}, {420, 220}, {520, 320}}; // over itself
        QTest::newRow("horizontal, 5 x 5") << horizontal << 5 << 5;
        QTest::newRow("vertical, 5 x 5") << vertical << 5 << 5;
        QTest::newRow("diagonal, 5 x 5") << diagonal << 5 << 5;
        QTest::newRow("horizontal, 2 x 3") << horizontal << 2 << 3;
        QTest::newRow("vertical, 2 x 3") << vertical << 2 << 3;
        QTest::newRow("diagonal, 2 x 3") << diagonal << 2 << 3;
        QTest::newRow("back over itself") << back << 3 << 2;
        QTest::newRow("fast: one motion event") << QList<QPoint>{{20, 400}, {800, 410}} << 1 << 1;
        QTest::newRow("past the edge") << QList<QPoint>{{820, 500}, {900, 600}} << 5 << 5;
        QTest::newRow("no movement") << QList<QPoint>{{333, 222}} << 5 << 5;
        QTest::newRow("negative counts") << QList<QPoint>{{100, 300}, {400, 320}} << -7 << 5;
        QTest::newRow("no cells down") << QList<QPoint>{{100, 300}, {400, 320}} << 5 << 0;
    }

    void strokePaintsAlongThePath()
    {
        QFETCH(QList<QPoint>, path);
        QFETCH(int, across);
        QFETCH(int, down);
        f.units().countAcross->setText(QString::number(across));
        f.units().countDown->setText(QString::number(down));
        const QImage before = f.canvas();
        const int steps = f.program->design.steps();
        drag(path);
        // The board shows the whole canvas: its points are the canvas's.
        QCOMPARE(f.canvas(), strokeReference(before, path, across, down));
        if (path.size() == 1)
            QCOMPARE(f.canvas(), testsupport::brushReference(before, path[0], down, across));
        if (f.canvas() == before) { // nothing painted is no step
            QCOMPARE(f.program->design.steps(), steps);
            return;
        }
        QCOMPARE(f.program->design.steps(), steps + 1); // one step
        f.undo();
        QCOMPARE(f.canvas(), before);
    }

    void movingWithNoButtonPaintsNothing()
    {
        const QImage before = f.canvas();
        send(QEvent::MouseMove, {100, 100}, Qt::NoButton);
        send(QEvent::MouseMove, {300, 200}, Qt::NoButton);
        QCOMPARE(f.canvas(), before);
        drag({{100, 100}, {200, 100}});
        const QImage stroked = f.canvas();
        send(QEvent::MouseMove, {300, 300}, Qt::NoButton); // after the release
        QCOMPARE(f.canvas(), stroked);
    }

    // An undo in the middle of a stroke ends it: what follows paints nothing
    // onto the step undone.
    void undoEndsTheStroke()
    {
        const QImage before = f.canvas();
        send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
        send(QEvent::MouseMove, {200, 100}, Qt::LeftButton);
        f.undo();
        QCOMPARE(f.canvas(), before);
        send(QEvent::MouseMove, {300, 100}, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {300, 100}, Qt::NoButton);
        QCOMPARE(f.canvas(), before);
    }
};

QTEST_MAIN(StrokesTest)
#include "test_strokes.moc"
