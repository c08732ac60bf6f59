/*
 * Keeps a table view and a data set on the same current row, and paints the view's two headers
 * from state held in the grid. The title header's mouse handlers write the pressed, hot and sizing
 * fields, and both paintSection overrides ask the grid what to draw. Row changes travel both ways,
 * from the selection model to SetRecNo and from the data set's currentChanged to followDataSet,
 * with m_syncing keeping one direction from setting off the other. Column widths are stored by
 * title while an edge is dragged and put back when the model resets or its columns or titles
 * change.
 */
#include "kestor/shell/themeddbgrid.h"

#include "db/dataset.h"
#include "kestor/core/rules.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>
#include <QWheelEvent>

namespace zu::kestor {

// The row state travels through header data as a plain int and rowState() casts it back, so the
// numbers of the two enumerations must agree; a mismatch stops the build here.
static_assert(int(TRowState::Browse) == db::rsBrowsing && int(TRowState::Edit) == db::rsEditing &&
              int(TRowState::Insert) == db::rsInserting);

// --- titles --------------------------------------------------------------------------------------

TThemedTitles::TThemedTitles(TThemedDBGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {
    setObjectName(QStringLiteral("titles"));
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
}

void TThemedTitles::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader opt;
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // The flags the base filled in are cleared so that only the grid's fields decide the look.
    // Pressed wins over hot, as a pressed title normally has the mouse over it too.
    opt.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On);
    if (m_grid->ColPressed && m_grid->ColPressedIdx == logicalIndex)
        opt.state |= QStyle::State_Sunken;
    else if (m_grid->MouseInCol == logicalIndex)
        opt.state |= QStyle::State_MouseOver;
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}

// As the header view itself decides: within the grip margin of a section's edge.
bool TThemedTitles::onSectionHandle(const QPoint& pos) const {
    const int x = orientation() == Qt::Horizontal ? pos.x() : pos.y();
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    int visual = visualIndexAt(x);
    // No section lies under the point, so it is past the last one, and only the grip margin after
    // that edge counts. With a grip of 4 and the last section ending at 300, x = 303 is on the
    // handle and 304 is not.
    if (visual < 0) {
        if (count() == 0) return false;
        visual = visualIndex(logicalIndexAt(length() - 1));
        const int last = logicalIndex(visual);
        return x - (sectionViewportPosition(last) + sectionSize(last)) < grip;
    }
    const int logical = logicalIndex(visual);
    const int start = sectionViewportPosition(logical);
    // The left margin belongs to the edge shared with the left neighbour, so the first section has
    // none. With a grip of 4 and a section from 100 to 200, x = 103 and 197 are on a handle, 104
    // and 196 are not.
    return (x < start + grip && visual > 0) || x > start + sectionSize(logical) - grip;
}

void TThemedTitles::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int column = logicalIndexAt(pos);
    // Repaints only when the hot column changes. Past the last title the column is -1, which
    // matches no section in paintSection().
    if (column != m_grid->MouseInCol) {
        m_grid->MouseInCol = column;
        viewport()->update();
    }
    // The distance is the sum of both directions: with a start distance of 10, a move of 6 across
    // and 4 down already ends the click.
    if (m_grid->ColPressed && (event->buttons() & Qt::LeftButton) &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance() && sectionsMovable()) {
        // A title dragged away is a move, not a click.
        m_grid->ColPressed = false;
        m_grid->ColMoving = true;
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(event);
}

void TThemedTitles::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        m_pressPos = pos;
        // A press on an edge starts a resize, so it neither sinks the title nor ends in
        // titleClick. ColSizing also tells rememberWidth() that the widths that follow are the
        // user's.
        m_grid->ColSizing = onSectionHandle(pos);
        if (!m_grid->ColSizing && m_grid->AllowTitleClick) {
            m_grid->ColPressed = true;
            m_grid->ColPressedIdx = logicalIndexAt(pos);
            viewport()->update();
        }
    }
    QHeaderView::mousePressEvent(event);
}

void TThemedTitles::mouseReleaseEvent(QMouseEvent* event) {
    // The base gets the event while the flags still stand. They are cleared afterwards and
    // titleClick goes out last, so its handler finds the titles at rest even if it reopens the
    // data.
    QHeaderView::mouseReleaseEvent(event);
    const int pressed = m_grid->ColPressedIdx;
    // A click needs the release on the same title as the press; a press past the last title has
    // index -1 and never counts.
    const bool click =
        m_grid->ColPressed && pressed >= 0 && logicalIndexAt(event->position().toPoint()) == pressed;
    m_grid->ColPressed = false;
    m_grid->ColPressedIdx = -1;
    m_grid->ColSizing = false;
    m_grid->ColMoving = false;
    viewport()->update();
    if (click) emit m_grid->titleClick(pressed);
}

