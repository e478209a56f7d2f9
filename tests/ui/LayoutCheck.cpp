#include "LayoutCheck.h"

#include <QAbstractButton>

#include <QAccessible>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>

namespace Veridock::Test {

namespace {

QString Describe(const QWidget* widget)
{
    QString path;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        path = (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName()) +
               (path.isEmpty() ? QString() : QStringLiteral("/") + path);
    return path;
}

QString PlainText(const QLabel* label)
{
    if (label->textFormat() == Qt::PlainText ||
        (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text())))
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

} // namespace

QStringList ClippedTexts(QWidget* root)
{
    QStringList faults;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || PlainText(label).trimmed().isEmpty())
            continue;
        label->ensurePolished();
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (label->height() < needed)
                faults << QStringLiteral("%1: %2 px high, its wrapped text needs %3 (\"%4\")")
                              .arg(Describe(label))
                              .arg(label->height())
                              .arg(needed)
                              .arg(PlainText(label));
            continue;
        }
        const QSize hint = label->sizeHint();
        if (label->width() < hint.width() || label->height() < hint.height())
            faults << QStringLiteral("%1: %2 x %3 px, its text needs %4 x %5 (\"%6\")")
                          .arg(Describe(label))
                          .arg(label->width())
                          .arg(label->height())
                          .arg(hint.width())
                          .arg(hint.height())
                          .arg(PlainText(label));
    }
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(root) || button->text().trimmed().isEmpty())
            continue;
        button->ensurePolished();
        const QFontMetrics metrics(button->font());
        int needed = metrics.horizontalAdvance(button->text().trimmed());
        if (!button->icon().isNull())
            needed += button->iconSize().width() + 4;
        if (button->width() < needed || button->height() < metrics.height())
            faults << QStringLiteral("%1: %2 px wide, its text needs %3 (\"%4\")")
                          .arg(Describe(button))
                          .arg(button->width())
                          .arg(needed)
                          .arg(button->text());
    }
    return faults;
}

QStringList UnnamedControls(QWidget* root)
{
    QStringList faults;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (widget != root && !widget->isVisibleTo(root))
            continue;
        const bool control = (widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(widget);
        const bool infoIcon = qobject_cast<QLabel*>(widget) && !widget->toolTip().isEmpty();
        if (!control && !infoIcon)
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        if (!accessible || accessible->text(QAccessible::Name).trimmed().isEmpty())
            faults << Describe(widget) + QStringLiteral(": no accessible name");
    }
    return faults;
}

QStringList TabOrderJumps(QWidget* root)
{
    QStringList faults;
    QList<QWidget*> chain;
    QWidget* start = root;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && w->isVisibleTo(root) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain << w;
    }
    // The chain is a ring; it is read from the control that comes first on the page.
    const auto place = [root](QWidget* w) { return w->mapTo(root, QPoint(0, 0)); };
    int first = 0;
    for (int i = 1; i < chain.size(); ++i) {
        const QPoint p = place(chain[i]), f = place(chain[first]);
        if (p.y() < f.y() || (p.y() == f.y() && p.x() < f.x()))
            first = i;
    }
    std::rotate(chain.begin(), chain.begin() + first, chain.end());
    for (int i = 1; i < chain.size(); ++i) {
        const QRect a(chain[i - 1]->mapTo(root, QPoint(0, 0)), chain[i - 1]->size());
        const QRect b(chain[i]->mapTo(root, QPoint(0, 0)), chain[i]->size());
        const bool up = b.bottom() < a.top();
        const bool sameRow = b.top() <= a.bottom() && a.top() <= b.bottom();
        const bool left = sameRow && b.right() < a.left();
        if (up || left)
            faults << QStringLiteral("%1 -> %2").arg(Describe(chain[i - 1]), Describe(chain[i]));
    }
    return faults;
}

} // namespace Veridock::Test
