#pragma once

#include <QAbstractButton>
#include <QButtonGroup>

namespace Veridock::Branch {

// A choice of radio buttons is one stop of the Tab key, on its checked member; the arrow keys move
// inside it. Qt moves the stop to a member when it gets the focus, but a member checked without the
// focus (a provider opened, an assistive technology's action) must become the stop as well, or Tab
// would never reach it.
inline void MakeTabStop(QButtonGroup* choice, QAbstractButton* checked)
{
    for (QAbstractButton* member : choice->buttons()) {
        const Qt::FocusPolicy policy = member->focusPolicy();
        member->setFocusPolicy(member == checked ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                                 : Qt::FocusPolicy(policy & ~Qt::TabFocus));
    }
}

} // namespace Veridock::Branch
