// Picture windows (pictureview.h) as Qt dialogs: the picture a widget of
// its own, drawn with QPainter at the screen's device pixels.
#include "platform/ui/pictureview.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include "drawing_qt.h"

namespace win {

namespace {

// The picture, its cursor's frame, its keys, its pointer.
class TPictureView : public QWidget {
public:
    explicit TPictureView(TPictureWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setObjectName("picture");
    }

    // The picture anew, drawn at `ratio` device pixels a pixel.
    void Set(const TDrawing& drawing, qreal ratio) {
        image_ = DrawnImage(drawing);
        image_.setDevicePixelRatio(ratio);
        setFixedSize((image_.size().toSizeF() / ratio).toSize());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(QPoint(0, 0), image_);
    }
    void keyPressEvent(QKeyEvent* e) override {
        static const std::pair<int, TPictureKey> keys[] = {
            {Qt::Key_Left, TPictureKey::Left},     {Qt::Key_Right, TPictureKey::Right},
            {Qt::Key_Up, TPictureKey::Up},         {Qt::Key_Down, TPictureKey::Down},
            {Qt::Key_Home, TPictureKey::Home},     {Qt::Key_End, TPictureKey::End},
            {Qt::Key_PageUp, TPictureKey::PageUp}, {Qt::Key_PageDown, TPictureKey::PageDown},
        };
        for (const auto& [qt, key] : keys)
            if (e->key() == qt && e->modifiers() == Qt::NoModifier) {
                window_.Press(key);
                return;
            }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && window_.Cursor()) {
            const TPictureSpot spot = *window_.Cursor();
            window_.Source().Choose(spot);
            return;
        }
        QWidget::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
        const QPoint at = Device(e->position().toPoint());
        window_.ChooseAt(at.x(), at.y());
    }
    // The tooltip says what is under the pointer (the toolkit shows it).
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint at = Device(e->position().toPoint());
        const QString hint = QString::fromStdString(window_.HintAt(at.x(), at.y()));
        if (hint != toolTip()) {
            setToolTip(hint);
            if (hint.isEmpty()) QToolTip::hideText();
        }
        QWidget::mouseMoveEvent(e);
    }

private:
    QPoint Device(QPoint logical) const { return (logical.toPointF() * devicePixelRatioF()).toPoint(); }

    TPictureWindow& window_;
    QImage image_;
};

}  // namespace

struct TPictureWindow::TImpl {
    QPointer<QDialog> Dialog;
    std::vector<QComboBox*> Choices;
    QScrollArea* Scroll = nullptr;
    TPictureView* View = nullptr;
    QLabel* CursorLine = nullptr;
    QPlainTextEdit* Text = nullptr;

    // The picture's area as large as the picture, as far as the screen's
    // available area leaves room for the rest of the window: beyond that
    // it scrolls.
    void Fit() {
        QScreen* screen = Dialog->screen() ? Dialog->screen() : QGuiApplication::primaryScreen();
        const QSize picture = View->size() + QSize(2 * Scroll->frameWidth(), 2 * Scroll->frameWidth());
        Scroll->setFixedSize(picture);
        Dialog->adjustSize();
        if (!screen) return;
        const QRect room = screen->availableGeometry();
        // The window's frame (its title bar) beside its client area.
        const QSize frame = Dialog->frameGeometry().size() - Dialog->geometry().size();
        const QSize over = Dialog->sizeHint() + frame - room.size();
        const int bar = Scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        QSize fitted = picture;
        if (over.height() > 0) fitted.rheight() = std::max(picture.height() - over.height(), 4 * bar);
        if (over.width() > 0) fitted.rwidth() = std::max(picture.width() - over.width(), 4 * bar);
        // Room for the scroll bars the cut makes.
        if (fitted.height() < picture.height()) fitted.rwidth() = std::min(fitted.width() + bar, picture.width() + bar);
        if (fitted.width() < picture.width()) fitted.rheight() += bar;
        Scroll->setFixedSize(fitted);
        Dialog->adjustSize();
        Dialog->resize(Dialog->sizeHint().boundedTo(room.size() - frame));
        // On the screen, its title bar reachable.
        const QRect at = Dialog->frameGeometry();
        const QPoint inside(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - at.width() + 1)),
                            std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - at.height() + 1)));
        if (inside != at.topLeft()) Dialog->move(inside);
    }
};

