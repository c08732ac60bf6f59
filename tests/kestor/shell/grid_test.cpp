// The themed grid as a real window over a real data set: fetching as it scrolls, the current row shared
// with the data set, the wheel rule, title clicks and kept column widths.
#include "db/oracle.h"
#include "kestor/shell/themeddbgrid.h"
#include "support/qtprinters.h"
#include "support/scripteddialogs.h"
#include "support/testinstance.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zu::kestor;
using zu::db::TOracleDataSet;
using zu::test::TestInstance;

namespace {

// Drives a shown TThemedDBGrid with synthetic mouse, key and wheel events and checks that grid and
// data set stay on the same row: RecNo counts from 1, index rows from 0. The fixture keeps one
// database instance for the suite, while session, data set and grid are new for each test. SetUp
// binds the closed data set and attaches a model tester before it opens the query, so the opening
// is checked too. The window must be active and focused first, since the wheel moves nothing
// otherwise. The last test leaves the fixture out and uses a plain item model.
class GridTest : public ::testing::Test {
protected:
    // The instance is built once and shared by the fixture's tests, so a test that changes
    // zula.many has to put the rows back.
    static void SetUpTestSuite() {
        db = std::make_unique<TestInstance>(
            QStringList{"resources/zula.sql", "tests/fixtures/kestor/grid.sql"});
    }
    static void TearDownTestSuite() { db.reset(); }

    void SetUp() override {
        session = db->logOn();
        ds = std::make_unique<TOracleDataSet>(session.get());
        ds->SQL = {"select nr, naziv from zula.many", "order by nr"};
        // Reading on demand in blocks of 25 leaves rows unfetched after Open, which the first row
        // count check relies on.
        ds->QueryAllRecords = false;
        ds->FetchSize = 25;
        grid.resize(400, 300);
        grid.setDataSet(ds.get());
        // In Fatal mode the tester aborts at the first inconsistent index or signal of the model,
        // so a broken fetch shows up where it happens and not in a later expectation.
        tester = std::make_unique<QAbstractItemModelTester>(
            grid.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        ds->Open();
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        grid.setFocus();
    }

    // Sends one wheel notch of 120 units, negative for down. sendEvent delivers it synchronously
    // and runs the target's event filters first, so the caller can check the row as soon as this
    // returns. It takes no ownership, so the event can live on the stack.
    void wheel(Qt::KeyboardModifiers modifiers, bool down, QWidget* target = nullptr) {
        target = target ? target : grid.viewport();
        const QPointF pos(20, 20);
        QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

    static std::unique_ptr<TestInstance> db;
    // Members are destroyed in reverse order: the tester goes before the grid whose model it
    // watches, the grid before the data set, and the data set before its session.
    std::unique_ptr<zu::db::TOracleSession> session;
    std::unique_ptr<TOracleDataSet> ds;
    TThemedDBGrid grid;
    std::unique_ptr<QAbstractItemModelTester> tester;
};
std::unique_ptr<TestInstance> GridTest::db;

} // namespace

TEST_F(GridTest, RowsAreFetchedAsTheViewScrollsAndTheCurrentRowIsTheDataSets) {
    EXPECT_LT(grid.model()->rowCount(), 300);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAZIV"));

    // From row 0 the move lands on row 120, where NR is 121 because nr counts from 1. The model
    // must have fetched at least 121 rows to get there.
    grid.moveBy(120);
    EXPECT_EQ(grid.currentIndex().row(), 120);
    EXPECT_EQ(ds->FieldByName("NR").AsInteger(), 121) << "the data set follows the grid";
    EXPECT_GE(grid.model()->rowCount(), 121);

    ds->Locate("NR", 250);
    EXPECT_EQ(grid.currentIndex().row(), 249) << "the grid follows the data set";
    grid.scrollToBottom();
    // From row 249 a move of 1000 would end at 1249; it stops at the last row, 299, and by then
    // the model holds all 300 rows.
    grid.moveBy(1000);
    EXPECT_EQ(grid.model()->rowCount(), 300);
    EXPECT_EQ(ds->RecNo(), 300);

    ds->Refresh();
    EXPECT_EQ(grid.currentIndex().row(), ds->RecNo() - 1) << "the row is kept across a refresh";
}

TEST_F(GridTest, WheelRule) {
    const int page = grid.visibleRowCount() - 1;
    // A page above 2 keeps the Ctrl cases distinct from the plain move of 2 rows and the Shift
    // move of 1.
    ASSERT_GT(page, 2);
    const auto none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    struct Case {
        Qt::KeyboardModifiers modifiers;
        bool down;
        int moved;
    };
    // Ctrl+Shift is not symmetric: down it moves a page like Ctrl, up a single row like Shift.
    const Case cases[] = {
        {none, true, 2},    {none, false, -2},    {shift, true, 1},           {shift, false, -1},
        {ctrl, true, page}, {ctrl, false, -page}, {ctrl | shift, true, page}, {ctrl | shift, false, -1},
    };
    for (const Case& c : cases) {
        // Starting again from record 51 leaves room both ways. With a page of 9, for example, Ctrl
        // down goes from row 50 to row 59 and RecNo becomes 60.
        ds->SetRecNo(51);
        ASSERT_EQ(grid.currentIndex().row(), 50);
        wheel(c.modifiers, c.down);
        EXPECT_EQ(grid.currentIndex().row(), 50 + c.moved) << int(c.modifiers) << (c.down ? " down" : " up");
        EXPECT_EQ(ds->RecNo(), 51 + c.moved);
    }

    // An owner that handles the wheel itself keeps the grid still.
    struct Swallow : QObject {
        bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Wheel; }
    } swallow;
    // The filter sits on the viewport because wheel() sends its events there; returning true ends
    // the delivery before the grid handles it.
    grid.viewport()->installEventFilter(&swallow);
    ds->SetRecNo(51);
    wheel(none, true);
    EXPECT_EQ(ds->RecNo(), 51);
    // The filter has to go before the focus check, or it would swallow the next wheel event and
    // hide what the missing focus does.
    grid.viewport()->removeEventFilter(&swallow);

