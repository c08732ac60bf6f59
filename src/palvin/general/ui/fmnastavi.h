#pragma once

#include "palvin/general/ui/fmstructureeditor.h"

#include <functional>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace zu::palvin {

// "Nastavi strukturo prenosa": the general structure file (".str") with its key and auto number.
class TfmNastavi : public TfmStructureEditor {
    Q_OBJECT
public:
    // setDetail ticks or unticks the main window's "Detail tabela" when a structure file is opened.
    TfmNastavi(DezContext& context, std::function<void(bool)> setDetail, QWidget* parent = nullptr);

    QPlainTextEdit* meKljuc;
    QComboBox* cbAuto;
    QLabel* laSekvenca;
    QPlainTextEdit* meAuto;

    void cbAutoExit();

protected:
    void proposed(const Proposal& p) override;
    Composed compose(std::vector<EditorRow>& rows) override;
    void opened(const Struktura& s) override;

private:
    void showAutoControls();
    std::function<void(bool)> m_setDetail;
};

} // namespace zu::palvin
