#include "mainwindow.h"

#include "layout.h"
#include "mosaic/board.h"
#include "mosaic/history.h"
#include "pictures/loader.h"
#include "resources.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <future>
#include <map>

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

QWidget *createUnit(const layout::Unit &row, QWidget *parent)
{
    switch (row.kind) {
    case layout::Kind::GroupBox:
        return new QGroupBox(parent); // titled once its font is set (applyLook)
    case layout::Kind::Label: {
        auto *label = new QLabel(row.text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    }
    case layout::Kind::EditBox: {
        auto *edit = new QLineEdit(row.text, parent);
        edit->setValidator(new CountValidator(edit));
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, Qt::white);
        edit->setPalette(palette);
        return edit;
    }
    case layout::Kind::Button:
        return new QPushButton(row.text, parent);
    case layout::Kind::Board:
        return new Board(parent);
    }
    return nullptr;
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
    if (row.handPointer)
        unit->setCursor(Qt::PointingHandCursor);
    // A group box measures its title as soon as it has one: with the
    // platform's font before its own is set, which would load a font that
    // nothing shows.
    if (auto *box = qobject_cast<QGroupBox *>(unit))
        box->setTitle(row.text);
}

// The reminder is the one text that wraps.
const QString reminderLabel = QStringLiteral("标签4");

// A label's box is fixed; a text that does not fit it at the layout's size
// is drawn at the largest pixel size that does, so that it is read whole.
int fittedPixelSize(QFont font, const QString &text, QSize box, bool wrap)
{
    constexpr int smallestPixelSize = 9;
    const auto fits = [&] {
        const QFontMetrics metrics(font);
        if (wrap)
            return metrics.boundingRect(QRect(QPoint(), box), Qt::TextWordWrap, text).height()
                <= box.height();
        return metrics.horizontalAdvance(text) <= box.width();
    };
    while (font.pixelSize() > smallestPixelSize && !fits())
        font.setPixelSize(font.pixelSize() - 1);
    return font.pixelSize();
}

// The pixel size of every label with a font of its own, by name.
std::map<QString, int> fitLabels(const QFont &windowFont)
{
    std::map<QString, int> sizes;
    for (const layout::Unit &row : layout::units())
        if (row.kind == layout::Kind::Label && row.font.pixelSize > 0)
            sizes[row.name] = fittedPixelSize(layout::unitFont(windowFont, row.font), row.text,
                                              row.geometry.size(), row.name == reminderLabel);
    return sizes;
}

} // namespace

MainWindow::MainWindow(Showing showing)
{
    setWindowTitle(layout::windowTitle());
    move(layout::windowLeft, layout::windowTop);
    setFixedSize(layout::clientSize);
    // Measuring the texts loads each face and glyph they use, which costs
    // about as much as building every unit, so it runs on another core
    // meanwhile. The window takes the sizes as soon as they are known: the
    // thread's end, which frees the fonts it loaded, is not waited for.
    std::promise<std::map<QString, int>> fitting;
    std::future<std::map<QString, int>> fitted = fitting.get_future();
    m_textFitter = std::jthread([fitting = std::move(fitting), windowFont = font()]() mutable {
        fitting.set_value(fitLabels(windowFont));
    });
    if (showing == Showing::WhileBuilt)
        show();

    std::map<QString, QWidget *> byName;
    for (const layout::Unit &row : layout::units()) {
        QWidget *parentUnit = row.parent.isEmpty() ? this : byName.at(row.parent);
        QWidget *unit = createUnit(row, parentUnit);
        applyLook(unit, row);
        unit->show(); // a unit made in a shown window is hidden until told
        byName[row.name] = unit;
    }

    m_board = findChild<Board *>("画板1");
    m_board->setPicture(resources::samplePicture());
    m_board->setCursor(resources::workCursor());
    // A press gives the board the focus, so Ctrl+Z then undoes the press
    // even where a count field had it.
    m_board->setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);

    auto *hint = findChild<QLabel *>("标签1");
    hint->setAlignment(Qt::AlignCenter);
    // The hint lies over the board's lower edge; presses go through to the board.
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    findChild<QLabel *>(reminderLabel)->setWordWrap(true);
    for (const auto &[name, pixelSize] : fitted.get()) {
        auto *label = findChild<QLabel *>(name);
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
    }
    findChild<QLabel *>("标签2")->setBuddy(countAcross());
    findChild<QLabel *>("标签3")->setBuddy(countDown());

    m_pictureMenu = new QMenu(layout::pictureMenuTitle(), this);
    m_pictureMenu->setObjectName(layout::pictureMenuTitle());
    m_changePicture = m_pictureMenu->addAction(layout::changePictureText());
    m_clearPicture = m_pictureMenu->addAction(layout::clearPictureText());
    m_pictureLoader = new PictureLoader(Board::imageSize, this);
    m_history = new History(*m_board, this); // the sample is no step of it
}

void MainWindow::open()
{
    show();
    emit created();
}

QLineEdit *MainWindow::countAcross() const
{
    return findChild<QLineEdit *>("编辑框1");
}
QLineEdit *MainWindow::countDown() const
{
    return findChild<QLineEdit *>("编辑框2");
}
QPushButton *MainWindow::saveButton() const
{
    return findChild<QPushButton *>("按钮1");
}
QPushButton *MainWindow::restartButton() const
{
    return findChild<QPushButton *>("按钮2");
}
QLabel *MainWindow::homeLink() const
{
    return findChild<QLabel *>("标签7");
}
QLabel *MainWindow::customLink() const
{
    return findChild<QLabel *>("标签8");
}
