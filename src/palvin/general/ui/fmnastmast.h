#pragma once

#include "palvin/general/ui/fmstructureeditor.h"

namespace zu::palvin {

// "Nastavi strukturo prenosa za Master/Detail": the master/detail structure file (".mst").
class TfmNastMast : public TfmStructureEditor {
    Q_OBJECT
public:
    explicit TfmNastMast(DezContext& context, QWidget* parent = nullptr);

protected:
    Composed compose(std::vector<EditorRow>& rows) override;
};

} // namespace zu::palvin
