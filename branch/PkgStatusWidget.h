#pragma once

#include "branch/RowState.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Veridock::Branch {

// The list of packages under check or set-up, one row per name with a state icon and text.
// Each row's frame is named after the row; its children are "iconLabel", "textLabel" and "updateButton".
class PkgStatusWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PkgStatusWidget(QWidget* parent = nullptr);

    // Appends a waiting row; a name that already has a row is left as it is.
    void AddRow(const QString& name);
    // The percentage counts for Downloading only. A name without a row is ignored.
    void SetRowState(const QString& name, RowState state, int percentage);

signals:
    void UpdateClicked(const QString& name);

private:
    struct Row
    {
        RowState state = RowState::Waiting;
        QString name;
        QFrame* frame = nullptr;
        QLabel* icon = nullptr;
        QLabel* text = nullptr;
        QPushButton* updateButton = nullptr;
    };

    Row BuildRow(const QString& name);
    static void SetText(Row& row, const QString& text, const QString& stateName);
    static void ShowPicture(Row& row, const char* path);
    static void StartAnimation(Row& row);

    QVBoxLayout* rowsLayout;
    QMap<QString, Row> rows;
};

} // namespace Veridock::Branch