    // Without the focus nothing moves: another window is active.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    wheel(none, true);
    EXPECT_EQ(ds->RecNo(), 51);
}

TEST_F(GridTest, TitlesTrackTheMousePressAndClick) {
    QHeaderView* titles = grid.horizontalHeader();
    QSignalSpy clicks(&grid, &TThemedDBGrid::titleClick);
    // The middle of the second title lies away from the section borders, where a press would start
    // a resize instead.
    const QPoint second(titles->sectionViewportPosition(1) + titles->sectionSize(1) / 2,
                        titles->height() / 2);

    QTest::mouseMove(titles->viewport(), second);
    EXPECT_EQ(grid.MouseInCol, 1);
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, second);
    EXPECT_TRUE(grid.ColPressed);
    EXPECT_EQ(grid.ColPressedIdx, 1);
    EXPECT_FALSE(grid.ColSizing);
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, second);
    EXPECT_FALSE(grid.ColPressed);
    EXPECT_EQ(grid.ColPressedIdx, -1);
    ASSERT_EQ(clicks.count(), 1);
    // takeFirst also empties the spy, so the count of 0 at the end speaks for the later click
    // alone.
    EXPECT_EQ(clicks.takeFirst().at(0).toInt(), 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(titles, &leave);
    EXPECT_EQ(grid.MouseInCol, -1);

    grid.AllowTitleClick = false;
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, second);
    EXPECT_FALSE(grid.ColPressed);
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(GridTest, ColumnWidthsSetByTheUserSurviveReopening) {
    QHeaderView* titles = grid.horizontalHeader();
    const int before = titles->sectionSize(0);
    // The last pixel of the first column is within the header's resize grip, so the press there
    // starts sizing and not a title click.
    const QPoint edge(titles->sectionViewportPosition(0) + before - 1, titles->height() / 2);
    QSignalSpy clicks(&grid, &TThemedDBGrid::titleClick);
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, edge);
    EXPECT_TRUE(grid.ColSizing);
    EXPECT_FALSE(grid.ColPressed) << "a resize is not a title press";
    QTest::mouseMove(titles->viewport(), edge + QPoint(60, 0));
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, edge + QPoint(60, 0));
    EXPECT_FALSE(grid.ColSizing);
    EXPECT_EQ(clicks.count(), 0);
    const int widened = titles->sectionSize(0);
    // The drag covers 60 pixels; asking for more than 30 proves the resize without depending on
    // the exact width it ends at.
    EXPECT_GT(widened, before + 30);

    ds->Close();
    ds->Open();
    EXPECT_EQ(titles->sectionSize(0), widened);
    grid.setColumnWidth(1, 33); // set by the program, not the user: not kept
    ds->Refresh();
    EXPECT_EQ(titles->sectionSize(0), widened);
}

