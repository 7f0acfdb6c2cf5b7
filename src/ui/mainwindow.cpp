#include "mainwindow.h"

#include "layout.h"
#include "resources.h"
#include "view/board.h"
#include "view/positionmark.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>

#include <map>
#include <type_traits>

namespace {

// Whole numbers only; full-width digits, as a Chinese input method types
// them in full-width mode, become the ordinary digits they mean.
class CountValidator : public QRegularExpressionValidator {
public:
    explicit CountValidator(QObject *parent)
        : QRegularExpressionValidator(QRegularExpression("[0-9]*"), parent)
    { }
    State validate(QString &input, int &pos) const override
    {
        for (QChar &c : input)
            if (c >= QChar(0xFF10) && c <= QChar(0xFF19))
                c = QChar('0' + (c.unicode() - 0xFF10));
        return QRegularExpressionValidator::validate(input, pos);
    }
};

// Makes the unit a row names, of the kind of the member it fills.
QWidget *createUnit(const layout::Unit &row, QWidget *parent, layout::Units &units)
{
    return std::visit(
        [&](auto member) -> QWidget * {
            using Kind = std::remove_pointer_t<std::remove_reference_t<decltype(units.*member)>>;
            auto *unit = new Kind(parent);
            units.*member = unit;
            return unit;
        },
        row.slot);
}

// A label's box is fixed; a text that does not fit it at the layout's size
// is drawn at the largest pixel size that does, so that it is read whole.
int fittedPixelSize(const QFont &font, const QString &text, QSize box, bool wrap)
{
    constexpr int smallestPixelSize = 9;
    QFont fitted = font;
    const auto fits = [&] {
        const QFontMetrics metrics(fitted);
        if (wrap)
            return metrics.boundingRect(QRect(QPoint(), box), Qt::TextWordWrap, text).height()
                <= box.height();
        return metrics.horizontalAdvance(text) <= box.width();
    };
    while (fitted.pixelSize() > smallestPixelSize && !fits())
        fitted.setPixelSize(fitted.pixelSize() - 1);
    return fitted.pixelSize();
}

// A label whose text does not fit its box at the layout's size is drawn at
// the largest size that does.
void fitText(QLabel *label, const layout::Unit &row)
{
    QFont font = label->font();
    const int fitted = fittedPixelSize(font, row.text, row.geometry.size(), row.wraps);
    if (fitted == font.pixelSize())
        return;
    font.setPixelSize(fitted);
    label->setFont(font);
}

void setText(QWidget *unit, const QString &text)
{
    // A group box measures its title as soon as it has one: with the
    // platform's font before its own is set, which would load a font that
    // nothing shows. So every text comes after the font.
    if (auto *box = qobject_cast<QGroupBox *>(unit))
        box->setTitle(text);
    else if (auto *label = qobject_cast<QLabel *>(unit))
        label->setText(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(unit))
        edit->setText(text);
    else if (auto *button = qobject_cast<QPushButton *>(unit))
        button->setText(text);
}

void applyLook(QWidget *unit, const layout::Unit &row)
{
    unit->setObjectName(row.name);
    unit->setGeometry(row.geometry);
    unit->setFont(layout::unitFont(unit->font(), row.font));
    if (row.textColor.isValid()) {
        QPalette palette = unit->palette();
        palette.setColor(QPalette::WindowText, row.textColor);
        palette.setColor(QPalette::Text, row.textColor);
        unit->setPalette(palette);
    }
    if (row.pointer == layout::Pointer::Hand)
        unit->setCursor(Qt::PointingHandCursor);
    else if (row.pointer == layout::Pointer::Work)
        unit->setCursor(resources::workCursor());
    unit->setAttribute(Qt::WA_TransparentForMouseEvents, row.passesPresses);
    if (auto *label = qobject_cast<QLabel *>(unit)) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(row.alignment);
        label->setWordWrap(row.wraps);
    }
    if (auto *edit = qobject_cast<QLineEdit *>(unit)) {
        edit->setValidator(new CountValidator(edit));
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::white);
        edit->setPalette(palette);
    }
    setText(unit, row.text);
}

// The marks of where the view lies, in the margins of the board's group box:
// below the board and right of it.
void placePositionMarks(const Board &board)
{
    constexpr int thickness = 3;
    constexpr int gap = 1;
    const QRect at = board.geometry();
    auto *across = new PositionMark(*board.horizontalScrollBar(), board.parentWidget());
    across->setGeometry(at.left(), at.bottom() + 1 + gap, at.width(), thickness);
    auto *down = new PositionMark(*board.verticalScrollBar(), board.parentWidget());
    down->setGeometry(at.right() + 1 + gap, at.top(), thickness, at.height());
}

} // namespace

MainWindow::MainWindow()
{
    setWindowTitle(layout::windowTitle());
    move(layout::windowLeft, layout::windowTop);
    setFixedSize(layout::clientSize);

    std::map<QString, QWidget *> byName;
    for (const layout::Unit &row : layout::units()) {
        QWidget *parentUnit = row.parent.isEmpty() ? this : byName.at(row.parent);
        QWidget *unit = createUnit(row, parentUnit, m_units);
        applyLook(unit, row);
        byName[row.name] = unit;
    }
    for (const layout::Unit &row : layout::units())
        if (!row.buddy.isEmpty())
            qobject_cast<QLabel *>(byName.at(row.name))->setBuddy(byName.at(row.buddy));
    placePositionMarks(*m_units.board);
    setAcceptDrops(true);

    m_units.pictureMenu = new QMenu(layout::pictureMenuTitle(), this);
    m_units.pictureMenu->setObjectName(layout::pictureMenuTitle());
}

// Shown first, so that the display maps the window while the labels' texts
// are measured: they fit their boxes before its first paint all the same.
void MainWindow::open()
{
    show();
    for (const layout::Unit &row : layout::units())
        if (auto *label = findChild<QLabel *>(row.name); label && row.font.pixelSize > 0)
            fitText(label, row);
    emit created();
}
