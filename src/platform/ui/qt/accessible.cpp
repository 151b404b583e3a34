// What screen readers see of the window's own controls on Qt (AT-SPI on
// Linux), through Qt's accessibility interfaces.
#include <QAccessibleWidget>
#include <QPointer>

#include "controls_impl.h"

namespace win {

namespace {

// A tile: a list item named by its accessible text, whose one action is
// the double-click's.
class TTileAccessible : public QAccessibleWidget {
public:
    explicit TTileAccessible(TPanel* tile) : QAccessibleWidget(tile, QAccessible::ListItem) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString name = QString::fromStdString(Tile()->AccessibleText());
            return name.isEmpty() ? QString::fromStdString(Tile()->Caption()) : name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        auto* host = qobject_cast<TTileHost*>(Tile()->parentWidget());
        const bool current = host && host->Current() == Tile();
        s.focusable = true;
        s.selectable = true;
        s.selected = current;
        s.focused = current && host->hasFocus();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction()) Tile()->Activate();
    }
    QStringList keyBindingsForAction(const QString& action) const override {
        return action == pressAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    TPanel* Tile() const { return static_cast<TPanel*>(widget()); }
};

// The grid: a list of its tiles; its focused child is the current tile.
class TTileHostAccessible : public QAccessibleWidget {
public:
    explicit TTileHostAccessible(TTileHost* host) : QAccessibleWidget(host, QAccessible::List) {}

    QAccessibleInterface* focusChild() const override {
        auto* host = static_cast<TTileHost*>(widget());
        if (host->hasFocus() && host->Current()) return QAccessible::queryAccessibleInterface(host->Current());
        return QAccessibleWidget::focusChild();
    }
};

// The track bar shows a sweep's progress: a progress bar to a screen reader.
class TProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TProgressAccessible(TTrackBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(Bar()->Position());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Bar()->Position(); }
    void setCurrentValue(const QVariant&) override {}  // the sweep moves it
    QVariant maximumValue() const override { return Bar()->Max(); }
    QVariant minimumValue() const override { return Bar()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    TTrackBar* Bar() const { return static_cast<TTrackBar*>(widget()); }
};

}  // namespace

// The status bar's panels as labelled values (controls.h: LabelledValues).
class TStatusAccessible : public QAccessibleWidget {
public:
    explicit TStatusAccessible(TStatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}
    ~TStatusAccessible() override {
        for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
    }

    // Label, value and description (the panel's hint, else its label) of each.
    struct TValue {
        QString Label, Value, Description;
    };
    std::vector<TValue> Values() const {
        const auto* bar = static_cast<TStatusBar*>(widget());
        std::vector<std::string> texts;
        for (const TPanelSpec& panel : bar->panels_) texts.push_back(panel.Text);
        std::vector<TValue> values;
        for (const TLabelledValue& v : LabelledValues(texts)) {
            const std::string hint = bar->Hint(v.Panel);
            values.push_back({QString::fromStdString(v.Label), QString::fromStdString(v.Value),
                              QString::fromStdString(hint.empty() ? v.Label : hint)});
        }
        return values;
    }

    int childCount() const override { return static_cast<int>(Values().size()); }
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < ids_.size(); ++i)
            if (ids_[i] && QAccessible::accessibleInterface(ids_[i]) == child) return static_cast<int>(i);
        return -1;
    }

private:
    mutable std::vector<QAccessible::Id> ids_;
};

namespace {

// One labelled value of the status bar: "在线设备: 2".
class TStatusValue : public QAccessibleInterface {
public:
    TStatusValue(TStatusBar* bar, int index) : bar_(bar), index_(index) {}

    bool isValid() const override { return bar_; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return Parent() ? Parent()->window() : nullptr; }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return Parent(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        auto* parent = Parent();
        if (!parent) return {};
        const auto values = static_cast<TStatusAccessible*>(parent)->Values();
        if (index_ >= static_cast<int>(values.size())) return {};
        const auto& v = values[static_cast<std::size_t>(index_)];
        switch (t) {
            case QAccessible::Name: return v.Label + QStringLiteral(": ") + v.Value;
            case QAccessible::Value: return v.Value;
            case QAccessible::Description: return v.Description;
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return Parent() ? Parent()->rect() : QRect(); }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        return s;
    }

private:
    QAccessibleInterface* Parent() const { return bar_ ? QAccessible::queryAccessibleInterface(bar_.data()) : nullptr; }
    QPointer<TStatusBar> bar_;
    const int index_;
};

}  // namespace

QAccessibleInterface* TStatusAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    if (ids_.size() <= static_cast<std::size_t>(index)) ids_.resize(static_cast<std::size_t>(index) + 1, 0);
    auto& id = ids_[static_cast<std::size_t>(index)];
    if (!id) id = QAccessible::registerAccessibleInterface(new TStatusValue(static_cast<TStatusBar*>(widget()), index));
    return QAccessible::accessibleInterface(id);
}

QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
    if (auto* tile = qobject_cast<TPanel*>(object)) return new TTileAccessible(tile);
    if (auto* host = qobject_cast<TTileHost*>(object)) return new TTileHostAccessible(host);
    if (auto* bar = qobject_cast<TStatusBar*>(object)) return new TStatusAccessible(bar);
    if (auto* track = qobject_cast<TTrackBar*>(object)) return new TProgressAccessible(track);
    return nullptr;
}

}  // namespace win
