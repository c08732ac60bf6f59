/*
 * Gives the MDI children their common ground: the session, the opener, a copy of the SQL display
 * switch made at construction, and one way to close.
 */
#include "kestor/shell/kestorchild.h"

#include "db/statement.h"
#include "kestor/core/kestorsession.h"

#include <QMdiSubWindow>

namespace zu::kestor {

TKestorChild::TKestorChild(KestorSession& session, OpenWindow openWindow, QWidget* parent)
    : QWidget(parent), m_session(session), m_openWindow(std::move(openWindow)),
      m_sqlDisplay(session.sqlDisplay()) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void TKestorChild::closeWindow() {
    // The parent is a frame once addSubWindow has wrapped the child; otherwise the window closes
    // itself.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void TKestorChild::applySqlDisplay(std::initializer_list<db::TOracleStatement*> statements) const {
    for (db::TOracleStatement* s : statements)
        s->Debug = m_sqlDisplay;
}

} // namespace zu::kestor