// Over a data set that edits: the marks follow the data set's state, the wheel cancels its edit or new
// row, and a move of the grid posts the edit first (a post that fails keeps the grid on the row).
TEST_F(GridTest, TheDataSetsEditIsMarkedCancelledByTheWheelAndPostedByMoves) {
    ds->Close();
    // The SQL changes while the data set is closed. With rowid in front the column positions
    // shift, so the fields below are reached by name.
    ds->SQL = {"select rowid, nr, naziv from zula.many", "order by nr"};
    ds->Open();
    // Reads the stored value through a second data set on the same session: it sees what was
    // posted, even before a commit, but not the edit still held in ds. A missing row gives an
    // empty string.
    auto naziv = [&](int nr) {
        TOracleDataSet q(session.get());
        q.SQL = {QStringLiteral("select naziv from zula.many where nr = %1").arg(nr)};
        q.Open();
        return q.Fields(0).AsString();
    };
    auto wheelDown = [&] { wheel(Qt::NoModifier, true); };

    ds->SetRecNo(5);
    ASSERT_EQ(grid.currentIndex().row(), 4);
    EXPECT_EQ(grid.indicatorMarkFor(4), TIndicatorMark::Arrow);
    ds->Edit();
    EXPECT_EQ(grid.rowState(), TRowState::Edit);
    EXPECT_EQ(grid.indicatorMarkFor(4), TIndicatorMark::Edit);
    EXPECT_EQ(grid.indicatorMarkFor(5), TIndicatorMark::None);
    ds->FieldByName("NAZIV").SetAsString("changed");
    // The cancel comes first and the usual two rows follow, so record 5 becomes 7 and the arrow
    // moves to row 6.
    wheelDown();
    EXPECT_EQ(ds->State(), zu::db::dsBrowse) << "the wheel cancels the edit";
    EXPECT_EQ(ds->RecNo(), 7);
    EXPECT_EQ(naziv(5), QStringLiteral("Vrstica 5"));
    EXPECT_EQ(grid.indicatorMarkFor(6), TIndicatorMark::Arrow);

    // Counted before Insert, so the same number after the wheel shows that the new row has left
    // the model. The cancel returns to record 7, and two rows on is 9.
    const int rows = grid.model()->rowCount();
    ds->Insert();
    EXPECT_EQ(grid.rowState(), TRowState::Insert);
    EXPECT_EQ(grid.indicatorMarkFor(6), TIndicatorMark::Insert);
    ds->FieldByName("NR").SetAsInteger(9999);
    wheelDown();
    EXPECT_EQ(ds->State(), zu::db::dsBrowse);
    EXPECT_EQ(ds->RecNo(), 9);
    EXPECT_EQ(grid.model()->rowCount(), rows);
    EXPECT_EQ(naziv(9999), QString()) << "the new row was cancelled, not posted";

    // The cursor keys move the grid: the edit is posted first.
    zu::test::ScopedDialogs dialogs;
    ds->SetRecNo(5);
    ds->Edit();
    ds->FieldByName("NAZIV").SetAsString("posted");
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds->State(), zu::db::dsBrowse);
    EXPECT_EQ(ds->RecNo(), 6);
    EXPECT_EQ(naziv(5), QStringLiteral("posted"));
    // Row 6 keeps its own text, so the edit was posted to the row being left and not to the one
    // moved to.
    EXPECT_EQ(naziv(6), QStringLiteral("Vrstica 6"));

    // A post that fails shows why and keeps the grid and the data set on the edited row.
    ds->Edit();
    // Record 7 already has NR 7, so posting this breaks the unique key and the move cannot go on.
    ds->FieldByName("NR").SetAsInteger(7);
    QTest::keyClick(&grid, Qt::Key_Down);
    // One text since the dialogs were scripted also means that the successful post before showed
    // no message.
    ASSERT_EQ(dialogs->texts().size(), 1);
    EXPECT_TRUE(dialogs->texts()[0].startsWith(QStringLiteral("ORA-00001")))
        << dialogs->texts()[0].toStdString();
    EXPECT_EQ(ds->State(), zu::db::dsEdit);
    EXPECT_EQ(ds->RecNo(), 6);
    EXPECT_EQ(grid.currentIndex().row(), 5);
    EXPECT_EQ(grid.indicatorMarkFor(5), TIndicatorMark::Edit);
    // Once the edit is dropped nothing is left to post, and the same key moves on to record 7.
    ds->Cancel();
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds->RecNo(), 7);

    // Puts row 5 back and commits, because the instance outlives this test and others may read the
    // row.
    TOracleDataSet restore(session.get());
    restore.SQL = {"update zula.many set naziv = 'Vrstica 5' where nr = 5"};
    restore.ExecSQL();
    session->Commit();
}

