/*
 * The structure editor for master tables: it switches the base class to its master mode, hides the
 * area for extra controls and composes the text from owner, table and grid rows alone.
 */
#include "palvin/general/ui/fmnastmast.h"

#include <QComboBox>
#include <QToolButton>

namespace zu::palvin {

TfmNastMast::TfmNastMast(DezContext& context, QWidget* parent) : TfmStructureEditor(context, true, parent) {
    setObjectName(QStringLiteral("fmNastMast"));
    setWindowTitle(QStringLiteral("Nastavi strukturo prenosa za Master/Detail"));
    m_extra->hide();
    // Fires on every change of the text, typing included; setUser blocks the box's signals while
    // rewriting it, so this does not call itself.
    connect(cbUpor, &QComboBox::currentTextChanged, this, &TfmNastMast::setUser);
    connect(spOpenFile, &QToolButton::clicked, this, &TfmNastMast::spOpenFileClick);
}

Composed TfmNastMast::compose(std::vector<EditorRow>& rows) {
    return composeMasterStructure(cbUpor->currentText().trimmed().toUpper(),
                                  cbTabele->currentText().trimmed().toUpper(), rows);
}

} // namespace zu::palvin