void TThemedTitles::leaveEvent(QEvent* event) {
    m_grid->MouseInCol = -1;
    viewport()->update();
    QHeaderView::leaveEvent(event);
}

// --- row indicator -------------------------------------------------------------------------------

TThemedIndicator::TThemedIndicator(TThemedDBGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {
    setObjectName(QStringLiteral("indicator"));
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
}

QSize TThemedIndicator::sizeHint() const {
    // Fourteen pixels leave two on either side of the ten pixel mark.
    return {14, QHeaderView::sizeHint().height()};
}

void TThemedIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    QStyleOptionHeader opt;
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // Whatever header text the model gives for the row is dropped, so that the cell holds only the
    // mark.
    opt.text.clear();
    opt.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On);
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    const TIndicatorMark mark = m_grid->indicatorMarkFor(logicalIndex);
    if (mark != TIndicatorMark::None) {
        const QPixmap image = TThemedDBGrid::indicatorImage(mark);
        // Half the image is taken off the centre: a 10 by 10 mark starts 5 pixels left of it and 5
        // above.
        painter->drawPixmap(rect.center() - QPoint(image.width() / 2, image.height() / 2), image);
    }
    painter->restore();
}

// --- grid ----------------------------------------------------------------------------------------

TThemedDBGrid::TThemedDBGrid(QWidget* parent) : QTableView(parent) {
    m_titles = new TThemedTitles(this);
    m_indicator = new TThemedIndicator(this);
    setHorizontalHeader(m_titles);
    setVerticalHeader(m_indicator);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    // visibleRowCount() divides by this same height; a font height of 16 gives rows of 20.
    m_indicator->setDefaultSectionSize(fontMetrics().height() + 4);
    setWordWrap(false);

    // The signal comes for resizes by the program as well; rememberWidth() sorts those out.
    connect(m_titles, &QHeaderView::sectionResized, this,
            [this](int logical, int, int newSize) { rememberWidth(logical, newSize); });
    // The release of the first click has already cleared ColSizing, so rememberWidth() would turn
    // the fitted width away and it is stored directly. The view's own connection, made in
    // setHorizontalHeader() above, runs first, so columnWidth() is the fitted width by now.
    connect(m_titles, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int logical) { m_widths.insert(columnKey(logical), columnWidth(logical)); });
}

TThemedDBGrid::~TThemedDBGrid() {
    // The view must let go of the model before its own model is destroyed.
    QTableView::setModel(nullptr);
}

void TThemedDBGrid::setDataSet(db::TOracleDataSet* dataSet) {
    auto model = std::make_unique<db::TOracleDataSetModel>(dataSet);
    // The view changes to the new model before m_ownModel lets the old one go; the other way round
    // it would still point at a destroyed model.
    setModel(model.get());
    m_ownModel = std::move(model);
}

db::TOracleDataSet* TThemedDBGrid::dataSet() const {
    return m_dataSet;
}

void TThemedDBGrid::setModel(QAbstractItemModel* model) {
    // The old connections reach into the previous model and its selection model. Left in place,
    // they would go on moving the row and the widths when the view already shows another model.
    for (const auto& c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    QTableView::setModel(model);
    // Any other model may be shown too; m_dataSet is then null, and the grid keeps widths and
    // marks but follows no data set.
    auto* dataSetModel = qobject_cast<db::TOracleDataSetModel*>(model);
    m_dataSet = dataSetModel ? dataSetModel->dataSet() : nullptr;
    if (!model) return;

    const auto afterReset = [this] {
        restoreWidths();
        // RecNo counts from 1 and model rows from 0, so record 1 is row 0. A RecNo of 0 becomes
        // row -1, which followDataSet() ignores.
        if (m_dataSet && m_dataSet->Active()) followDataSet(m_dataSet->RecNo() - 1);
    };
    // Connected after QTableView::setModel(), so the view has dealt with the reset itself before
    // the widths and the row are set again.
    m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, afterReset);
    m_modelConnections << connect(model, &QAbstractItemModel::columnsInserted, this,
                                  [this] { restoreWidths(); });
    // Widths are stored by title, so a changed title may match a stored width only now.
    m_modelConnections << connect(model, &QAbstractItemModel::headerDataChanged, this,
                                  [this](Qt::Orientation o) {
                                      if (o == Qt::Horizontal) restoreWidths();
                                  });
    m_modelConnections << connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                                  [this](const QModelIndex& current) {
                                      // With m_syncing set, the row change comes from
                                      // followDataSet() and the data set is already there.
                                      if (m_syncing || !m_dataSet || !current.isValid()) return;
                                      m_syncing = true;
                                      // Moving posts the data set's edit first: a failed post keeps the row,
                                      // a posted new row shifts the rows below it.
                                      const int row = current.row();
                                      // While SetRecNo runs, followDataSet() ignores the data
                                      // set's signals; the row really reached is read afterwards.
                                      // If a post fails on the way from record 3 to 5, RecNo is
                                      // still 3 and row 2 becomes current again.
                                      guarded([this, row] { m_dataSet->SetRecNo(row + 1); });
                                      m_syncing = false;
                                      // Tested again because the call may have closed the data
                                      // set, or even destroyed it, which the QPointer shows as
                                      // null.
                                      if (m_dataSet && m_dataSet->Active())
                                          followDataSet(m_dataSet->RecNo() - 1);
                                  });
    // Marks are worked out while painting, from the selection and the current cell, so a change of
    // either has to repaint the indicator.
    m_modelConnections << connect(selectionModel(), &QItemSelectionModel::selectionChanged, m_indicator,
                                  [this] { m_indicator->viewport()->update(); });
    m_modelConnections << connect(selectionModel(), &QItemSelectionModel::currentChanged, m_indicator,
                                  [this] { m_indicator->viewport()->update(); });
    if (m_dataSet)
        m_modelConnections << connect(m_dataSet, &db::TOracleDataSet::currentChanged, this,
                                      &TThemedDBGrid::followDataSet);
    // A model that is already open sends no reset now, so its widths and row are taken over once
    // here.
    afterReset();
}