TEST(ThemedGrid, EditingIsMarkedAndTheWheelCancelsIt) {
    QStandardItemModel model(20, 2);
    for (int r = 0; r < 20; ++r)
        model.setItem(r, 0, new QStandardItem(QString::number(r)));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TThemedDBGrid grid;
    grid.setModel(&model);
    grid.resize(300, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    grid.setFocus();
    grid.setCurrentIndex(model.index(5, 0));
    EXPECT_EQ(grid.indicatorMarkFor(5), TIndicatorMark::Arrow);
    EXPECT_EQ(grid.indicatorMarkFor(6), TIndicatorMark::None);

    grid.edit(model.index(5, 0));
    ASSERT_EQ(grid.rowState(), TRowState::Edit);
    EXPECT_EQ(grid.indicatorMarkFor(5), TIndicatorMark::Edit);
    // The open cell editor has the focus, so the keys go to it and not to the grid; the model
    // still holds "5" until the editor commits.
    QTest::keyClicks(QApplication::focusWidget(), "changed");

    const QPointF pos(20, 20);
    QWheelEvent event(pos, grid.viewport()->mapToGlobal(pos), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &event);
    EXPECT_EQ(grid.rowState(), TRowState::Browse);
    EXPECT_EQ(model.item(5, 0)->text(), QStringLiteral("5")) << "the edit was cancelled, not posted";
    EXPECT_EQ(grid.currentIndex().row(), 7);

    grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Row 2 is selected while row 7 is current, which separates the mark for a selected row from
    // the arrow of the current one.
    grid.selectionModel()->select(model.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(grid.indicatorMarkFor(2), TIndicatorMark::MultiDot);
    EXPECT_FALSE(TThemedDBGrid::indicatorImage(TIndicatorMark::Arrow).toImage().isNull());
}