TPictureWindow::TPictureWindow(TForm& owner, std::unique_ptr<TPictureSource> source)
    : owner_(owner), source_(std::move(source)), impl_(std::make_unique<TImpl>()) {
    auto* dialog = new QDialog(&owner_);  // deleted with this window, or with its owner first
    impl_->Dialog = dialog;
    dialog->setModal(false);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(dialog);
    // The source's choices above the picture, each a drop-down list.
    const std::vector<TPictureChoice> choices = source_->Choices();
    if (!choices.empty()) {
        auto* row = new QHBoxLayout;
        for (std::size_t i = 0; i < choices.size(); ++i) {
            auto* label = new QLabel(QString::fromStdString(choices[i].Label + ":"), dialog);
            auto* box = new QComboBox(dialog);
            box->setObjectName(QStringLiteral("choice%1").arg(i));
            for (const std::string& option : choices[i].Options) box->addItem(QString::fromStdString(option));
            label->setBuddy(box);
            box->setAccessibleName(QString::fromStdString(choices[i].Label));
            QObject::connect(box, &QComboBox::activated, dialog, [this, i](int option) { Choose(i, option); });
            row->addWidget(label);
            row->addWidget(box);
            impl_->Choices.push_back(box);
        }
        row->addStretch(1);
        layout->addLayout(row);
    }
    impl_->Scroll = new QScrollArea(dialog);
    impl_->Scroll->setObjectName("pictureArea");
    impl_->Scroll->setWidgetResizable(false);
    impl_->Scroll->setFocusPolicy(Qt::NoFocus);
    impl_->View = new TPictureView(*this, impl_->Scroll);
    impl_->Scroll->setWidget(impl_->View);
    layout->addWidget(impl_->Scroll, 0, Qt::AlignLeft);
    impl_->CursorLine = new QLabel(dialog);
    impl_->CursorLine->setObjectName("cursor");
    impl_->CursorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(impl_->CursorLine);
    impl_->Text = new QPlainTextEdit(dialog);
    impl_->Text->setObjectName("figures");
    impl_->Text->setReadOnly(true);
    impl_->Text->setAccessibleName(QString::fromUtf8("数据"));
    // Room for six lines of the figures (more scroll), the window within
    // a 768-pixel-high screen.
    impl_->Text->setMinimumHeight(impl_->Text->fontMetrics().lineSpacing() * 6 + 2 * impl_->Text->frameWidth() + 8);
    layout->addWidget(impl_->Text, 1);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* picture = buttons->addButton(QString::fromUtf8("保存图片…"), QDialogButtonBox::ActionRole);
    QPushButton* data = buttons->addButton(QString::fromUtf8("保存数据…"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QString::fromUtf8("关闭"), QDialogButtonBox::RejectRole);
    for (QPushButton* b : {picture, data, close}) b->setAutoDefault(false);
    QObject::connect(picture, &QPushButton::clicked, dialog, [this] { SavePicture(); });
    QObject::connect(data, &QPushButton::clicked, dialog, [this] { SaveData(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    Shown();
}

TPictureWindow::~TPictureWindow() { delete impl_->Dialog.data(); }

void TPictureWindow::Show() {
    if (!impl_->Dialog) return;
    impl_->Dialog->show();
    impl_->Fit();
    impl_->Dialog->raise();
    impl_->Dialog->activateWindow();
    impl_->View->setFocus(Qt::OtherFocusReason);
}

bool TPictureWindow::Visible() const { return impl_->Dialog && impl_->Dialog->isVisible(); }

double TPictureWindow::Scale() const {
    return impl_->Dialog ? impl_->Dialog->devicePixelRatioF() : owner_.devicePixelRatioF();
}

void TPictureWindow::Shown() {
    if (!impl_->Dialog) return;
    const double scale = Scale();
    impl_->Dialog->setWindowTitle(QString::fromStdString(source_->Caption()));
    const QSize was = impl_->View->size();
    impl_->View->Set(Framed(), scale);
    const std::vector<TPictureChoice> choices = source_->Choices();
    for (std::size_t i = 0; i < choices.size() && i < impl_->Choices.size(); ++i)
        impl_->Choices[i]->setCurrentIndex(choices[i].Current);
    if (impl_->View->size() != was) impl_->Fit();
    // The cursor in sight, where the picture scrolls.
    if (cursor_ && cursor_->Box.W > 0) {
        const QRectF box = QRectF(cursor_->Box.X, cursor_->Box.Y, cursor_->Box.W, cursor_->Box.H);
        const QRect logical = QRectF(box.topLeft() / scale, box.size() / scale).toAlignedRect();
        impl_->Scroll->ensureVisible(logical.center().x(), logical.center().y(), logical.width() / 2 + 8,
                                     logical.height() / 2 + 8);
    }
    const QString summary = QString::fromStdString(source_->Summary());
    const QString at = cursor_ ? QString::fromStdString(cursor_->Text) : QString();
    impl_->CursorLine->setText(at.isEmpty() ? summary : at);
    // The screen reader's name of the picture is what the cursor is on, its
    // description the summary: a move is told as the focused name's change.
    impl_->View->setAccessibleName(at.isEmpty() ? summary : at);
    impl_->View->setAccessibleDescription(summary);
    const QString text = QString::fromStdString(source_->Text());
    if (impl_->Text->toPlainText() != text) impl_->Text->setPlainText(text);
}

}  // namespace win