void TThemedDBGrid::followDataSet(int row) {
    // The data set may stand on a row the model does not have; such a row is ignored and the
    // current cell stays.
    if (m_syncing || !model() || row < 0 || row >= model()->rowCount()) return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // Keeps the currentRowChanged handler from sending the same row back to the data set. The
    // column is kept, so only the row moves.
    m_syncing = true;
    setCurrentIndex(model()->index(row, column));
    m_syncing = false;
}

TRowState TThemedDBGrid::rowState() const {
    // An open cell editor comes before the model's report, so it gives Edit even in a row being
    // inserted. Without a current row or a reported state the answer is Browse.
    if (state() == QAbstractItemView::EditingState) return TRowState::Edit;
    const QModelIndex current = currentIndex();
    if (!model() || !current.isValid()) return TRowState::Browse;
    const QVariant reported = model()->headerData(current.row(), Qt::Vertical, kRowStateRole);
    return reported.isValid() ? static_cast<TRowState>(reported.toInt()) : TRowState::Browse;
}

TIndicatorMark TThemedDBGrid::indicatorMarkFor(int row) const {
    const bool current = currentIndex().isValid() && currentIndex().row() == row;
    const bool selected = selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
    const bool multi = selectionMode() == QAbstractItemView::ExtendedSelection ||
                       selectionMode() == QAbstractItemView::MultiSelection;
    // rowState() speaks for the current row alone, so the other rows are passed as Browse.
    return indicatorMark(current, selected, multi, current ? rowState() : TRowState::Browse);
}

QPixmap TThemedDBGrid::indicatorImage(TIndicatorMark mark) {
    QPixmap image(10, 10);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    auto arrow = [&p](int x, const QColor& color) {
        // Pointing right, five pixels high.
        QPainterPath path;
        path.moveTo(x, 2);
        path.lineTo(x + 3, 5);
        path.lineTo(x, 8);
        path.closeSubpath();
        p.fillPath(path, color);
    };
    auto dot = [&p](int x, int y) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPoint(x, y), 2, 2);
    };
    switch (mark) {
    case TIndicatorMark::Arrow:
        // The white arrow lies one pixel further right and is drawn first, so the black one leaves
        // a light rim along its point.
        arrow(4, Qt::white);
        arrow(3, Qt::black);
        break;
    case TIndicatorMark::MultiArrow:
        // The arrow ends at x = 4 and the dot, with radius 2 around 7, begins at 5, so both stay
        // readable side by side.
        arrow(1, Qt::black);
        dot(7, 5);
        break;
    case TIndicatorMark::MultiDot:
        dot(5, 5);
        break;
    case TIndicatorMark::Edit: // an I-beam
        p.setPen(Qt::black);
        p.drawLine(3, 1, 7, 1);
        p.drawLine(5, 1, 5, 9);
        p.drawLine(3, 9, 7, 9);
        break;
    case TIndicatorMark::Insert: // an asterisk
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(5, 1, 5, 9);
        p.drawLine(1, 3, 9, 7);
        p.drawLine(1, 7, 9, 3);
        break;
    case TIndicatorMark::None:
        break;
    }
    return image;
}

int TThemedDBGrid::visibleRowCount() const {
    const int height = m_indicator->defaultSectionSize();
    // Only whole rows count: a viewport 310 high with rows of 20 gives 15.
    return height > 0 ? viewport()->height() / height : 0;
}

void TThemedDBGrid::moveBy(int rows) {
    QAbstractItemModel* m = model();
    if (!m || m->rowCount() == 0 || rows == 0) return;
    const QModelIndex current = currentIndex();
    int target = (current.isValid() ? current.row() : 0) + rows;
    // Loads until the target row exists or the model has no more. From row 95 with 100 rows
    // loaded, a move by 10 needs at least 106 rows; if the data end at 102, the clamp below
    // settles on row 101.
    while (target >= m->rowCount() && m->canFetchMore({}))
        m->fetchMore({});
    target = std::clamp(target, 0, m->rowCount() - 1);
    setCurrentIndex(m->index(target, current.isValid() ? current.column() : 0));
}

void TThemedDBGrid::cancelEditing() {
    if (state() == QAbstractItemView::EditingState) {
        // The focus may sit on a child inside the editor, so the search climbs to the widget
        // directly under the viewport. If the focus is elsewhere the climb ends at null, and a
        // visible child of the viewport is taken instead.
        QWidget* editor = QApplication::focusWidget();
        while (editor && editor->parentWidget() != viewport())
            editor = editor->parentWidget();
        if (!editor)
            for (QWidget* w : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->isVisible()) editor = w;
        if (editor) {
            // Closes the editor without committing its text, and the hint has the view revert the
            // model's cached changes as well.
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            return;
        }
    }
    // No editor was closed, but the row may still be in edit or insert in the model, which then
    // drops the changes itself.
    if (rowState() != TRowState::Browse) model()->revert();
}

void TThemedDBGrid::wheelEvent(QWheelEvent* event) {
    event->accept();
    // With Alt held some systems turn the wheel sideways.
    const QPoint angle = event->angleDelta();
    // Small deltas add up until they make a full step of 120: three events of 40 give one notch at
    // the third. The remainder keeps its sign, so -180 gives one notch down and leaves -60.
    m_wheelAngle += angle.y() != 0 ? angle.y() : angle.x();
    const int notches = m_wheelAngle / QWheelEvent::DefaultDeltasPerStep;
    m_wheelAngle %= QWheelEvent::DefaultDeltasPerStep;
    if (notches == 0) return;
    // Before the editor loses the focus, which would post its text.
    cancelEditing();
    setFocus(Qt::MouseFocusReason);
    // Without the focus no row is moved, and as the event is already accepted nothing else scrolls
    // either.
    if (!hasFocus()) return;
    // Each notch is a move of its own. A negative count means the wheel was turned towards the
    // user.
    for (int i = 0; i < std::abs(notches); ++i)
        moveBy(wheelRows(notches < 0, event->modifiers(), visibleRowCount()));
}

void TThemedDBGrid::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    FCell = index.isValid() ? QPoint(index.column(), index.row()) : QPoint(-1, -1);
    QTableView::mouseMoveEvent(event);
}

bool TThemedDBGrid::viewportEvent(QEvent* event) {
    // The cells lie in the viewport, so it is the viewport's Leave that ends the hover.
    if (event->type() == QEvent::Leave) FCell = {-1, -1};
    return QTableView::viewportEvent(event);
}

QString TThemedDBGrid::columnKey(int logicalIndex) const {
    const QString title = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    // An untitled column goes by its number. Columns with the same title share one stored width.
    return title.isEmpty() ? QString::number(logicalIndex) : title;
}

void TThemedDBGrid::rememberWidth(int logicalIndex, int newSize) {
    // Only a drag by the user is remembered; widths set by restoreWidths() or by other code pass
    // without a trace.
    if (m_restoring || !ColSizing) return;
    m_widths.insert(columnKey(logicalIndex), newSize);
}

void TThemedDBGrid::restoreWidths() {
    if (!model() || m_widths.isEmpty()) return;
    QList<std::pair<int, int>> changes;
    for (int c = 0; c < model()->columnCount(); ++c) {
        const auto stored = m_widths.constFind(columnKey(c));
        // Collected first, so that columns without a stored width, or already as wide as stored,
        // cause no resize.
        if (stored != m_widths.cend() && *stored != columnWidth(c)) changes.append({c, *stored});
    }
    if (changes.isEmpty()) return;
    // Keeps the sectionResized signals of setColumnWidth() from being stored again as the user's
    // choice.
    m_restoring = true;
    // Painting is held back only for two or more changes, and only if it was on, so a caller that
    // has switched updates off does not find them on again.
    const bool still = changes.size() > 1 && updatesEnabled();
    if (still) setUpdatesEnabled(false);
    for (const auto& [column, width] : changes)
        setColumnWidth(column, width);
    if (still) setUpdatesEnabled(true);
    m_restoring = false;
}

} // namespace zu::kestor
